/*
 * Writes a note's rendered frames into its output at _outputCursor. The block emit calls place a
 * mono signal, or double-precision model samples, into interleaved frames panned across the first
 * two channels, then advance the cursor and call increment with the frame count. declare keeps the
 * p-field table and builds the bitmask of fields re-read at control updates. Channels past the
 * second take _frame's held values in emit and emitMono, but zeros in emitScaled. With SSE2 the
 * stereo and mono paths do four frames per step and finish the rest one at a time.
 */
#include "BlockInstrument.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

BlockInstrument::BlockInstrument() = default;
BlockInstrument::~BlockInstrument() = default;

void BlockInstrument::declare(const PFieldDecl *fields, int count) {
    _declared = fields;
    _declaredCount = count;
    _changing = 0;
    // Field i sets bit i mod 32, so fields 0 and 32 share a bit; kChanges on fields 1 and 3 gives
    // 0b1010, which is 10.
    for (int i = 0; i < count; ++i)
        if (fields[i].read == PRead::kChanges) _changing |= 1u << (i % 32);
}

// The packed products round exactly as the scalar ones of emit(float, float).
void BlockInstrument::emit(const float *x, int count, float pan) {
    const int chans = _outputChannels;
    if (chans == 1) {
        emitMono(x, count);
        return;
    }
    float *out = _outputCursor;
    // Channel 0 gets x times pan and channel 1 gets x times (1 - pan): a pan of 0.25 gives 0.25x
    // and 0.75x.
    const float left = pan;
    const float right = 1.0f - pan;
    int i = 0;
    if (chans == 2) {
#if defined(__SSE2__)
        const __m128 lr = _mm_setr_ps(left, right, left, right);
        for (; i + 4 <= count; i += 4) {
            const __m128 v = _mm_loadu_ps(x + i);
            // unpacklo turns samples 0 and 1 into x0 x0 x1 x1, so one multiply by left right left
            // right gives two interleaved stereo frames; unpackhi does the same for samples 2 and
            // 3.
            _mm_storeu_ps(out, _mm_mul_ps(lr, _mm_unpacklo_ps(v, v)));
            _mm_storeu_ps(out + 4, _mm_mul_ps(lr, _mm_unpackhi_ps(v, v)));
            out += 8;
        }
#endif
        // Finishes the count mod 4 frames the packed loop leaves, or every frame without SSE2: a
        // count of 10 leaves 2 here.
        for (; i < count; ++i) {
            out[0] = x[i] * left;
            out[1] = x[i] * right;
            out += 2;
        }
    } else if (chans > 2) {
        for (; i < count; ++i) {
            out[0] = x[i] * left;
            out[1] = x[i] * right;
            // These channels repeat whatever frameBuffer() last held there.
            for (int c = 2; c < chans; ++c) out[c] = _frame[c];
            out += chans;
        }
    }
    _outputCursor = out;
    increment(count);
}

void BlockInstrument::emitFrames(const float *frames, int count) {
    // Floats to copy are frames times channels, computed in size_t so the product cannot overflow
    // int.
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(_outputChannels);
    std::memcpy(_outputCursor, frames, n * sizeof(float));
    _outputCursor += n;
    increment(count);
}

void BlockInstrument::emitMono(const float *x, int count) {
    const int chans = _outputChannels;
    float *out = _outputCursor;
    if (chans == 1) {
        std::memcpy(out, x, static_cast<size_t>(count) * sizeof(float));
        out += count;
    } else {
        for (int i = 0; i < count; ++i) {
            out[0] = x[i];
            for (int c = 1; c < chans; ++c) out[c] = _frame[c];
            out += chans;
        }
    }
    _outputCursor = out;
    increment(count);
}

// Each sample is (float)(amplitude * y) in double precision, then scaled by
// the pan in single precision; the packed conversions and products round
// exactly as the scalar ones do.
void BlockInstrument::emitScaled(const double *y, int count) {
    float *out = _outputCursor;
    // _amp widens to double here, so every product below is taken in double precision before
    // narrowing.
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
            // Each cvtpd_ps narrows two products to floats; movelh joins the two pairs into four
            // samples in order.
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
            // Indexed by i because out moves only after the loop, by count.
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
