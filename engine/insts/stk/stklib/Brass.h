// Lip-valve brass: a bore delay line with allpass interpolation, a resonant
// lip filter and a DC blocker. The breath pressure comes from the caller on
// every sample.
#pragma once

#include "BiQuad.h"
#include "DelayA.h"
#include "Instrmnt.h"
#include "PoleZero.h"

class Brass final : public Instrmnt {
public:
    // Lowest frequency in Hz (> 0): it fixes the bore's longest delay.
    explicit Brass(double lowestFrequency);
    ~Brass() override = default;

    // Tunes the bore to the frequency, then sets the maximum pressure.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override { (void) amplitude; }
    // Hz: bore delay 2 rate / frequency + 3 samples. 0 or below advises and
    // uses 220; a frequency that is not finite advises and changes nothing.
    void setFrequency(double frequency) override;
    double tick() override { return 0.0; }
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;

    // Hz, the lip resonance. 0 or below advises and uses 220; a frequency
    // that is not finite advises and changes nothing.
    void setLip(double frequency);
    // Bore delay in samples, 0.5 to the longest (limited by the bore).
    void setSlide(int samples) { bore_.setDelay(samples); }
    // Maximum pressure; the rate is not used.
    void startBlowing(double amplitude, double rate);

    // One sample for a breath value.
    double tick(float breath) {
        const double mouth = breath * maxPressure_ * 0.3;
        const double bore = 0.85 * bore_.lastOut();
        double lip = lipFilter_.tick(mouth - bore);
        lip = lip * lip;
        if (lip > 1.0) lip = 1.0;
        const double s = lip * mouth + (1.0 - lip) * bore;
        lastOutput_ = bore_.tick(dcBlock_.tick(s));
        return lastOutput_;
    }

private:
    DelayA bore_;
    BiQuad lipFilter_;
    PoleZero dcBlock_;
    int length_;
    double maxPressure_ = 0.0;
};
