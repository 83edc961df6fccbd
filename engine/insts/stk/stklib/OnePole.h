// One-pole low-pass (or high-pass for a negative pole) with unity gain at its
// frequency of greatest gain.
#pragma once

#include "Filter.h"

class OnePole final : protected Filter {
public:
    using Filter::operator new;
    using Filter::operator delete;
    OnePole();  // pole 0.9
    // Pole between -1 and 1.
    explicit OnePole(double pole);
    ~OnePole() override = default;

    using Filter::clear;
    using Filter::getGain;
    using Filter::lastOut;
    using Filter::setGain;
    using Filter::tick;

    void setPole(double pole);

    // The coefficients and history as plain values, for a loop that keeps them
    // in registers over many samples: Registers::tick is exactly tick(), and
    // restore() writes the history back (the coefficients stay as they were).
    struct Registers {
        double gain, b0, a1;
        double input, output, fedBack, offset;
        double tick(double sample) {
            input = gain * sample;
            const double y = b0 * input - a1 * fedBack;
            output = y;
            fedBack = y + offset;
            offset = -offset;
            return y;
        }
    };
    Registers registers() const {
        return {gain_, b_[0], a_[1], inputs_[0], outputs_[0], outputs_[1], feedbackOffset_};
    }
    void restore(const Registers &r) {
        inputs_[0] = r.input;
        outputs_[0] = r.output;
        outputs_[1] = r.fedBack;
        feedbackOffset_ = r.offset;
    }

    double tick(double sample) override {
        inputs_[0] = gain_ * sample;
        const double y = b_[0] * inputs_[0] - a_[1] * outputs_[1];
        outputs_[0] = y;
        // Only the fed-back copy carries the offset: an alternating +-1e-35
        // keeps a silent input from decaying into subnormal numbers, which are
        // slow on most processors.
        outputs_[1] = y + feedbackOffset_;
        feedbackOffset_ = -feedbackOffset_;
        return y;
    }

private:
    double feedbackOffset_ = 1e-35;
};
