// Circular delay line of the toolkit: the sample buffer is the filter's input
// array and the last output its outputs[0]; the filter gain is not applied.
#pragma once

#include "Filter.h"

class Delay : protected Filter {
public:
    // Length 4096, delay 0, buffer zeroed.
    Delay();
    ~Delay() override = default;

    // Zeroes the samples in use and the last output; the delay stays.
    void clear();

    using Filter::operator new;
    using Filter::operator delete;
    using Filter::getGain;
    using Filter::setGain;

    double lastOut() const override { return outputs_[0]; }
    // Writes the sample, reads the one at the read position, advances both.
    double tick(double sample) override;
    // Replaces each sample by the result of the one-sample tick, in order.
    double *tick(double *vector, unsigned int count) override;

protected:
    // A line holding delays of 0 to maximum samples (maximum >= 0): the buffer
    // grows past 4096 samples only when it must.
    void setMaximum(long maximum);

    // Reduces a read point into [0, length): every index the ticks use then
    // stays inside the buffer, whatever a setter computed.
    double wrapReadPoint(double point) const {
        while (point < 0.0) point += length_;
        while (point >= length_) point -= length_;
        return point;
    }

    int inPoint_ = 0;   // where the next input goes
    int outPoint_ = 0;  // integer part of the next output's position
    int length_ = 4096;
    double delay_ = 0.0;  // samples, as last set (after limiting)
};
