// Second-order filter: the resonator of the modal models.
#pragma once

#include "Filter.h"

class BiQuad final : protected Filter {
public:
    using Filter::operator new;
    using Filter::operator delete;
    // Passes its input through until its coefficients are set.
    BiQuad();
    ~BiQuad() override = default;

    using Filter::clear;
    using Filter::getGain;
    using Filter::lastOut;
    using Filter::setGain;
    using Filter::tick;

    // A pole pair at frequency (Hz, at the toolkit rate of this call) and
    // radius (0 to 1). With normalize the zeroes are set for a peak gain of
    // about 1; without it the zeroes are left as they are.
    void setResonance(double frequency, double radius, bool normalize = false);
    // The three feed-forward and two feedback coefficients (a[0] is 1).
    void getCoefficients(double b[3], double a[3]) const {
        for (int i = 0; i < 3; ++i) {
            b[i] = b_[i];
            a[i] = a_[i];
        }
    }
    // Zeroes at 0 Hz and at the Nyquist frequency: b = {1, 0, -1}.
    void setEqualGainZeroes();

    double tick(double sample) override {
        // The four arrays never overlap; saying so lets the state stay in
        // registers across the update.
        double *__restrict in = inputs_.data();
        double *__restrict out = outputs_.data();
        const double *__restrict b = b_.data();
        const double *__restrict a = a_.data();
        const double x = gain_ * sample;
        const double y = b[0] * x + b[1] * in[1] + b[2] * in[2] - (a[1] * out[1] + a[2] * out[2]);
        in[2] = in[1];
        in[1] = x;
        in[0] = x;
        out[2] = out[1];
        out[1] = y;
        out[0] = y;
        return y;
    }
};
