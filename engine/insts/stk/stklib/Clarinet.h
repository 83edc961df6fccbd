// Single-reed clarinet: a bore delay line with linear interpolation, a reed
// table and a one-zero loss filter. The breath pressure comes from the caller
// on every sample.
#pragma once

#include "DelayL.h"
#include "Instrmnt.h"
#include "Noise.h"
#include "OneZero.h"
#include "ReedTabl.h"

class Clarinet final : public Instrmnt {
public:
    // Lowest frequency in Hz (> 0): it fixes the bore's longest delay.
    explicit Clarinet(double lowestFrequency);
    ~Clarinet() override = default;

    // Tunes the bore; amplitude 0 to 1 sets the pressure and output gain.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override { (void) amplitude; }
    // Hz: bore delay rate / (2 frequency) - 1.5 samples, held to 0.3 to the
    // line's length. 0 or below advises and uses 220; a frequency that is not
    // finite advises and changes nothing.
    void setFrequency(double frequency) override;
    double tick() override { return 0.0; }
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;

    // 0 (soft) to 1 (stiff): reed slope 0.26 stiffness - 0.44. NaN changes
    // nothing.
    void setReedStiffness(double stiffness);
    // Breath noise, 0 to 1: noise gain 0.4 amount. NaN changes nothing.
    void setNoise(double amount);
    // Samples, the bore delay last set.
    double boreDelay() const { return bore_.getDelay(); }

    // One sample for a breath value.
    double tick(float breath) {
        double q = breath * maxPressure_;
        q = q + noiseGain_ * q * noise_.tick();
        const double d = -0.95 * lossFilter_.tick(bore_.lastOut()) - q;
        lastOutput_ = outputGain_ * bore_.tick(q + d * reed_.tick(d));
        return lastOutput_;
    }

private:
    DelayL bore_;
    ReedTabl reed_;
    OneZero lossFilter_;
    Noise noise_;
    int length_;
    double outputGain_ = 1.0;
    double noiseGain_ = 0.2;
    double maxPressure_ = 0.0;
};
