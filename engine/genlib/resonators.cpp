// Two-pole resonator and block all-pole filter.
#include "ugens.h"

#include <cmath>

extern "C" {

// Pole radius r comes from the bandwidth: bw 0 gives r = 1 and input gain 1 - r = 0. Slots 2 and 3
// hold the feedback coefficients, and a zero keep clears the history in slots 4 to 8.
void rszset(float rate, float cf, float bw, float keep, float *record) {
    const float r = static_cast<float>(
        std::exp(static_cast<double>(bw) * -3.141592653589793 / static_cast<double>(rate)));
    record[0] = r;
    record[1] = 1.0f - r;
    record[2] =
        static_cast<float>(2.0 * static_cast<double>(r) *
                           std::cos(static_cast<double>(cf) * 6.283185307179586 / static_cast<double>(rate)));
    record[3] = -(r * r);
    if (keep == 0.0f) {
        for (int i = 4; i <= 8; ++i) record[i] = 0.0f;
    }
}

void bresonz(float *in, float *record, float *out, int count) {
    for (int n = 0; n < count; ++n) {
        const float x = in[n];
        const float y =
            record[3] * record[6] + (record[2] * record[5] + (x - record[0] * record[4]) * record[1]);
        record[4] = record[8];
        record[8] = x;
        record[6] = record[5];
        record[5] = y;
        out[n] = y;
    }
}

float *ballpole(float *in, int *position, int order, float *history, float *coefs, float *out, int count) {
    if (count <= 0) return out;
    if (order < 1) {
        // No poles: the filter is the identity, and the history is never touched.
        for (int n = 0; n < count; ++n) out[n] = in[n];
        return out;
    }
    int pos = *position;
    if (pos < 0 || pos >= order) pos = 0;
    for (int n = 0; n < count; ++n) {
        float e = in[n];
        const float *h = history + pos;
        for (int k = 0; k < order; ++k) e = e + coefs[k] * h[k];
        // Each output is stored at pos and pos + order, so the order values read from any pos lie
        // side by side. History must hold 2 * order floats.
        history[pos + order] = e;
        history[pos] = e;
        out[n] = e;
        if (++pos == order) pos = 0;
    }
    *position = pos;
    return out;
}

}  // extern "C"
