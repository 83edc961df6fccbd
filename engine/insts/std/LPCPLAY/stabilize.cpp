#include "stabilize.h"

#include <cmath>

#include "Complex.h"
#include "lpcdefs.h"

namespace {

constexpr double kStepLimit = 1e-8;     // a Newton step this small has converged
constexpr double kRealLimit = 1e-4;     // sqrt(kStepLimit): an imaginary part this small is 0
constexpr int kStepsPerStart = 20;      // Newton steps before a start is abandoned
constexpr int kIterationsPerRoot = 20;  // x the degree: the whole search's budget
const double kBig = std::ldexp(1.0, 32);

// Step-down recursion on the row 1, -a(1), ..., -a(n): the filter is stable
// when every reflection coefficient lies strictly inside -1 .. 1.
bool isStable(const float *coefs, int n) {
    if (n < 1) return true;
    float row[MAXPOLES + 1];
    float next[MAXPOLES + 1];
    row[0] = 1.0f;
    // a(d) = c(n - d), the weight of the output d samples back.
    for (int d = 1; d <= n; ++d) row[d] = -coefs[n - d];
    for (int m = n; m >= 1; --m) {
        const float k = row[m];
        if (std::isnan(k)) return true;  // nothing a root search could use
        if (std::fabs(k) >= 1.0f) return false;
        const float scale = 1.0f - k * k;
        for (int i = 1; i < m; ++i) next[i] = (row[i] - k * row[m - i]) / scale;
        for (int i = 1; i < m; ++i) row[i] = next[i];
    }
    return true;
}

// p(z) and p'(z) of the polynomial c[0] z^m + ... + c[m] by synthetic
// division.
void evaluate(const Complex *c, int m, const Complex &z, Complex *value, Complex *slope) {
    Complex p = c[0], d(0.0);
    for (int i = 1; i <= m; ++i) {
        d = d * z + p;
        p = p * z + c[i];
    }
    *value = p;
    *slope = d;
}

// Newton's method from z on the polynomial c of degree m, at most `steps`
// steps, each counted in *iterations. True when a step fell to kStepLimit;
// false when the start is abandoned (a zero derivative, a runaway or no
// convergence).
bool newton(const Complex *c, int m, Complex *z, int steps, int *iterations) {
    for (int s = 0; s < steps; ++s) {
        ++*iterations;
        Complex value, slope;
        evaluate(c, m, *z, &value, &slope);
        if (value.norm1() == 0.0) return true;
        if (slope.norm1() == 0.0) return false;
        const Complex step = value / slope;
        *z = *z - step;
        const double r = z->abs();
        if (!std::isfinite(r) || r > kBig) return false;
        if (step.abs() <= kStepLimit) return true;
    }
    return false;
}

// All n roots of the monic polynomial a (a[0] = 1, degree n) into roots:
// false when the search runs out of iterations.
bool factor(const Complex *a, int n, Complex *roots) {
    Complex work[MAXPOLES + 1];
    for (int i = 0; i <= n; ++i) work[i] = a[i];
    int m = n, found = 0, iterations = 0;
    const int budget = kIterationsPerRoot * n;
    while (m > 0) {
        Complex z;
        bool converged = false;
        while (!converged) {
            if (iterations >= budget) return false;
            const double k = static_cast<double>(iterations);
            z = Complex(std::cos(k), std::sin(k));
            converged = newton(work, m, &z, kStepsPerStart, &iterations);
        }
        // Polish on the whole polynomial: the reduced one carries the
        // rounding of every division before it. A polish that wanders off
        // keeps the unpolished root.
        Complex polished = z;
        int spare = 0;
        if (newton(a, n, &polished, kStepsPerStart, &spare) && (polished - z).abs() < 1e-3 * (1.0 + z.abs()))
            z = polished;
        if (std::fabs(z.im) <= kRealLimit || m == 1) {
            // A linear factor: deflate by z - r.
            const double r = z.re;
            for (int i = 1; i <= m; ++i) work[i] = work[i] + work[i - 1] * Complex(r);
            roots[found++] = Complex(r);
            m -= 1;
        } else {
            // A conjugate pair: deflate by z^2 - 2 Re z + |z|^2.
            const double b = -2.0 * z.re, c = z.re * z.re + z.im * z.im;
            Complex q[MAXPOLES + 1];
            q[0] = work[0];
            if (m >= 2) q[1] = work[1] - q[0] * Complex(b);
            for (int i = 2; i <= m - 2; ++i) q[i] = work[i] - q[i - 1] * Complex(b) - q[i - 2] * Complex(c);
            for (int i = 0; i <= m - 2; ++i) work[i] = q[i];
            roots[found++] = z;
            roots[found++] = z.conj();
            m -= 2;
        }
    }
    return true;
}

}  // namespace

int stabilize(float *frame, int n) {
    if (n > MAXPOLES) n = MAXPOLES;
    float *coefs = frame + kFrameHeadValues;
    if (isStable(coefs, n)) return 1;

    // The poles are the roots of z^n - a(1) z^(n-1) - ... - a(n).
    Complex poly[MAXPOLES + 1];
    poly[0] = one;
    for (int d = 1; d <= n; ++d) poly[d] = Complex(-static_cast<double>(coefs[n - d]));
    Complex roots[MAXPOLES + 1];
    if (!factor(poly, n, roots)) return 1;  // nothing found to reflect: leave the frame usable

    // Reflect the poles outside the unit circle and multiply the factors out.
    Complex rebuilt[MAXPOLES + 1];
    rebuilt[0] = one;
    for (int i = 1; i <= n; ++i) rebuilt[i] = Complex(0.0);
    for (int r = 0; r < n; ++r) {
        Complex z = roots[r];
        const double mag = z.abs();
        if (mag >= 1.0) {
            const double angle = std::atan2(z.im, z.re);
            z = Complex(std::cos(angle) / mag, std::sin(angle) / mag);
        }
        for (int i = r + 1; i >= 1; --i) rebuilt[i] = rebuilt[i] - rebuilt[i - 1] * z;
    }
    float out[MAXPOLES];
    for (int d = 1; d <= n; ++d) {
        const float v = static_cast<float>(-rebuilt[d].re);
        if (!std::isfinite(v)) return 1;
        out[n - d] = v;
    }
    for (int k = 0; k < n; ++k) coefs[k] = out[k];
    return 0;
}
