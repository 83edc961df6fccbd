#include <cmath>

#include "Delay.h"
#include "DelayA.h"
#include "DelayL.h"
#include "Toolkit.h"

namespace {
constexpr int kDefaultLength = 4096;
}  // namespace

Delay::Delay() {
    inputs_.assign(kDefaultLength, 0.0);
    length_ = kDefaultLength;
}

void Delay::clear() {
    for (int i = 0; i < length_; ++i) inputs_[i] = 0.0;
    outputs_[0] = 0.0;
}

double Delay::tick(double sample) {
    inputs_[inPoint_] = sample;
    if (++inPoint_ >= length_) inPoint_ = 0;
    outputs_[0] = inputs_[outPoint_];
    if (++outPoint_ >= length_) outPoint_ = 0;
    return outputs_[0];
}

double *Delay::tick(double *vector, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) vector[i] = tick(vector[i]);
    return vector;
}

void Delay::setMaximum(long maximum) {
    // Each tick writes before it reads, so m + 1 samples hold delays 0 to m.
    if (maximum < 0) maximum = 0;
    length_ = static_cast<int>(maximum + 1);
    if (length_ > kDefaultLength) {
        inputs_.assign(length_, 0.0);
        outputs_[0] = 0.0;
    }
    inPoint_ = 0;
}

DelayL::DelayL(double delay, long maximum) {
    setMaximum(maximum);
    setDelay(delay);
}

void DelayL::setDelay(double delay) {
    if (std::isnan(delay)) return;
    double point;
    if (delay > length_ - 1) {
        Toolkit::advise("DelayL", "setDelay (%f) too big!", delay);
        point = inPoint_ + 1.0;
        delay_ = length_ - 1;
    } else if (delay < 0.0) {
        Toolkit::advise("DelayL", "setDelay (%f) less than zero!", delay);
        point = inPoint_;
        delay_ = 0.0;
    } else {
        point = inPoint_ - delay;
        delay_ = delay;
    }
    point = wrapReadPoint(point);
    outPoint_ = static_cast<int>(point);
    alpha_ = point - outPoint_;
    omAlpha_ = 1.0 - alpha_;
}

DelayA::DelayA(double delay, long maximum) {
    setMaximum(maximum);
    apInput_ = 0.0;
    setDelay(delay);
}

void DelayA::clear() {
    Delay::clear();
    apInput_ = 0.0;
}

void DelayA::setDelay(double delay) {
    if (std::isnan(delay)) return;
    double target = delay;
    if (delay > length_ - 1) {
        Toolkit::advise("DelayA", "setDelay (%f) too big!", delay);
        // Set like any other delay of length - 1: the allpass adds a sample
        // of lag to the read position's own, so reading just behind the write
        // position would delay by the whole length.
        target = length_ - 1;
    }
    double point;
    if (target < 0.5) {
        Toolkit::advise("DelayA", "setDelay (%f) less than 0.5 not possible!", delay);
        point = inPoint_ + 0.4999999999;
        delay_ = 0.5;
    } else {
        point = inPoint_ - target + 1.0;
        delay_ = target;
    }
    point = wrapReadPoint(point);
    outPoint_ = static_cast<int>(point);
    alpha_ = 1.0 + outPoint_ - point;
    if (alpha_ < 0.5) {
        // The allpass is only stable and flat for amounts of 0.5 and more:
        // read one sample later and let the allpass make up the difference.
        if (++outPoint_ >= length_) outPoint_ = 0;
        alpha_ += 1.0;
    }
    coeff_ = (1.0 - alpha_) / (1.0 + alpha_);
}
