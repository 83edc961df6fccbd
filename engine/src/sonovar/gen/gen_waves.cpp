// Generators of periodic waves (9, 10), Chebyshev transfer functions (17)
// and windows (25).
#include <cmath>

#include "gen.h"
#include "message.h"

namespace {
// 2*pi to eight digits.
constexpr double kTwoPi = 6.2831853;
}

// Arguments are triples of partial number, amplitude and phase in degrees. A partial may be
// fractional, and its period in slots is len/partial. Partial 0 adds the constant amp*sin(phase).
// Arguments left over after the last full triple are ignored.
double gen9(struct gen *g) {
    const int len = g->size;
    for (int i = 0; i < len; ++i) g->array[i] = 0;
    for (int j = g->nargs / 3 - 1; j >= 0; --j) {
        const double partial = g->pvals[3 * j], amp = g->pvals[3 * j + 1];
        const double phase = g->pvals[3 * j + 2] / 360.0;
        if (amp == 0) continue;
        if (partial == 0) {
            const double offset = amp * std::sin(phase * kTwoPi);
            for (int i = 0; i < len; ++i) g->array[i] += offset;
            continue;
        }
        const double period = len / partial;
        for (int i = 0; i < len; ++i) g->array[i] += amp * std::sin((i / period + phase) * kTwoPi);
    }
    fnscl(g);
    return 0;
}

// pvals[k-1] is the amplitude of harmonic k, a sine with zero phase. For example, harmonic 2
// completes two cycles over the table.
double gen10(struct gen *g) {
    const int len = g->size;
    for (int i = 0; i < len; ++i) g->array[i] = 0;
    for (int k = g->nargs; k >= 1; --k) {
        const double amp = g->pvals[k - 1];
        if (amp == 0) continue;
        for (int i = 0; i < len; ++i)
            g->array[i] += amp * std::sin(kTwoPi * static_cast<double>(i) * k / len);
    }
    fnscl(g);
    return 0;
}

// x runs from -1 at slot 0 to +1 at the last slot, then is divided by the divisor. For example,
// size 512 gives half=255.5 and slot 511 gives 1. Each slot sums pvals[k]*T_k(x), using the
// recurrence T(k+1)=2x*T(k)-T(k-1). No T_0 term is added, and the table is not scaled.
double gen17(struct gen *g) {
    if (g->nargs < 1) return die("gen17", "usage: index divisor, then coefficients");
    const double divisor = g->pvals[0];
    if (divisor == 0) return die("gen17", "The index divisor must not be zero.");
    const double half = (g->size / 2) - 0.5;
    for (int i = 0; i < g->size; ++i) {
        const double x = (i / half - 1.0) / divisor;
        double tPrev = 1.0, t = x, sum = 0;
        for (int k = 1; k < g->nargs; ++k) {
            sum += g->pvals[k] * t;
            const double next = 2.0 * x * t - tPrev;
            tPrev = t;
            t = next;
        }
        g->array[i] = sum;
    }
    return 0;
}

double gen25(struct gen *g) {
    const int type = g->nargs > 0 ? gen_int(g->pvals[0]) : 0;
    // Type 1 gives Hanning weights and type 2 Hamming weights.
    const double a = type == 1 ? 0.5 : 0.54, b = type == 1 ? 0.5 : 0.46;
    if (type != 1 && type != 2) return die("gen25", "don't know about window type %d\n", type);
    // The cosine's period is exactly size, so slot 0 holds a-b (0 for type 1) and the last slot
    // stops one step short of the period.
    for (int i = 0; i < g->size; ++i) g->array[i] = a - b * std::cos(2.0 * M_PI * i / g->size);
    fnscl(g);
    return 0;
}
