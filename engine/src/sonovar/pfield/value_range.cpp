#include "value_range.h"

#include <cfloat>

namespace value_range {

namespace {
// Units in the last place a formula of a few rounding steps may be off by,
// with room to spare.
constexpr double kDoubleSlack = 8 * DBL_EPSILON;
// A one-pole filter's rounding stays within a unit or two of its input's
// range; four units at the bottom of a binade allow for more.
constexpr double kSingleSlack = 1.0 / (1 << 20);
constexpr double kLeastDouble = 4.9406564584124654e-324;
constexpr double kLeastSingle = 1.4012984643248171e-45;

ValueRange fromFour(double a, double b, double c, double d) {
    return ValueRange::of(std::fmin(std::fmin(a, b), std::fmin(c, d)),
                          std::fmax(std::fmax(a, b), std::fmax(c, d)));
}
}  // namespace

ValueRange extremes(const double *values, int count) {
    if (count <= 0) return ValueRange::of(0.0);
    double lo = values[0], hi = values[0];
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        if (std::isnan(v)) return ValueRange::unknown();
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    return ValueRange::of(lo, hi);
}

ValueRange hull(const ValueRange &a, const ValueRange &b) {
    if (!a.known || !b.known) return ValueRange::unknown();
    return ValueRange::of(std::fmin(a.lo, b.lo), std::fmax(a.hi, b.hi));
}

ValueRange including(const ValueRange &r, double v) { return hull(r, ValueRange::of(v)); }

ValueRange widened(const ValueRange &r, double pad) {
    if (!r.known || !(pad >= 0.0)) return ValueRange::unknown();
    return ValueRange::of(r.lo - pad, r.hi + pad);
}

ValueRange doubleSlack(const ValueRange &r, double scale) {
    if (scale == 0.0) return r;  // every value 0: nothing rounds
    if (!(scale > 0.0)) return ValueRange::unknown();
    // Underflow adds at most half the least step per rounding.
    return widened(r, kDoubleSlack * scale + 8 * kLeastDouble);
}

ValueRange single(const ValueRange &r) {
    if (!r.known) return r;
    return ValueRange::of(static_cast<float>(r.lo), static_cast<float>(r.hi));
}

ValueRange singleSlack(const ValueRange &r) {
    const ValueRange s = single(r);
    if (!s.known) return s;
    const double m = magnitude(s);
    return m == 0.0 ? s : widened(s, kSingleSlack * m + 8 * kLeastSingle);
}

// A sum, difference or product rounds once, monotonically in each operand
// of fixed sign, so the operands' ends give its ends exactly.
ValueRange sum(const ValueRange &a, const ValueRange &b) {
    if (!a.known || !b.known) return ValueRange::unknown();
    return ValueRange::of(a.lo + b.lo, a.hi + b.hi);
}

ValueRange difference(const ValueRange &a, const ValueRange &b) {
    if (!a.known || !b.known) return ValueRange::unknown();
    return ValueRange::of(a.lo - b.hi, a.hi - b.lo);
}

ValueRange product(const ValueRange &a, const ValueRange &b) {
    if (!a.known || !b.known) return ValueRange::unknown();
    return fromFour(a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi);
}

ValueRange quotient(const ValueRange &a, const ValueRange &b) {
    if (!a.known || !b.known) return ValueRange::unknown();
    if (b.lo <= 0.0 && b.hi >= 0.0) return ValueRange::unknown();
    return fromFour(a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi);
}

ValueRange remainder(const ValueRange &a, const ValueRange &b) {
    if (!a.known || !b.known) return ValueRange::unknown();
    // Whole parts are truncated toward zero (and held in int range), so
    // neither grows in magnitude; C++'s remainder takes the dividend's sign.
    const double m = std::fmin(magnitude(a), magnitude(b));
    return ValueRange::of(a.lo < 0.0 ? -m : 0.0, a.hi > 0.0 ? m : 0.0);
}

}  // namespace value_range
