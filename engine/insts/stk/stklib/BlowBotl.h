// Blown bottle: a two-pole resonator at the note's frequency excited through
// a jet table, with breath noise and a DC blocker on the output. The breath
// pressure comes from the caller on every sample.
#pragma once

#include "BiQuad.h"
#include "Instrmnt.h"
#include "JetTabl.h"
#include "Noise.h"
#include "PoleZero.h"

class BlowBotl final : public Instrmnt {
public:
    BlowBotl();
    ~BlowBotl() override = default;

    // Tunes the resonator; amplitude 0 to 1 sets the pressure and output gain.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override { (void) amplitude; }
    // Hz, the resonator's frequency. 0 or below advises and uses 220; a
    // frequency that is not finite advises and changes nothing.
    void setFrequency(double frequency) override;
    double tick() override { return 0.0; }
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;

    // Breath noise, 0 to 1: noise gain 30 amount. NaN changes nothing.
    void setNoise(double amount);

    // One sample for a breath value.
    double tick(float breath) {
        const double q = breath * maxPressure_;
        const double d = q - resonator_.lastOut();
        const double r = noiseGain_ * noise_.tick() * q;
        // The resonator's output is next sample's; this one is the jet's.
        resonator_.tick((1.0 + d) * r + q - jet_.tick(d) * d);
        lastOutput_ = outputGain_ * 0.2 * dcBlock_.tick(d);
        return lastOutput_;
    }

private:
    JetTabl jet_;
    BiQuad resonator_;
    PoleZero dcBlock_;
    Noise noise_;
    double maxPressure_ = 0.0;
    double noiseGain_ = 20.0;
    double outputGain_ = 0.0;
};
