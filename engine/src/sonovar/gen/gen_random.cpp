// Generator 20: random values by distribution, from a generator of its own
// so that seeding it leaves every other random sequence alone.
#include <sys/time.h>

#include <cmath>
#include <cstdint>

#include "gen.h"
#include "message.h"

namespace {

// This is the state of this file's own generator. Each gen20 call seeds it again.
uint32_t gState = 1;

// A linear congruential step. It keeps 15 bits, giving multiples of 1/32768 in [0, 1).
double draw() {
    gState = gState * 1103515245u + 12345u;
    return ((gState >> 16) & 32767) / 32768.0;
}

// 0 is uniform, 1 the smaller of two draws (leaning to 0), 2 the larger (leaning to 1) and 3 their
// mean (peaking at .5). 4 is twelve summed draws, close to normal around .5. The default is tan of
// a uniform angle, Cauchy-shaped and narrowed by its scale. Cases 4 and the default draw again for
// any result outside [0, 1]. The default also skips r=0.5, where the angle is pi/2.
double value(int distribution) {
    switch (distribution) {
    case 0:
        return draw();
    case 1: {
        const double a = draw(), b = draw();
        return a < b ? a : b;
    }
    case 2: {
        const double a = draw(), b = draw();
        return a > b ? a : b;
    }
    case 3: {
        const double a = draw(), b = draw();
        return (a + b) / 2;
    }
    case 4:
        for (;;) {
            double sum = 0;
            for (int i = 0; i < 12; ++i) sum += draw();
            const double v = (sum - 6.0) * 0.166666 + 0.5;
            if (v >= 0 && v <= 1) return v;
        }
    default:
        for (;;) {
            const double r = draw();
            if (r == 0.5) continue;
            const double v = std::tan(r * 3.141592654) * 0.00628338 + 0.5;
            if (v >= 0 && v <= 1) return v;
        }
    }
}

}  // namespace

// Arguments are distribution, seed, min and max. Three arguments are refused because they give a
// min without a max. A seed of 0 seeds from the clock's microseconds.
double gen20(struct gen *g) {
    if (g->nargs < 1 || g->nargs == 3)
        return die("gen20", "usage: makegen(x, 20, size, dist_type[, seed[, min, max]])");
    const int distribution = gen_int(g->pvals[0]);
    if (distribution < 0 || distribution > 5)
        return die("gen20", "don't know about distribution %d\n", distribution);
    double min = 0, max = 1;
    if (g->nargs >= 4) {
        min = g->pvals[2];
        max = g->pvals[3];
        if (min == max) return die("gen20", "<min> must be lower than <max>");
        // Reversed bounds are swapped rather than refused.
        if (min > max) {
            const double t = min;
            min = max;
            max = t;
        }
    }
    const int seed = g->nargs >= 2 ? gen_int(g->pvals[1]) : 0;
    if (seed != 0) {
        gState = static_cast<uint32_t>(seed);
    } else {
        timeval tv;
        gettimeofday(&tv, nullptr);
        gState = static_cast<uint32_t>(tv.tv_usec);
    }
    for (int i = 0; i < g->size; ++i) g->array[i] = value(distribution) * (max - min) + min;
    return 0;
}
