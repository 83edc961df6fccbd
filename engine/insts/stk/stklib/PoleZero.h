// One pole and one zero, set coefficient by coefficient.
#pragma once

#include "Filter.h"

class PoleZero final : protected Filter {
public:
    using Filter::operator new;
    using Filter::operator delete;
    PoleZero();  // b = {1, 0}, a = {1, 0}: passes its input through
    ~PoleZero() override = default;

    using Filter::clear;
    using Filter::getGain;
    using Filter::lastOut;
    using Filter::setGain;
    using Filter::tick;

    // Each stores one coefficient as given, without normalisation.
    void setB0(double b0) { b_[0] = b0; }
    void setB1(double b1) { b_[1] = b1; }
    void setA1(double a1) { a_[1] = a1; }
    // A DC blocker: a zero at 1 and a pole at the given radius.
    void setBlockZero(double pole = 0.99);

    double tick(double sample) override {
        inputs_[0] = gain_ * sample;
        const double y = b_[0] * inputs_[0] + b_[1] * inputs_[1] - a_[1] * outputs_[1];
        inputs_[1] = inputs_[0];
        outputs_[0] = y;
        outputs_[1] = y;
        return y;
    }
};
