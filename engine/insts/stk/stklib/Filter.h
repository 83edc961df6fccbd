// General direct-form filter of the toolkit, and the root of its fixed-order
// filters and delay lines.
#pragma once

#include "BufferTally.h"
#include "Toolkit.h"

class Filter : public Toolkit {
public:
    // Passes its input through: b = {1}, a = {1}, gain 1.
    Filter();
    ~Filter() override = default;

    // Silences the history; coefficients and gain stay.
    void clear();
    // nb >= 1 feed-forward and na >= 1 feedback coefficients, a[0] != 0; the
    // set is scaled so that a[0] becomes 1. A count that does not change keeps
    // its history. Anything else raises ToolkitError.
    void setCoefficients(int nb, const double *b, int na, const double *a);

    // Multiplies every input sample.
    virtual void setGain(double gain) { gain_ = gain; }
    virtual double getGain() const { return gain_; }
    virtual double lastOut() const { return outputs_[0]; }
    virtual double tick(double sample);
    // Replaces each of the count samples by its output, in order.
    virtual double *tick(double *vector, unsigned int count);

protected:
    double gain_ = 1.0;
    int nB_ = 1;
    int nA_ = 1;
    // Tallied: a delay line's history is most of a physical model's memory.
    TalliedVector<double> b_;
    TalliedVector<double> a_;
    // outputs_[i] and inputs_[i] are i samples old; inputs are already scaled.
    TalliedVector<double> outputs_;
    TalliedVector<double> inputs_;
};
