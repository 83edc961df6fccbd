// Banded waveguide: up to twelve modes, each a delay line one period of its
// partial long closed through a band-pass filter tuned to that partial. The
// modes are plucked once (their lines filled at the note's start) or bowed
// on every sample through the bow friction table.
#pragma once

#include "BiQuad.h"
#include "BowTabl.h"
#include "DelayL.h"
#include "Instrmnt.h"

class BandedWG final : public Instrmnt {
public:
    static constexpr int kMaxModes = 12;

    // Plucked preset 0 (a uniform bar) at 220 Hz.
    BandedWG();
    ~BandedWG() override = default;

    // 1 tuned bar, 2 glass harmonica, 3 Tibetan bowl; any other number 0,
    // the uniform bar. Restores every mode and retunes to the stored base.
    void setPreset(int preset);
    // Hz, up to 1,568: 0 or below advises and uses 220, above 1,568 uses
    // 1,568; NaN changes nothing. Modes shorter than 3 samples are dropped
    // with all after them and stay dropped until the next preset.
    void setFrequency(double frequency) override;
    // 0 to 1 of half the first mode's line; kept, it shapes nothing.
    void setStrikePosition(double position);
    void setPluck(bool pluck) { pluck_ = pluck; }
    // Fills each mode's line with its excitation weight x amplitude / modes.
    void pluck(double amplitude);
    // Tunes, then plucks with amplitude or sets the bow speed 0.03 + 0.1
    // amplitude.
    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override { (void) amplitude; }
    // Without its excitation input the model cannot run.
    double tick() override { return 0.0; }
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;
    // 0 plucks; anything else bows with friction slope 10 - 9 pressure. NaN
    // changes nothing.
    void setBowPressure(double pressure);
    // Loop gains 0.1 resonance + 0.9 times each mode's own. NaN changes
    // nothing.
    void setModeResonance(double resonance);
    // How much of the bow's view of the modes carries over between samples.
    void setIntegration(double integration) {
        if (integration == integration) integration_ = integration;
    }
    // Silences the lines and filters of the sounding modes.
    void clear();

    int activeModes() const { return activeModes_; }
    bool plucked() const { return pluck_; }
    double baseFrequency() const { return baseFrequency_; }
    double bandRadius() const { return radius_; }
    double modeDelay(int mode) const { return delays_[mode].getDelay(); }
    double modeGain(int mode) const { return gains_[mode]; }
    int strikePosition() const { return strikePosition_; }

    // One sample; the input is the bow velocity (0 to 1 of the bow speed),
    // ignored when plucked.
    double tick(float input) {
        const int modes = activeModes_;
        if (modes <= 0) return lastOutput_ = 0.0;
        double excitation = 0.0;
        if (!pluck_) {
            velocitySum_ = integration_ != 0.0 ? integration_ * velocitySum_ : 0.0;
            for (int i = 0; i < modes; ++i) velocitySum_ += baseGain_ * delays_[i].lastOut();
            bowVelocity_ = input * maxVelocity_;
            const double d = bowVelocity_ - velocitySum_;
            excitation = d * bowTable_.tick(d) / modes;
        }
        double sum = 0.0;
        for (int i = 0; i < modes; ++i) {
            const double y = bandpass_[i].tick(gains_[i] * delays_[i].lastOut() + excitation);
            delays_[i].tick(y);
            sum += y;
        }
        lastOutput_ = 4.0 * sum;
        return lastOutput_;
    }

private:
    bool pluck_ = true;
    int activeModes_ = 4;
    int presetModes_ = 4;
    BowTabl bowTable_;
    BiQuad bandpass_[kMaxModes];
    DelayL delays_[kMaxModes];
    double maxVelocity_ = 0.0;  // until a bowed noteOn sets the bow speed
    double ratios_[kMaxModes] = {};
    double baseFrequency_ = 220.0;
    double radius_ = 0.0;  // of every band-pass pole pair
    double baseGain_ = 0.999;
    double gains_[kMaxModes] = {};
    double baseGains_[kMaxModes] = {};
    double excitation_[kMaxModes] = {};
    double integration_ = 0.0;
    double velocitySum_ = 0.0;
    double bowVelocity_ = 0.0;
    int strikePosition_ = 0;
};
