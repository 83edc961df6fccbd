// Conversions from score numbers to integers that are defined for every
// value: NaN gives 0 and values beyond the range give its nearest end.
#pragma once

#include <cmath>
#include <cstdint>
#include <climits>

inline int saturate_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

inline int64_t saturate_int64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}
