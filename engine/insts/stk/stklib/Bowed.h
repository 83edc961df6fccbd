// Bowed string: a neck delay line and a bridge delay line meeting at the bow,
// excited through the bow friction table; a one-pole loss filter at the
// bridge and a resonant body filter on the output. The bow velocity comes
// from the caller on every sample.
#pragma once

#include "BiQuad.h"
#include "BowTabl.h"
#include "DelayL.h"
#include "Instrmnt.h"
#include "OnePole.h"

class Bowed final : public Instrmnt {
public:
    // Lowest frequency in Hz (> 0): it fixes the longest string.
    explicit Bowed(double lowestFrequency);
    ~Bowed() override = default;

    // Amplitude 0 to 1 sets the bow speed: 0.03 + 0.2 amplitude.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override { (void) amplitude; }
    // Hz: string length rate / frequency - 4 samples (0.3 at least), split
    // at the bow. 0 or below advises and uses 220; NaN changes nothing.
    void setFrequency(double frequency) override;
    // Without its bow velocity the string cannot run.
    double tick() override { return 0.0; }
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;

    // 0 (light) to 1 (heavy): friction slope 5 - 4 pressure. NaN changes
    // nothing.
    void setBowPressure(double pressure);
    // 0 (at the bridge) to 1: the bridge side holds 0.027236 + 0.2 position
    // of the string. NaN changes nothing.
    void setBowPosition(double position);

    // Samples, as last set.
    double neckDelay() const { return neck_.getDelay(); }
    double bridgeDelay() const { return bridge_.getDelay(); }

    // One sample for a bow velocity (0 to 1 of the note's bow speed).
    double tick(double velocity) {
        const double bow = maxVelocity_ * velocity;
        const double bridgeReflection = -stringFilter_.tick(bridge_.lastOut());
        const double neckReflection = -neck_.lastOut();
        const double difference = bow - (bridgeReflection + neckReflection);
        const double v = difference * bowTable_.tick(difference);
        neck_.tick(bridgeReflection + v);
        bridge_.tick(neckReflection + v);
        lastOutput_ = bodyFilter_.tick(bridge_.lastOut());
        return lastOutput_;
    }

private:
    void setLengths();

    DelayL neck_;
    DelayL bridge_;
    BowTabl bowTable_;
    OnePole stringFilter_;
    BiQuad bodyFilter_;
    double maxVelocity_ = 0.0;
    double baseDelay_ = 0.0;
    double ratio_ = 0.127236;
};
