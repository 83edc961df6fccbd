#include "setell.h"

#include <cmath>
#include <complex>

#include "Sonovar.h"
#include "message.h"

namespace {

using Complex = std::complex<double>;

constexpr int kListLength = 30;  // 15 sections of two values

struct Design {
    double zeros[kListLength] = {};
    double poles[kListLength] = {};
    int zeroCount = 0;
    int poleCount = 0;
    double k = 0.0, kc = 0.0;  // selectivity and its complement
    double alpha = 0.0;        // band transform, 0 for lowpass and highpass
    double v = 0.0;            // prototype edge
    bool highpass = false;
};

double g_coeffs[kEllMaxSections * 4 + 1] = {};
int g_nsections = 0;

// The complete elliptic integral of the first kind by the Hastings
// polynomial, from the complementary parameter x = 1 - m directly, so that
// a modulus near 0 (a large attenuation against a small ripple) keeps its
// small complement instead of cancelling to ln(0).
double ellipticK(double x) {
    const double a =
        1.38629436112 + x * (0.09666344259 + x * (0.03590092383 + x * (0.03742563713 + x * 0.01451196212)));
    const double b =
        0.5 + x * (0.12498593597 + x * (0.06880248576 + x * (0.03328355346 + x * 0.00441787012)));
    return a - b * std::log(x);
}

// Jacobian elliptic functions sn, cn, dn of u for complementary parameter
// mc, by the descending Landen (arithmetic-geometric mean) sequence.
void jacobi(double u, double mc, double &sn, double &cn, double &dn) {
    if (mc == 0.0) {
        sn = std::tanh(u);
        cn = dn = 1.0 / std::cosh(u);
        return;
    }
    // A modulus above 1 is brought below it by the reciprocal-modulus
    // transformation and undone at the end.
    const bool reciprocal = mc < 0.0;
    double scale = 1.0;
    if (reciprocal) {
        const double d = 1.0 - mc;
        mc = -mc / d;
        scale = std::sqrt(d);
        u *= scale;
    }
    constexpr int kStages = 13;
    double as[kStages + 1], bs[kStages + 1];
    double a = 1.0, c = 1.0, emc = mc;
    int last = 0;
    for (int i = 1; i <= kStages; ++i) {
        last = i;
        as[i] = a;
        bs[i] = emc = std::sqrt(emc);
        c = 0.5 * (a + emc);
        if (std::fabs(a - emc) <= 1e-9 * a) break;
        emc *= a;
        a = c;
    }
    u *= c;
    sn = std::sin(u);
    cn = std::cos(u);
    dn = 1.0;
    if (sn != 0.0) {
        // Back down the sequence: c carries a_n cot(phi_n) to level 0.
        a = cn / sn;
        c *= a;
        for (int i = last; i >= 1; --i) {
            const double b = as[i];
            a *= c;
            c *= dn;
            dn = (bs[i] + a) / (b + a);
            a = c / b;
        }
        a = 1.0 / std::sqrt(c * c + 1.0);
        sn = sn >= 0.0 ? a : -a;
        cn = c * sn;
    }
    if (reciprocal) {
        std::swap(cn, dn);
        sn /= scale;
    }
}

void store(double *list, int &count, Complex z) {
    if (count + 2 > kListLength) return;  // unreachable: the order is checked first
    if (std::fabs(z.imag()) <= 1e-9) {
        list[count++] = -z.real();
        list[count++] = 0.0;
    } else {
        list[count++] = -2.0 * z.real();
        list[count++] = std::norm(z);
    }
}

// Maps the prototype root of argument pair (u, d) to the z plane and stores
// it (a bandpass stores two).
void mapRoot(Design &dz, double u, double d, double *list, int &count) {
    double sn, cn, dn, snc, cnc, dnc;
    jacobi(u, dz.kc * dz.kc, sn, cn, dn);
    jacobi(d, dz.k * dz.k, snc, cnc, dnc);
    double q = 1.0 - snc * snc * dn * dn;
    if (q == 0.0) q = 1e-30;
    const Complex s = dz.v * Complex(snc * cnc * cn * dn, sn * dnc) / q;
    if (dz.alpha == 0.0) {
        Complex z = (1.0 + s) / (1.0 - s);
        if (dz.highpass) z = -z;
        store(list, count, z);
        return;
    }
    const Complex r = std::sqrt(s * s + dz.alpha * dz.alpha - 1.0);
    const Complex first = (dz.alpha + r) / (1.0 - s);
    store(list, count, first);
    const bool conjugate = std::fabs(first.imag()) > 1e-9;
    // The middle root of an odd order: a conjugate pair already holds both.
    if (!(u == 0.0 && conjugate)) store(list, count, (dz.alpha - r) / (1.0 - s));
}

}  // namespace

bool setell(double rate, double f1, double f2, double f3, double ripple, double atten, double *coeffs,
            int *nsections) {
    Design dz;
    double w1 = 2.0 * M_PI * f1 / rate;
    double w2 = 2.0 * M_PI * f2 / rate;
    const double w3 = 2.0 * M_PI * f3 / rate;
    const double edge = w1;  // the gain is set at the pass-band edge as given
    double w = 0.0;
    if (f3 > 0.0) {
        dz.alpha = std::cos((w2 + w1) / 2.0) / std::cos((w1 - w2) / 2.0);
        dz.v = std::fabs((dz.alpha - std::cos(w1)) / std::sin(w1));
        // A stop edge below the pass band is measured from the pass band's
        // lower edge: the angles stay angles.
        double delta = w3 - w2;
        if (delta < 0.0) delta = w1 - w3;
        w = std::fmin(std::fabs((dz.alpha - std::cos(w1 - delta)) / std::sin(w1 - delta)),
                      std::fabs((dz.alpha - std::cos(delta + w2)) / std::sin(delta + w2)));
    } else {
        if (!(f2 > f1)) {
            dz.highpass = true;
            w1 = M_PI - w1;
            w2 = M_PI - w2;
        }
        dz.v = std::tan(w1 / 2.0);
        w = std::tan(w2 / 2.0);
    }
    dz.k = dz.v / w;
    dz.kc = std::sqrt(1.0 - dz.k * dz.k);

    const double eps = std::sqrt(std::pow(10.0, ripple / 10.0) - 1.0);
    const double k1 = eps / std::sqrt(std::pow(10.0, atten / 10.0) - 1.0);

    const double kk = ellipticK(1.0 - dz.k * dz.k);
    const double kkc = ellipticK(dz.k * dz.k);
    const double kk1 = ellipticK(1.0 - k1 * k1);
    const double kk1c = ellipticK(k1 * k1);
    const double ratio = kk * kk1c / (kk1 * kkc);

    // The sections the order needs, known before any root: refuse what the
    // lists cannot hold (and any set of limits with no finite order) while
    // the design in force is still intact.
    int order = 0, sections = 0;
    if (std::isfinite(ratio) && ratio >= 0.0 && ratio < 2.0 * kEllMaxSections) {
        order = static_cast<int>(ratio) + 1;
        sections = f3 > 0.0 ? order + (order % 2) : (order + 1) / 2;
    }
    if (sections < 1 || sections > kEllMaxSections || !std::isfinite(eps) || !(eps > 0.0)) {
        die("ELL", "Filter design failed! Try relaxing specs.");
        return false;
    }

    const int n = order - 1;
    const double lead = std::log((std::sqrt(eps * eps + 1.0) + 1.0) / eps);
    for (int i = 0; i < (n + 2) / 2; ++i) {
        const double u = 2 * (i + 1) <= order ? kk * (order - 1 - 2 * i) / order : 0.0;
        mapRoot(dz, u, -kkc, dz.zeros, dz.zeroCount);
        mapRoot(dz, u, -kkc * lead / kk1c, dz.poles, dz.poleCount);
    }

    const int count = dz.zeroCount / 2;
    if (count < 1 || count > kEllMaxSections) {
        die("ELL", "Filter design failed! Try relaxing specs.");
        return false;
    }
    const Complex q = std::polar(1.0, -edge);
    Complex h = 1.0;
    for (int s = 0; s < count; ++s) {
        coeffs[4 * s] = dz.zeros[2 * s];
        coeffs[4 * s + 1] = dz.poles[2 * s];
        coeffs[4 * s + 2] = dz.zeros[2 * s + 1];
        coeffs[4 * s + 3] = dz.poles[2 * s + 1];
        h *= (1.0 + dz.zeros[2 * s] * q + dz.zeros[2 * s + 1] * q * q) /
             (1.0 + dz.poles[2 * s] * q + dz.poles[2 * s + 1] * q * q);
    }
    coeffs[4 * count] = 1.0 / std::abs(h);
    *nsections = count;
    return true;
}

double ellset(float *p, int n, double * /*pp*/) {
    auto arg = [&](int i) { return n > i ? static_cast<double>(p[i]) : 0.0; };
    double coeffs[kEllMaxSections * 4 + 1];
    int sections = 0;
    if (setell(Sonovar::SR, arg(0), arg(1), arg(2), arg(3), arg(4), coeffs, &sections)) {
        for (int i = 0; i <= 4 * sections; ++i) g_coeffs[i] = coeffs[i];
        g_nsections = sections;
    }
    return 0.0;
}

int get_nsections() { return g_nsections; }

void ellpset(float *sections, float *gain) {
    for (int s = 0; s < g_nsections; ++s) {
        float *a = sections + s * kEllSectionFloats;
        for (int i = 0; i < 4; ++i) a[i] = static_cast<float>(g_coeffs[4 * s + i]);
        for (int i = 4; i < kEllSectionFloats; ++i) a[i] = 0.0f;
    }
    *gain = static_cast<float>(g_coeffs[4 * g_nsections]);
}
