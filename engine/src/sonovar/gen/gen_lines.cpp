// Generators of segments: curves (4), exponential (5), straight lines by
// count (7) and by time (6, 18, 24).
#include <cmath>

#include "gen.h"
#include "message.h"
#include "ugens.h"

// Arguments come as triples of time, value and curve, ending with a last time and value, so their
// count is 2 more than a multiple of 3. Each time maps to the slot floor(t*scale+0.5). For
// example, size 513 with times 0, 1, 2 gives scale 256 and slots 0, 256 and 512.
double gen4(struct gen *g) {
    const int n = g->nargs;
    const float *a = g->pvals;
    if (n < 5 || n % 3 != 2) return die("gen4", "usage: t1 v1 a1 ... tn vn");
    if (n >= 3072) return die("gen4", "too many arguments");
    // For example, 8 arguments give 3 points.
    const int points = (n + 1) / 3;
    for (int k = 1; k < points; ++k)
        if (a[3 * k] < a[3 * (k - 1)]) return die("gen4", "non-increasing time values");
    const float last = a[3 * (points - 1)];
    if (!(last > 0)) return die("gen4", "the last time must be greater than zero");

    // The last time lands on the last slot, size-1.
    const float scale = static_cast<float>(g->size - 1) / last;
    // The segments are laid end to end from slot 0 whatever the first time:
    // every position is taken relative to the first time's slot.
    const long long origin = gen_int(std::floor(a[0] * scale + 0.5f));
    for (int k = 0; k + 1 < points; ++k) {
        const float v0 = a[3 * k + 1], v1 = a[3 * k + 4], alpha = a[3 * k + 2];
        const long long from = gen_int(std::floor(a[3 * k] * scale + 0.5f)) - origin;
        const long long to = gen_int(std::floor(a[3 * k + 3] * scale + 0.5f)) - origin;
        const long long span = to - from;
        // Two times that fall on the same slot leave just that slot, set to the earlier value.
        if (span < 1) {
            sonovar_warn("gen4",
                         "trying to transition over 1 array slot; time between points "
                         "is too short");
            if (from >= 0 && from < g->size) g->array[from] = v0;
            continue;
        }
        // Shape (1-e^(alpha*u))/(1-e^alpha) runs from 0 at u=0 to 1 at u=1. An alpha of 0 would
        // make this denominator zero, so that case takes the straight line u instead.
        const float denom = 1.0f - std::exp(alpha);
        // Clamping keeps writes inside the table. A shared end slot is written again by the next
        // segment with its own start value, which is the same number.
        const long long first = from > 0 ? from : 0;
        const long long end = to < g->size - 1 ? to : g->size - 1;
        for (long long slot = first; slot <= end; ++slot) {
            const float u = static_cast<float>(slot - from) / span;
            const float shape = alpha == 0 ? u : (1.0f - std::exp(alpha * u)) / denom;
            g->array[slot] = v0 + (v1 - v0) * shape;
        }
    }
    fnscl(g);
    return 0;
}

// Arguments are a start value, then count and value pairs. Values that are not positive become
// 0.00001, since the ratio between values must stay positive. Each slot is the previous one times
// ratio, so the segment reaches w at the next segment's first slot. For example, 1, 4, 16 gives
// ratio 2 and slots 1, 2, 4, 8.
double gen5(struct gen *g) {
    const int n = g->nargs;
    const float *a = g->pvals;
    if (n < 1) return die("gen5", "usage: a0, then <count, value> pairs");
    auto positive = [](double v) { return v > 0 ? v : 0.00001; };
    long long pos = 0;
    double prev = positive(a[0]);
    // The loop stops once the table is full. A count with no value after it is ignored.
    for (int k = 1; k + 1 < n && pos < g->size; k += 2) {
        const double w = positive(a[k + 1]);
        const double count = a[k];
        // As "expbrk": a segment must cover at least one slot.
        if (!(count >= 1)) return die("gen5", "Bad time argument.");
        const double ratio = std::pow(w / prev, 1.0 / count);
        // Holding the count at the table size keeps the conversion in range.
        const long long c = count > g->size ? g->size : static_cast<long long>(count);
        double v = prev;
        for (long long i = 0; i < c && pos + i < g->size; ++i) {
            g->array[pos + i] = v;
            v *= ratio;
        }
        pos += c;
        prev = w;
    }
    fnscl(g);
    return 0;
}

// A nonzero return from setline means failure, and the table is then left unscaled.
double gen6(struct gen *g) {
    if (setline(g->pvals, static_cast<short>(g->nargs), g->size, g->array) != 0) return -1;
    fnscl(g);
    return 0;
}

// Each segment fills c slots going from prev toward w, without reaching w. For example, 0, 4, 1
// gives 0, .25, .5, .75. A zero count changes the value without using any slot. Slots after the
// last count stay as they were.
double gen7(struct gen *g) {
    const int n = g->nargs;
    const float *a = g->pvals;
    if (n < 1) return die("gen7", "usage: a0, then <count, value> pairs");
    for (int k = 1; k < n; k += 2)
        if (a[k] < 0) return die("gen7", "Counts must not be negative.");
    long long pos = 0;
    double prev = a[0];
    for (int k = 1; k + 1 < n && pos < g->size; k += 2) {
        const double w = a[k + 1];
        const long long c = !(a[k] > 0) ? 0 : a[k] > g->size ? g->size : static_cast<long long>(a[k]);
        for (long long i = 0; i < c && pos + i < g->size; ++i) g->array[pos + i] = prev + i * (w - prev) / c;
        pos += c;
        prev = w;
    }
    fnscl(g);
    return 0;
}

// Fills the table the same way gen6 does, but without fnscl, and returns setline's own result.
double gen18(struct gen *g) { return setline(g->pvals, static_cast<short>(g->nargs), g->size, g->array); }

// Positions are 1-based, and the last time maps to size+1. For example, with size 4 and pairs 0 0,
// 1 1: end=5 and span=5, so slots 0 to 3 get 0, .2, .4, .6 and slot 4 is skipped.
double gen24(struct gen *g) {
    const int n = g->nargs & ~1;  // a last time without a value is ignored
    const float *a = g->pvals;
    if (n < 2) return die("gen24", "usage: time, value pairs");
    const double T = a[n - 2];
    if (!(T > 0)) return die("gen24", "the last time must be greater than zero");
    const long long size = g->size;
    long long index0 = 1;
    double prev = a[1];
    for (int j = 2; j < n; j += 2) {
        const double pos = static_cast<double>(size) / T * a[j] + 1.0;
        // The end is held to the range 0 to size+1, and NaN reads 0.
        const long long end = pos > size + 1.0 ? size + 1 : !(pos >= 0) ? 0 : static_cast<long long>(pos);
        const double value = a[j + 1];
        const long long span = end - index0 + 1;
        for (long long m = 0; index0 + m <= end; ++m) {
            const long long slot = index0 - 1 + m;
            if (slot >= 0 && slot < size) g->array[slot] = prev + m * (value - prev) / span;
        }
        // index0 never moves back, so a segment that ends before it writes nothing and only sets
        // prev.
        if (end + 1 > index0) index0 = end + 1;
        prev = value;
    }
    fnscl(g);
    return 0;
}
