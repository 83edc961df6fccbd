#include <cmath>

#include "lpcdefs.h"

// Solves A r^2 + B r + C = 0 for the all-pass coefficient that maps the
// frame's pitch onto the played one; the single-precision steps keep the
// warp the same from platform to platform.
float shift(float f1, float f2, float rate) {
    const float pi = 3.1415927f;
    const float a = static_cast<float>(f1 * pi / (rate * 0.5));
    const float b = static_cast<float>(pi * f2 / (rate * 0.5));
    const float c = std::cos(a), s = std::sin(a), t = std::tan(b);
    const float A = c * t + s;
    const float B = 2.0f * t;
    const float C = c * t - s;
    const float D = B * B - 4.0f * A * C;
    if (!(D >= 0.0f) || A == 0.0f) return 0.0f;
    const float root = std::sqrt(D);
    const float r1 = (-B - root) / (2.0f * A);
    const float r2 = (-B + root) / (2.0f * A);
    if (std::fabs(r1) < 1.0f) return -r1;
    if (std::fabs(r2) < 1.0f) return -r2;
    return 0.0f;
}
