// Modal synthesis: a one-pole stick filter shapes the excitation the caller
// gives, and a bank of two-pole resonators rings at ratios of a base
// frequency.
#pragma once

#include <memory>

#include "BiQuad.h"
#include "Instrmnt.h"
#include "OnePole.h"

class Modal : public Instrmnt {
public:
    // modes >= 1; fewer raises ToolkitError.
    explicit Modal(int modes);
    ~Modal() override = default;

    // Strikes with the amplitude, then tunes to the frequency.
    void noteOn(double frequency, double amplitude) override;
    // Shortens every mode's decay by 3 % of the amplitude.
    void noteOff(double amplitude) override;
    // Base frequency in Hz. A frequency that is not finite, or that would put
    // a mode at a frequency that is not finite, is refused with advice and the
    // previous tuning stays.
    void setFrequency(double frequency) override;
    // The bank cannot ring without the excitation its caller supplies.
    double tick() override { return 0.0; }
    void controlChange(int number, double value) override = 0;
    // Amplitude 0 to 1 (limited with advice): the stick filter's pole is
    // 1 - amplitude, so 0 keeps the excitation out.
    virtual void strike(double amplitude);
    // One output sample from the excitation sample scaled by amplitude.
    virtual double tick(double amplitude, double input) {
        const double t = masterGain_ * stick_.tick(amplitude * input);
        // The mode resonators, as one bank: the same arithmetic as a BiQuad's
        // tick, laid out so the compiler can keep the modes side by side.
        const ModeBank &m = bank_;
        double s = 0.0;
        for (int i = 0; i < modeCount_; ++i) {
            const double x = m.gain[i] * t;
            const double y =
                m.b0[i] * x + m.b1[i] * m.x1[i] + m.b2[i] * m.x2[i] - (m.a1[i] * m.y1[i] + m.a2[i] * m.y2[i]);
            m.x2[i] = m.x1[i];
            m.x1[i] = x;
            m.y2[i] = m.y1[i];
            m.y1[i] = y;
            s += y;
        }
        const double out = (s - s * directGain_) + t * directGain_;
        lastOutput_ = out;
        return out;
    }

    // Renders count samples into output, each exactly what
    // tick(amplitude, input[i]) would return in turn (with a null input every
    // input is 0.0), keeping the state in registers across the run. It is
    // Modal's own arithmetic: an override of the two-argument tick is not used.
    void tick(double amplitude, const float *input, double *output, int count);

    // Mode index 0 to n - 1. A positive ratio is a multiple of the base
    // frequency, a negative ratio -f a fixed frequency of f Hz; radius 0 to 1.
    void setRatioAndRadius(int index, double ratio, double radius);
    // Mode index 0 to n - 1; the mode's input gain.
    void setModeGain(int index, double gain);

protected:
    double modeFrequency(int index) const;

    // The four-mode bank over a run of samples; kExcited: input is read,
    // else every input is 0.0.
    template <bool kExcited>
    void tickFour(double amplitude, const float *input, double *output, int count);

    // Copies mode `index`'s coefficients and gain from its filter into the
    // bank; called after every change to a mode filter.
    void syncMode(int index);

    // Per-mode coefficients and state, one array each (all of modeCount_).
    struct ModeBank {
        double *__restrict b0, *__restrict b1, *__restrict b2;
        double *__restrict a1, *__restrict a2, *__restrict gain;
        double *__restrict x1, *__restrict x2, *__restrict y1, *__restrict y2;
    };

    // The mode filters hold the designs (setResonance, gains); the bank holds
    // a copy of their coefficients and the running state.
    std::unique_ptr<BiQuad[]> modes_;
    std::unique_ptr<double[]> bankStorage_;
    ModeBank bank_{};
    OnePole stick_;
    int modeCount_;
    double masterGain_ = 1.0;
    double directGain_ = 0.0;
    double stickHardness_ = 0.5;
    double strikePosition_ = 0.561;
    double baseFrequency_ = 440.0;
    std::unique_ptr<double[]> ratios_;
    std::unique_ptr<double[]> radii_;
};
