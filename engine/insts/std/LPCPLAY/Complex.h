// Complex numbers in double precision for the root finder of stabilize().
// Division by zero is the caller's to avoid: the root finder tests its
// divisors first and abandons a start instead.
#pragma once

#include <cmath>

struct Complex {
    double re = 0.0;
    double im = 0.0;

    Complex() = default;
    Complex(double r, double i = 0.0) : re(r), im(i) {}

    Complex operator+(const Complex &b) const { return {re + b.re, im + b.im}; }
    Complex operator-(const Complex &b) const { return {re - b.re, im - b.im}; }
    Complex operator*(const Complex &b) const { return {re * b.re - im * b.im, re * b.im + im * b.re}; }
    // Smith's division, which keeps the intermediate products in range.
    Complex operator/(const Complex &b) const {
        if (std::fabs(b.re) >= std::fabs(b.im)) {
            const double r = b.im / b.re, d = b.re + r * b.im;
            return {(re + im * r) / d, (im - re * r) / d};
        }
        const double r = b.re / b.im, d = b.im + r * b.re;
        return {(re * r + im) / d, (im * r - re) / d};
    }
    Complex conj() const { return {re, -im}; }
    double abs() const { return std::hypot(re, im); }
    // |re| + |im|: zero exactly when the number is zero.
    double norm1() const { return std::fabs(re) + std::fabs(im); }
};

const Complex one(1.0, 0.0);
const Complex jay(0.0, 1.0);
