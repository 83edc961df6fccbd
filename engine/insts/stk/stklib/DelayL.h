// Delay line with linear interpolation between the two samples around a
// fractional read point.
#pragma once

#include "Delay.h"

class DelayL final : public Delay {
public:
    // Length 4096, delay 0: give it a delay before ticking it.
    DelayL() = default;
    // delay in samples, 0 to maximum (limited with advice); maximum >= 0.
    DelayL(double delay, long maximum);
    ~DelayL() override = default;

    // Samples, 0 to length - 1; outside that range the nearest limit with
    // advice. NaN changes nothing.
    void setDelay(double delay);
    double getDelay() const { return delay_; }

    double tick(double sample) override {
        double *__restrict buffer = inputs_.data();
        buffer[inPoint_] = sample;
        if (++inPoint_ >= length_) inPoint_ = 0;
        int next = outPoint_ + 1;
        if (next >= length_) next = 0;
        const double y = buffer[outPoint_] * omAlpha_ + buffer[next] * alpha_;
        outputs_[0] = y;
        if (++outPoint_ >= length_) outPoint_ = 0;
        return y;
    }
    using Delay::tick;

private:
    double alpha_ = 0.0;    // weight of the later sample
    double omAlpha_ = 1.0;  // weight of the earlier sample
};
