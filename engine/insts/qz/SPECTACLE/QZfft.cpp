#include "QZfft.h"

#include <cmath>
#include <utility>

void QZcfft(float *x, int nc, int forward) {
    const int n = 2 * nc;
    if (nc < 1) return;
    // Bit-reversed order of the complex values.
    for (int i = 0, j = 0; i < nc; ++i) {
        if (i < j) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
        int bit = nc >> 1;
        for (; bit > 0 && (j & bit); bit >>= 1) j ^= bit;
        j |= bit;
    }
    // Butterflies over spans of mmax floats; the twiddle factor advances by
    // a recurrence kept in double precision so that long transforms stay
    // accurate.
    for (int mmax = 2; n > mmax; mmax *= 2) {
        const int istep = 2 * mmax;
        const float theta = static_cast<float>((forward ? 2.0 : -2.0) * M_PI / mmax);
        const double half = std::sin(0.5 * static_cast<double>(theta));
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(static_cast<double>(theta));
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < mmax; m += 2) {
            for (int i = m; i < n; i += istep) {
                const int j = i + mmax;
                const float tr = static_cast<float>(wr * x[j] - wi * x[j + 1]);
                const float ti = static_cast<float>(wr * x[j + 1] + wi * x[j]);
                x[j] = x[i] - tr;
                x[j + 1] = x[i + 1] - ti;
                x[i] += tr;
                x[i + 1] += ti;
            }
            const double w = wr;
            wr = w * wpr - wi * wpi + wr;
            wi = wi * wpr + w * wpi + wi;
        }
    }
    const float scale = forward ? 1.0f / static_cast<float>(n) : 2.0f;
    for (int i = 0; i < n; ++i) x[i] *= scale;
}

void QZrfft(float *x, int nc, int forward) {
    if (nc < 1) return;  // one sample is its own spectrum
    const float c1 = 0.5f, c2 = forward ? -0.5f : 0.5f;
    const float theta = static_cast<float>((forward ? M_PI : -M_PI) / nc);
    const double half = std::sin(0.5 * static_cast<double>(theta));
    const double wpr = -2.0 * half * half;
    const double wpi = std::sin(static_cast<double>(theta));
    if (forward) QZcfft(x, nc, 1);
    // Bins k and nc - k of the packed half-length transform separate into
    // the even and odd halves of the real one; the middle bin (k = nc / 2)
    // is its own partner and stays as it is.
    double wr = 1.0 + wpr, wi = wpi;
    for (int k = 1; 2 * k < nc; ++k) {
        const int i1 = 2 * k, i2 = i1 + 1, i3 = 2 * (nc - k), i4 = i3 + 1;
        const double h1r = c1 * (x[i1] + x[i3]);
        const double h1i = c1 * (x[i2] - x[i4]);
        const double h2r = -c2 * (x[i2] + x[i4]);
        const double h2i = c2 * (x[i1] - x[i3]);
        x[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        x[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        x[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        x[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        const double w = wr;
        wr = w * wpr - wi * wpi + wr;
        wi = wi * wpr + w * wpi + wi;
    }
    const float h1r = x[0];
    if (forward) {
        x[0] = h1r + x[1];
        x[1] = h1r - x[1];
    } else {
        x[0] = c1 * (h1r + x[1]);
        x[1] = c1 * (h1r - x[1]);
        QZcfft(x, nc, 0);
    }
}
