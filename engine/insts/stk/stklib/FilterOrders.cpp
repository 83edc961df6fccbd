// Construction and coefficient design of the fixed-order filters.
#include <cmath>

#include "BiQuad.h"
#include "OnePole.h"
#include "OneZero.h"
#include "PoleZero.h"

namespace {
// 2 pi to the precision the resonator tunings are defined with.
constexpr double kTwoPi = 6.28318530718;
}  // namespace

BiQuad::BiQuad() {
    const double b[3] = {1.0, 0.0, 0.0};
    const double a[3] = {1.0, 0.0, 0.0};
    setCoefficients(3, b, 3, a);
}

void BiQuad::setResonance(double frequency, double radius, bool normalize) {
    // Puts a pole pair at the radius and at angle 2 pi frequency / sampleRate, written straight
    // into a_ because a_[0] is already 1. At frequency = sampleRate / 4 the cosine is near 0, so
    // a_[1] is near 0.
    a_[2] = radius * radius;
    a_[1] = -2.0 * radius * std::cos(kTwoPi * frequency / Toolkit::sampleRate());
    if (normalize) {
        // Zeros at +1 and -1, scaled by (1 - radius squared) / 2.
        b_[0] = 0.5 - 0.5 * a_[2];
        b_[1] = 0.0;
        b_[2] = -b_[0];
    }
}

void BiQuad::setEqualGainZeroes() {
    b_[0] = 1.0;
    b_[1] = 0.0;
    b_[2] = -1.0;
}

OnePole::OnePole() : OnePole(0.9) {}

OnePole::OnePole(double pole) {
    // b0 = 1 - |pole| gives unity gain at DC for a positive pole: 0.9 gives b0 0.1, and 0.1 / (1 -
    // 0.9) = 1.
    const double b[1] = {pole > 0.0 ? 1.0 - pole : 1.0 + pole};
    const double a[2] = {1.0, -pole};
    setCoefficients(1, b, 2, a);
}

void OnePole::setPole(double pole) {
    b_[0] = pole > 0.0 ? 1.0 - pole : 1.0 + pole;
    a_[1] = -pole;
}

OneZero::OneZero() {
    const double b[2] = {0.5, 0.5};
    const double a[1] = {1.0};
    setCoefficients(2, b, 1, a);
}

void OneZero::setZero(double zero) {
    // Scales so that |b0| + |b1| is 1: zero 1 gives 0.5 and -0.5.
    b_[0] = zero > 0.0 ? 1.0 / (1.0 + zero) : 1.0 / (1.0 - zero);
    b_[1] = -zero * b_[0];
}

PoleZero::PoleZero() {
    const double b[2] = {1.0, 0.0};
    const double a[2] = {1.0, 0.0};
    setCoefficients(2, b, 2, a);
}

void PoleZero::setBlockZero(double pole) {
    // A zero at DC removes a constant input; the pole sets how quickly the response recovers
    // around it.
    b_[0] = 1.0;
    b_[1] = -1.0;
    a_[0] = 1.0;
    a_[1] = -pole;
}
