// Saxophone: a reed with a positive slope driving a bore of two delay
// sections that share the bore delay by the blowing position, with a
// one-zero loss filter in the feedback path. The breath pressure comes from
// the caller on every sample.
#pragma once

#include "DelayL.h"
#include "Instrmnt.h"
#include "Noise.h"
#include "OneZero.h"
#include "ReedTabl.h"

class Saxofony final : public Instrmnt {
public:
    // Lowest frequency in Hz (> 0): it fixes the sections' longest delay.
    explicit Saxofony(double lowestFrequency);
    ~Saxofony() override = default;

    // Tunes the bore; amplitude 0 to 1 sets the pressure and output gain.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override { (void) amplitude; }
    // Hz: bore delay rate / frequency - 3 samples, held to 0.3 to the line's
    // length, split by the blowing position. 0 or below advises and uses 220;
    // a frequency that is not finite advises and changes nothing.
    void setFrequency(double frequency) override;
    double tick() override { return 0.0; }
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;

    // 0 to 1 (limited): the second section's share of the bore delay. NaN
    // changes nothing.
    void setBlowPosition(double position);
    // 0 to 1: reed slope 0.4 stiffness + 0.1. NaN changes nothing.
    void setReedStiffness(double stiffness);
    // 0 to 1: reed offset 0.6 aperture + 0.4. NaN changes nothing.
    void setReedAperture(double aperture);
    // Breath noise, 0 to 1: noise gain 0.4 amount. NaN changes nothing.
    void setNoise(double amount);

    // Samples, the sections' delays last set.
    double firstDelay() const { return first_.getDelay(); }
    double secondDelay() const { return second_.getDelay(); }

    // One sample for a breath value.
    double tick(float breath) {
        double q = breath * maxPressure_;
        q = q + noiseGain_ * q * noise_.tick();
        const double temp = -0.95 * lossFilter_.tick(first_.lastOut());
        const double s = temp - second_.lastOut();
        const double d = q - s;
        second_.tick(temp);
        first_.tick(q - d * reed_.tick(d) - temp);
        lastOutput_ = outputGain_ * s;
        return lastOutput_;
    }

private:
    DelayL first_;   // returns through the loss filter
    DelayL second_;  // the blowing position's share of the bore
    ReedTabl reed_;
    OneZero lossFilter_;
    Noise noise_;
    int length_;
    double outputGain_ = 0.3;
    double noiseGain_ = 0.2;
    double position_ = 0.2;
    double maxPressure_ = 0.0;
};
