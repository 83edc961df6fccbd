// Plucked string with a sitar's glide: one allpass-interpolating delay line
// closed through a one-zero loop filter and excited by noise. Each retune
// starts the delay up to 5 % off the exact length, at random, and glides it
// there by 0.001 % per sample.
#pragma once

#include <cmath>

#include "DelayA.h"
#include "Instrmnt.h"
#include "Noise.h"
#include "OneZero.h"

class Sitar final : public Instrmnt {
public:
    // Builds the string for pitches down to lowestFrequency (Hz, above 0).
    explicit Sitar(double lowestFrequency);
    ~Sitar() override = default;

    // Hz; 0 or below gives 220 with advice; a frequency that is not finite
    // keeps the current tuning.
    void setFrequency(double frequency) override;
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override;

    // One sample for the excitation value.
    double tick(float excitation) {
        if (std::fabs(targetDelay_ - delay_) > 0.001) {
            delay_ *= delay_ > targetDelay_ ? 0.99999 : 1.00001;
            passDelay();
        }
        const double loop = loopFilter_.tick(loopGain_ * delayLine_.lastOut());
        const double pluck = (excitation * amGain_) * noise_.tick();
        lastOutput_ = delayLine_.tick(loop + pluck);
        return lastOutput_;
    }
    double tick() override { return 0.0; }

    double delay() const { return delay_; }
    double targetDelay() const { return targetDelay_; }
    double loopGain() const { return loopGain_; }
    double excitationGain() const { return amGain_; }

private:
    // Hands the current delay to the line. Past either end of the line's
    // range the line is set (and advises) once; while the glide stays beyond
    // that end, the line is already at its limit and is left alone.
    void passDelay() {
        const double hi = length_, lo = 0.5;
        if (delay_ > hi || delay_ < lo) {
            const double limit = delay_ > hi ? hi : lo;
            if (lineDelay_ == limit) return;
            lineDelay_ = limit;
        } else {
            lineDelay_ = delay_;
        }
        delayLine_.setDelay(delay_);
    }

    DelayA delayLine_;
    OneZero loopFilter_;
    Noise noise_;
    int length_;
    double loopGain_ = 0.999;
    double amGain_ = 0.0;  // excitation gain: silent until the first noteOn
    double delay_;
    double targetDelay_;
    double lineDelay_;  // the delay last handed to the line (after limiting)
};
