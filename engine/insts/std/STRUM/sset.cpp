#include <cmath>

#include "Ostrum.h"
#include "message.h"
#include "strum.h"

void sset(float rate, float freq, float fundDecay, float nyqDecay, strumq *q) {
    float period = rate / freq;
    const double whole = std::floor(static_cast<double>(period) - 1.0);
    int n;
    if (whole > kStrumLine) {
        sonovar_warn("STRUM", "Pitch is too low.");
        n = kStrumLine;
        // The filter is designed for the pitch the held loop plays. Its
        // tuning taps supply the fraction of a sample the loop lacks; asked
        // for the hundreds of samples the pitch wants beyond the loop they
        // grow far past 1 and the string blows up within a period. A period
        // of the loop plus the loss filter's own sample leaves them at
        // (1, 0).
        period = static_cast<float>(kStrumLine + 1);
        freq = rate / period;
    } else if (!(whole >= 1.0)) {
        // At or near the rate the loop would shrink to nothing or below and
        // read behind the write position: one sample is the shortest loop.
        n = 1;
    } else {
        n = static_cast<int>(whole);
    }
    const double w = 2.0 * 3.141592654 * static_cast<double>(freq) / static_cast<double>(rate);
    StrumLoop c;
    Ostrum::design(rate, freq, period, n, w, fundDecay, nyqDecay, c);
    q->n = n;
    q->a[0] = c.c0;
    q->a[1] = c.c1;
    q->a[2] = c.c2;
    q->a[3] = c.c3;
    q->dca1 = c.hpgain;
    q->dca0 = c.hpzero;
    q->dcb = c.hppole;
}
