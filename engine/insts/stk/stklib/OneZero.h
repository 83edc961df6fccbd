// One-zero filter with unity gain at its frequency of greatest gain.
#pragma once

#include "Filter.h"

// Protected inheritance hides Filter's interface except for the members re-exported by the
// using-declarations below.
class OneZero final : protected Filter {
public:
    using Filter::operator new;
    using Filter::operator delete;
    OneZero();  // b = {0.5, 0.5}
    ~OneZero() override = default;

    using Filter::clear;
    using Filter::getGain;
    using Filter::lastOut;
    using Filter::setGain;
    using Filter::tick;

    void setZero(double zero);

    // Computes y = b0·g·x[n] + b1·g·x[n-1]. With b = {0.5, 0.5} and gain 1, a step from 0 to 1
    // gives 0.5, then 1.
    double tick(double sample) override {
        inputs_[0] = gain_ * sample;
        const double y = b_[0] * inputs_[0] + b_[1] * inputs_[1];
        // The scaled input is shifted only after y is formed, so the next sample sees it as its
        // previous input.
        inputs_[1] = inputs_[0];
        outputs_[0] = y;
        return y;
    }
};
