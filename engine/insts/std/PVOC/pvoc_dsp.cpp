#include "pvoc_dsp.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592654;

// Bit-reversal permutation of N2 complex points.
void bitReverse(float *x, int N2) {
    for (int i = 0, j = 0; i < N2; ++i) {
        if (j > i) {
            const float re = x[2 * j], im = x[2 * j + 1];
            x[2 * j] = x[2 * i];
            x[2 * j + 1] = x[2 * i + 1];
            x[2 * i] = re;
            x[2 * i + 1] = im;
        }
        int bit = N2 >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

}  // namespace

void cfft(float *x, int N2, int forward) {
    bitReverse(x, N2);
    for (int span = 1; span < N2; span <<= 1) {
        // Twiddles by recurrence: w(m+1) = w(m) + w(m) x (cos delta - 1 + j sin delta),
        // with cos delta - 1 = -2 sin^2(delta / 2), which keeps its precision.
        const double delta = (forward ? 1.0 : -1.0) * TWOPI / (2.0 * span);
        const double s = std::sin(0.5 * delta);
        const double wpr = -2.0 * s * s, wpi = std::sin(delta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < span; ++m) {
            for (int i = m; i < N2; i += 2 * span) {
                const int j = i + span;
                const float tr = static_cast<float>(wr * x[2 * j] - wi * x[2 * j + 1]);
                const float ti = static_cast<float>(wr * x[2 * j + 1] + wi * x[2 * j]);
                x[2 * j] = x[2 * i] - tr;
                x[2 * j + 1] = x[2 * i + 1] - ti;
                x[2 * i] += tr;
                x[2 * i + 1] += ti;
            }
            const double t = wr;
            wr += t * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
    const float scale = forward ? 1.0f / (2.0f * N2) : 2.0f;
    for (int i = 0; i < 2 * N2; ++i) x[i] *= scale;
}

// The N-point real transform rides on an N2-point complex one over
// z[n] = x[2n] + j x[2n+1]: with Z its (scaled) transform, the even and odd
// halves are E = (Z[k] + conj Z[N2-k]) / 2 and O = (Z[k] - conj Z[N2-k]) / 2j,
// and X[k] = E + w^k O with w = e^(+j pi / N2).
void rfft(float *x, int N2, int forward) {
    const double theta = (forward ? 1.0 : -1.0) * kPi / N2;
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s, wpi = std::sin(theta);
    if (forward) {
        cfft(x, N2, 1);
        const float re0 = x[0], im0 = x[1];
        x[0] = re0 + im0;  // bin 0
        x[1] = re0 - im0;  // bin N2, real
    } else {
        const float x0 = x[0], xn = x[1];
        x[0] = 0.5f * (x0 + xn);
        x[1] = 0.5f * (x0 - xn);
    }
    double wr = 1.0 + wpr, wi = wpi;
    for (int k = 1; k <= N2 / 2; ++k) {
        const int k2 = N2 - k;
        const double ar = x[2 * k], ai = x[2 * k + 1];
        const double br = x[2 * k2], bi = x[2 * k2 + 1];
        // h1 = (A + conj B) / 2, h2 = (A - conj B) / 2.
        const double h1r = 0.5 * (ar + br), h1i = 0.5 * (ai - bi);
        const double h2r = 0.5 * (ar - br), h2i = 0.5 * (ai + bi);
        if (forward) {
            // X[k] = h1 + w^k h2 / j = h1 - j w^k h2.
            const double tr = wr * h2r - wi * h2i, ti = wr * h2i + wi * h2r;  // w^k h2
            x[2 * k] = static_cast<float>(h1r + ti);
            x[2 * k + 1] = static_cast<float>(h1i - tr);
            // X[N2-k] = conj(h1) - j w^(N2-k) conj(h2) = conj(h1) + j conj(w^k h2)... written out:
            x[2 * k2] = static_cast<float>(h1r - ti);
            x[2 * k2 + 1] = static_cast<float>(-h1i - tr);
        } else {
            // Here A = X[k], B = X[N2-k]: E = h1, O = h2 / w^k, Z = E + j O.
            // With w given as its conjugate (theta negated), h2 / w^k = w h2.
            const double or_ = wr * h2r - wi * h2i, oi = wr * h2i + wi * h2r;
            // Z[k] = E + j O; Z[N2-k] = conj(E) + j conj(O).
            x[2 * k] = static_cast<float>(h1r - oi);
            x[2 * k + 1] = static_cast<float>(h1i + or_);
            x[2 * k2] = static_cast<float>(h1r + oi);
            x[2 * k2 + 1] = static_cast<float>(-h1i + or_);
        }
        const double t = wr;
        wr += t * wpr - wi * wpi;
        wi += wi * wpr + t * wpi;
    }
    if (!forward) cfft(x, N2, 0);
}

namespace {

// t reduced into 0 .. N-1.
int wrapTime(int t, int N) {
    while (t < 0) t += N;
    return t % N;
}

}  // namespace

void fold(const float *input, const float *window, int Nw, float *out, int N, int t) {
    for (int i = 0; i < N; ++i) out[i] = 0.0f;
    t = wrapTime(t, N);
    const int mask = N - 1;
    for (int k = 0; k < Nw; ++k) out[(t + k) & mask] += input[k] * window[k];
}

void overlapadd(const float *frame, int N, const float *window, float *out, int Nw, int t) {
    t = wrapTime(t, N);
    const int mask = N - 1;
    for (int k = 0; k < Nw; ++k) out[k] += frame[(t + k) & mask] * window[k];
}

void makewindows(float *plain, float *analysis, float *synthesis, int Nw, int N, int I) {
    const float pi = 3.141592654f;
    for (int i = 0; i < Nw; ++i) {
        const float w = Nw > 1 ? 0.54f - 0.46f * std::cos(i * TWOPI / (Nw - 1)) : 1.0f;
        plain[i] = analysis[i] = synthesis[i] = w;
    }
    if (Nw > N) {
        // Sinc factors so that a window longer than the transform still
        // folds to a flat sum.
        for (int i = 0; i < Nw; ++i) {
            const float x = i - (Nw - 1) / 2.0f;
            if (x == 0.0f) continue;
            analysis[i] *= std::sin(pi * x / N) * N / (pi * x);
            if (I != 0) synthesis[i] *= std::sin(pi * x / I) * I / (pi * x);
        }
    }
    float sum = 0.0f;
    for (int i = 0; i < Nw; ++i) sum += analysis[i];
    for (int i = 0; i < Nw; ++i) {
        analysis[i] *= 2.0f / sum;
        synthesis[i] *= Nw > N ? sum / 2.0f : 2.0f / sum;
    }
    if (Nw <= N && I != 0) {
        float squares = 0.0f;
        for (int i = 0; i < Nw; i += I) squares += analysis[i] * synthesis[i];
        for (int i = 0; i < Nw; ++i) synthesis[i] /= squares;
    }
}

float lpa(const float *x, int n, float *coef, int M) {
    std::vector<double> r(M + 2 > 2 ? M + 2 : 2);
    return lpa(x, n, coef, M, r.data());
}

float lpa(const float *x, int n, float *coef, int M, double *r) {
    for (int j = 0; j < M + 2; ++j) {
        double s = 0.0;
        for (int i = 0; i + j < n; ++i) s += static_cast<double>(x[i]) * x[i + j];
        r[j] = s;
    }
    coef[0] = 1.0f;
    if (M < 1) return static_cast<float>(r[0]);
    coef[1] = r[0] != 0.0 ? static_cast<float>(-r[1] / r[0]) : 0.0f;
    double e = r[0] + r[1] * coef[1];
    for (int i = 2; i <= M; ++i) {
        double s = 0.0;
        for (int j = 0; j < i; ++j) s += r[i - j] * coef[j];
        const double k = e != 0.0 ? -s / e : 0.0;
        for (int j = 1; j <= i / 2; ++j) {
            const double a = coef[j], b = coef[i - j];
            coef[j] = static_cast<float>(a + k * b);
            // The middle coefficient of an even order is its own partner:
            // it is updated once.
            if (i - j != j) coef[i - j] = static_cast<float>(b + k * a);
        }
        coef[i] = static_cast<float>(k);
        e += s * k;
    }
    return static_cast<float>(e);
}

float lpamp(float omega, float energy, const float *coef, int M) {
    if (energy == 0.0f) return 0.0f;
    double re = 1.0, im = 0.0;
    for (int k = 1; k <= M; ++k) {
        re += coef[k] * std::cos(k * omega);
        im += coef[k] * std::sin(k * omega);
    }
    const double d = re * re + im * im;
    if (d == 0.0) return 0.0f;
    return static_cast<float>(std::sqrt(energy / d));
}
