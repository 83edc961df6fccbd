/*
 * Implements randi, which moves a phase forward and, on each wrap, draws a new pseudo-random value
 * and ramps towards it, scaled by depth; and toneset, which derives one-pole coefficients from a
 * cutoff.
 */
#include "klavfuns.h"

#include <cmath>

double randi(RandiRecord &r) {
    r.phase += r.increment / 512.0;
    if (r.phase >= 1.0) {
        r.phase -= 1.0;
        const double old = r.value;
        const long next = (static_cast<long>(1048576.0 * old) * 1061 + 221589) % 1048576;
        r.value = static_cast<double>(next) / 1048576.0;
        r.slope = 2.0 * (old - r.value);
        r.offset = 1.0 - 2.0 * old - r.phase * r.slope;
    }
    return r.depth * (r.phase * r.slope + r.offset);
}

void toneset(double rate, double cutoff, bool clear, PathFilter &f) {
    const double b = 2.0 - std::cos(2.0 * M_PI * cutoff / rate);
    const double c = b - std::sqrt(b * b - 1.0);
    // A negative cutoff flips the sign of the feedback but leaves the gain at 1 - c.
    f.coef = cutoff < 0.0 ? -c : c;
    f.gain = 1.0 - c;
    if (clear) f.state = 0.0;
}
