/*
 * Computes real-input, power-of-two FFTs. FFTReal's constructor builds a bit-reversal table,
 * cosine tables for the passes of eight points and up, and one work buffer. do_fft writes real
 * parts to f[0..n/2], with f[n/2] as the Nyquist bin, and imaginary parts to f[n/2+k]. do_ifft
 * reverses this without dividing by n. Offt owns a user buffer _buf. r2c turns its samples into an
 * interleaved (re, im) spectrum scaled by 1/n, with DC at 0 and Nyquist at 1. c2r restores the
 * samples in place.
 */
#include "objlib_fft.h"

#include <cmath>
#include <utility>

#include "BufferTally.h"
#include "message.h"

bool FFTReal::isValidLength(long length) {
    // length & (length − 1) clears the lowest set bit, so it is zero only for powers of two: 12 &
    // 11 is 8, refused, while 16 & 15 is 0.
    return length >= 2 && (length & (length - 1)) == 0 && length <= (1L << 30);
}

FFTReal::FFTReal(long length)
    : _length(length),
      _nbrBits(0),
      _bitRev(nullptr),
      _cosTable(nullptr),
      _sqrt2_2(0.70710677f),
      _buffer(nullptr) {
    // An invalid length leaves every table null and builds nothing else.
    if (!isValidLength(length)) {
        rterror("FFTReal", "length %ld is not a power of two of at least 2", length);
        return;
    }
    while ((1L << _nbrBits) < length) ++_nbrBits;

    // Reversed-order increment: flip bits from the top down until a 0 turns
    // into a 1.
    _bitRev = tallyNewRaw<int>(length);
    _bitRev[0] = 0;
    // For length 8 this yields 0, 4, 2, 6, 1, 5, 3, 7. Going from 6 to 1 clears bits 4 and 2, then
    // sets bit 1.
    for (long i = 1; i < length; ++i) {
        long bit = length >> 1;
        long idx = _bitRev[i - 1];
        while (idx & bit) {
            idx ^= bit;
            bit >>= 1;
        }
        _bitRev[i] = static_cast<int>(idx | bit);
    }

    // Pass l (3 ≤ l < bits) holds 2^(l−1) cosines cos(iπ/2^l) at offset 2^(l−1) − 4, so the total
    // is 2^(bits−1) − 4. With 32 points, pass 3 uses entries 0..3 and pass 4 uses entries 4..11.
    // Lengths up to 8 need none, because their passes are written out.
    if (_nbrBits > 3) {
        _cosTable = tallyNewRaw<float>((1L << (_nbrBits - 1)) - 4);
        for (int l = 3; l < _nbrBits; ++l) {
            const long count = 1L << (l - 1);
            float *pass = _cosTable + (count - 4);
            const double step = 3.141592653589793 / static_cast<double>(1L << l);
            for (long i = 0; i < count; ++i)
                pass[i] = static_cast<float>(std::cos(step * static_cast<double>(i)));
        }
    }
    // Lengths 2 and 4 are done straight into the output, so only longer ones need the work buffer.
    if (_nbrBits > 2) _buffer = tallyNewRaw<float>(length);
}

FFTReal::~FFTReal() {
    delete[] _bitRev;
    delete[] _cosTable;
    delete[] _buffer;
}

// Decimation in time: after the bit-reversed 4- and 8-point passes, each
// pass merges pairs of half-size spectra (even samples, odd samples) held in
// the layout above into one spectrum of twice the size.
void FFTReal::do_fft(float *f, const float *x) const {
    // When not valid, f is left untouched.
    if (!valid()) return;
    const long n = _length;
    const int *br = _bitRev;

    if (_nbrBits == 1) {
        f[0] = x[0] + x[1];
        f[1] = x[0] - x[1];
        return;
    }
    // f[0] is DC and f[2] is Nyquist; f[1] and f[3] are the real and imaginary parts of bin 1.
    if (_nbrBits == 2) {
        const float s0 = x[0] + x[2], s1 = x[1] + x[3];
        f[0] = s0 + s1;
        f[1] = x[0] - x[2];
        f[2] = s0 - s1;
        f[3] = x[1] - x[3];
        return;
    }

    // There are bits - 1 writes in all; start on the buffer that makes the
    // last one land in f.
    float *df = (_nbrBits & 1) ? _buffer : f;
    float *sf = (df == f) ? _buffer : f;

    // Reading x through the reversal table puts each 4-point group's inputs in decimated order.
    for (long i = 0; i < n; i += 4) {
        const float a = x[br[i]], b = x[br[i + 1]];
        const float c = x[br[i + 2]], d = x[br[i + 3]];
        const float s0 = a + b, s1 = c + d;
        df[i] = s0 + s1;
        df[i + 1] = a - b;
        df[i + 2] = s0 - s1;
        df[i + 3] = c - d;
    }

    // Merges two 4-point spectra; the twiddles at π/4 use √2/2.
    for (long i = 0; i < n; i += 8) {
        const float *s = df + i;
        float *d = sf + i;
        const float v1 = (s[5] - s[7]) * _sqrt2_2;
        const float v2 = (s[5] + s[7]) * _sqrt2_2;
        d[0] = s[0] + s[4];
        d[4] = s[0] - s[4];
        d[2] = s[2];
        d[6] = s[6];
        d[1] = s[1] + v1;
        d[3] = s[1] - v1;
        d[5] = s[3] + v2;
        d[7] = v2 - s[3];
    }

    float *src = sf, *dst = df;
    for (int p = 3; p < _nbrBits; ++p) {
        // m is the size of each half spectrum, h its Nyquist index. Bins 0 and h need no twiddle
        // multiply.
        const long m = 1L << p, h = m >> 1;
        const float *cosp = _cosTable + (h - 4);
        for (long i = 0; i < n; i += 2 * m) {
            const float *e = src + i, *o = e + m;
            float *xr = dst + i, *xi = xr + m;
            xr[0] = e[0] + o[0];
            xi[0] = e[0] - o[0];
            xr[h] = e[h];
            xi[h] = o[h];
            for (long j = 1; j < h; ++j) {
                // cosp[h − j] is cos(π/2 − jπ/m), which is the sine of the twiddle angle, so one
                // table serves both.
                const float c = cosp[j], s = cosp[h - j];
                const float v1 = o[j] * c - o[h + j] * s;
                const float v2 = o[j] * s + o[h + j] * c;
                xr[j] = e[j] + v1;
                xr[m - j] = e[j] - v1;
                xi[j] = e[h + j] + v2;
                xi[m - j] = v2 - e[h + j];
            }
        }
        std::swap(src, dst);
    }
}

// Each inverse stage undoes one merge without halving, so the result comes
// out N times too large, as the callers expect.
void FFTReal::do_ifft(const float *f, float *x) const {
    if (!valid()) return;
    const long n = _length;
    const int *br = _bitRev;

    if (_nbrBits == 1) {
        x[0] = f[0] + f[1];
        x[1] = f[0] - f[1];
        return;
    }
    // f[1] stands for bin 1 and its mirror bin 3, hence the doubling. Input (1, 0, 0, 0) gives f =
    // (1, 1, 1, 0) and then x = (4, 0, 0, 0), which is n times the input.
    if (_nbrBits == 2) {
        const float e0 = f[0] + f[2], o0 = f[0] - f[2];
        const float e1 = f[1] * 2.0f, o1 = f[3] * 2.0f;
        x[0] = e0 + e1;
        x[2] = e0 - e1;
        x[1] = o0 + o1;
        x[3] = o0 - o1;
        return;
    }

    // bits - 2 intermediate writes alternate between x and the buffer; the
    // last must be the buffer because the final pass scatters into x.
    float *const first = (_nbrBits & 1) ? _buffer : x;
    float *const second = (first == x) ? _buffer : x;
    const float *src = f;
    float *dst = first;

    // Undoes the merges from the largest down to size 8, in the reverse order of do_fft. Bin h is
    // doubled for the same mirror reason as in the 4-point case.
    for (int p = _nbrBits - 1; p >= 3; --p) {
        const long m = 1L << p, h = m >> 1;
        const float *cosp = _cosTable + (h - 4);
        for (long i = 0; i < n; i += 2 * m) {
            const float *xr = src + i, *xi = xr + m;
            float *e = dst + i, *o = e + m;
            e[0] = xr[0] + xi[0];
            o[0] = xr[0] - xi[0];
            e[h] = xr[h] * 2.0f;
            o[h] = xi[h] * 2.0f;
            for (long j = 1; j < h; ++j) {
                const float c = cosp[j], s = cosp[h - j];
                const float ar = xr[j], br2 = xr[m - j];
                const float ai = xi[j], bi = xi[m - j];
                e[j] = ar + br2;
                e[h + j] = ai - bi;
                const float v1 = ar - br2, v2 = ai + bi;
                o[j] = v1 * c + v2 * s;
                o[h + j] = v2 * c - v1 * s;
            }
        }
        src = dst;
        dst = (dst == first) ? second : first;
    }

    // Inverse of the 8-point pass, writing into the buffer that the 4-point pass reads from.
    for (long i = 0; i < n; i += 8) {
        const float *s = src + i;
        float *d = dst + i;
        const float v1 = s[1] - s[3], v2 = s[5] + s[7];
        d[0] = s[0] + s[4];
        d[4] = s[0] - s[4];
        d[2] = s[2] * 2.0f;
        d[6] = s[6] * 2.0f;
        d[1] = s[1] + s[3];
        d[3] = s[5] - s[7];
        d[5] = (v1 + v2) * _sqrt2_2;
        d[7] = (v2 - v1) * _sqrt2_2;
    }
    src = dst;

    // Scatters through the same reversal table that do_fft gathered with, so the samples land back
    // in natural order.
    for (long i = 0; i < n; i += 4) {
        const float *b = src + i;
        const float e0 = b[0] + b[2], o0 = b[0] - b[2];
        const float e1 = b[1] * 2.0f, o1 = b[3] * 2.0f;
        x[br[i]] = e0 + e1;
        x[br[i + 1]] = e0 - e1;
        x[br[i + 2]] = o0 + o1;
        x[br[i + 3]] = o0 - o1;
    }
}

// flags is ignored. _buf exists for any positive length, even an invalid one, but _scratch and
// _fft exist only for valid lengths.
Offt::Offt(int length, unsigned int /*flags*/)
    : _len(length), _buf(nullptr), _scratch(nullptr), _fft(nullptr) {
    if (length > 0) {
        _buf = tallyNew<float>(length);
    }
    if (!FFTReal::isValidLength(length)) {
        rterror("Offt", "FFT length %d is not a power of two of at least 2", length);
        return;
    }
    _scratch = tallyNew<float>(length);
    _fft = new FFTReal(length);
}

Offt::~Offt() {
    delete[] _buf;
    delete[] _scratch;
    delete _fft;
}

// do_fft reads _buf and writes _scratch; the result is then packed back into _buf. For length 8
// the layout is [F0, F4, Re1, Im1, Re2, Im2, Re3, Im3]. DC and Nyquist share the first pair
// because both are purely real.
void Offt::r2c() {
    if (!valid()) return;
    _fft->do_fft(_scratch, _buf);
    const int half = _len / 2;
    const float scale = static_cast<float>(1.0 / _len);
    _buf[0] = _scratch[0] * scale;
    _buf[1] = _scratch[half] * scale;
    for (int k = 1; k < half; ++k) {
        _buf[2 * k] = _scratch[k] * scale;
        _buf[2 * k + 1] = _scratch[half + k] * scale;
    }
}

// Unpacks into FFTReal's layout and inverts straight into _buf. r2c divided by n and do_ifft
// multiplies by n, so a round trip gives back the original samples.
void Offt::c2r() {
    if (!valid()) return;
    const int half = _len / 2;
    _scratch[0] = _buf[0];
    _scratch[half] = _buf[1];
    for (int k = 1; k < half; ++k) {
        _scratch[k] = _buf[2 * k];
        _scratch[half + k] = _buf[2 * k + 1];
    }
    _fft->do_ifft(_scratch, _buf);
}
