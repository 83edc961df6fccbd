#include "PMInstrument.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Ooscil.h"
#include "Toolkit.h"
#include "ftable.h"

PMInstrument::PMInstrument() = default;
PMInstrument::~PMInstrument() = default;

int PMInstrument::initFrame(const double p[], int n) {
    _nargs = n;
    _adviceLog.instrument = name();
    Toolkit::setSampleRate(SR);
    if (rtsetoutput(static_cast<float>(p[0]), static_cast<float>(p[1]), this) == -1) return -1;
    _envTable = floc(1);
    // A zero duration would give the reader an infinite frequency; such a
    // note has no frames to shape anyway.
    if (_envTable && p[1] > 0)
        _envReader.reset(new Oenvelope(SR, static_cast<float>(1.0 / p[1]), _envTable, fsize(1)));
    return 0;
}

double PMInstrument::frameEnvelope(const double p[], int envIndex) const {
    if (_envReader) return _envReader->next(static_cast<int>(_currentFrame));
    if (_nargs > envIndex) return p[envIndex];
    return 1.0;
}

// Each sample is (float)(amplitude * y) in double precision, then scaled by
// the pan in single precision, as emit(float) computes it; the packed
// conversions and products round exactly as the scalar ones do.
void PMInstrument::emit(const double *y, int count) {
    float *out = _outputCursor;
    const double amp = _amp;
    const int chans = _outputChannels;
    int i = 0;
    if (chans == 2) {
        const float left = _pan;
        const float right = 1.0f - _pan;
#if defined(__SSE2__)
        const __m128d a = _mm_set1_pd(amp);
        const __m128 lr = _mm_setr_ps(left, right, left, right);
        for (; i + 4 <= count; i += 4) {
            const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(a, _mm_loadu_pd(y + i)));
            const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(a, _mm_loadu_pd(y + i + 2)));
            const __m128 x = _mm_movelh_ps(lo, hi);
            _mm_storeu_ps(out, _mm_mul_ps(lr, _mm_unpacklo_ps(x, x)));
            _mm_storeu_ps(out + 4, _mm_mul_ps(lr, _mm_unpackhi_ps(x, x)));
            out += 8;
        }
#endif
        for (; i < count; ++i) {
            const float x = static_cast<float>(amp * y[i]);
            out[0] = left * x;
            out[1] = right * x;
            out += 2;
        }
    } else if (chans == 1) {
#if defined(__SSE2__)
        const __m128d a = _mm_set1_pd(amp);
        for (; i + 4 <= count; i += 4) {
            const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(a, _mm_loadu_pd(y + i)));
            const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(a, _mm_loadu_pd(y + i + 2)));
            _mm_storeu_ps(out + i, _mm_movelh_ps(lo, hi));
        }
#endif
        for (; i < count; ++i) out[i] = static_cast<float>(amp * y[i]);
        out += count;
    } else if (chans > 2) {
        for (; i < count; ++i) {
            out[0] = static_cast<float>(amp * y[i]);
            for (int c = 1; c < chans; ++c) out[c] = 0.0f;  // further channels stay silent
            out += chans;
        }
    }
    _outputCursor = out;
    increment(count);
}
