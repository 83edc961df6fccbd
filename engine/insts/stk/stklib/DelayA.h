// Delay line with first-order allpass interpolation: a fractional delay with
// unit gain at every frequency.
#pragma once

#include "Delay.h"

class DelayA final : public Delay {
public:
    // delay in samples, 0.5 to maximum (limited with advice); maximum >= 0.
    DelayA(double delay, long maximum);
    ~DelayA() override = default;

    // Samples, 0.5 to length - 1; outside that range the nearest limit with
    // advice. NaN changes nothing.
    void setDelay(double delay);
    // As Delay::clear, and the allpass forgets its input.
    void clear();

    double tick(double sample) override {
        double *__restrict buffer = inputs_.data();
        buffer[inPoint_] = sample;
        if (++inPoint_ >= length_) inPoint_ = 0;
        const double read = buffer[outPoint_];
        const double y = coeff_ * read + apInput_ - coeff_ * outputs_[0];
        outputs_[0] = y;
        apInput_ = read;
        if (++outPoint_ >= length_) outPoint_ = 0;
        return y;
    }
    using Delay::tick;

private:
    double alpha_ = 0.5;    // allpass interpolation amount, [0.5, 1.5)
    double coeff_ = 0.0;    // (1 - alpha) / (1 + alpha)
    double apInput_ = 0.0;  // the buffer sample read on the previous tick
};
