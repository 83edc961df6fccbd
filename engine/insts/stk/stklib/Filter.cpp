/*
 * Evaluates a direct-form difference equation. setCoefficients sizes and normalizes the vectors.
 * Each tick scales the input by the gain, adds the feed-forward terms, subtracts the feedback
 * terms and shifts both histories. clear zeroes only the histories.
 */
#include "Filter.h"

#include <cstdio>

Filter::Filter() : b_(1, 1.0), a_(1, 1.0), outputs_(1, 0.0), inputs_(1, 0.0) {}

void Filter::clear() {
    for (double &v : inputs_) v = 0.0;
    for (double &v : outputs_) v = 0.0;
}

void Filter::setCoefficients(int nb, const double *b, int na, const double *a) {
    if (nb < 1 || na < 1) {
        char text[128];
        std::snprintf(text, sizeof text, "Filter: nb (%d) and na (%d) must be >= 1!", nb, na);
        handleError(text, ToolkitError::FUNCTION_ARGUMENT);
        return;
    }
    if (a[0] == 0.0) {
        handleError("Filter: a[0] coefficient cannot == 0!", ToolkitError::FUNCTION_ARGUMENT);
        return;
    }
    // Resizing zeroes the matching history, so a count that changes loses its past samples.
    if (nb != nB_) {
        nB_ = nb;
        b_.assign(nb, 0.0);
        inputs_.assign(nb, 0.0);
    }
    if (na != nA_) {
        nA_ = na;
        a_.assign(na, 0.0);
        outputs_.assign(na, 0.0);
    }
    for (int i = 0; i < nb; ++i) b_[i] = b[i];
    for (int i = 0; i < na; ++i) a_[i] = a[i];
    if (a_[0] != 1.0) {
        // Divide by the given a[0], not by a running value, so that a[0] itself
        // ends at exactly 1.
        const double scale = a[0];
        for (double &v : b_) v /= scale;
        for (double &v : a_) v /= scale;
    }
}

double Filter::tick(double sample) {
    outputs_[0] = 0.0;
    inputs_[0] = gain_ * sample;
    // Going downward reads each old input before the next-younger one overwrites it. With nb = 3
    // it uses x2, moves x1 into slot 2, uses x1, then moves x0 into slot 1.
    for (int i = nB_ - 1; i > 0; --i) {
        outputs_[0] += b_[i] * inputs_[i];
        inputs_[i] = inputs_[i - 1];
    }
    outputs_[0] += b_[0] * inputs_[0];
    // After the i = 1 step, outputs_[1] already holds this sample's finished output, which the
    // next tick reads as the one-sample-old value.
    for (int i = nA_ - 1; i > 0; --i) {
        outputs_[0] -= a_[i] * outputs_[i];
        outputs_[i] = outputs_[i - 1];
    }
    return outputs_[0];
}

double *Filter::tick(double *vector, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) vector[i] = tick(vector[i]);
    return vector;
}
