// Interval arithmetic over the ranges fields give (ValueRange, PField.h).
//
// Every function is sound under the rounding of the code whose range it
// gives: a value that code computes from operands in the given ranges lies
// in the result. Where one rounding step is monotonic in every operand, the
// bounds are the code's own results at the ends of the ranges and need no
// slack; formulas that round more than once get a few units in the last
// place of their largest magnitude. Any unknown operand gives unknown.
#pragma once

#include "PField.h"

namespace value_range {

// The largest magnitude in a known range.
inline double magnitude(const ValueRange &r) { return std::fmax(std::fabs(r.lo), std::fabs(r.hi)); }

// The smallest and largest of `count` values (0 for none); unknown when one
// of them is not a number.
ValueRange extremes(const double *values, int count);
// The smallest range holding both.
ValueRange hull(const ValueRange &a, const ValueRange &b);
// `r` and the value `v`.
ValueRange including(const ValueRange &r, double v);
// `r` widened by `pad` on both sides.
ValueRange widened(const ValueRange &r, double pad);
// `r` widened for a formula of a few double-precision steps over magnitudes
// up to `scale`.
ValueRange doubleSlack(const ValueRange &r, double scale);
// The values once rounded to single precision: rounding is monotonic, so
// the ends rounded the same way (unknown when they leave its range).
ValueRange single(const ValueRange &r);
// single(r) widened for a few single-precision steps among its values: what
// a float filter or line gives from inputs in `r`.
ValueRange singleSlack(const ValueRange &r);

// a + b, a - b, a * b.
ValueRange sum(const ValueRange &a, const ValueRange &b);
ValueRange difference(const ValueRange &a, const ValueRange &b);
ValueRange product(const ValueRange &a, const ValueRange &b);
// a / b: unknown when b holds 0, where the field gives a stand-in (10^18)
// rather than a quotient.
ValueRange quotient(const ValueRange &a, const ValueRange &b);
// The remainder of the whole parts of a and b (the language's `%`): no larger
// in magnitude than either, with the sign of a.
ValueRange remainder(const ValueRange &a, const ValueRange &b);

}  // namespace value_range
