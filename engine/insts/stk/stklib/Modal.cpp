/*
 * Keeps each mode twice. A BiQuad holds its design, and bank_ holds a copy of its coefficients
 * plus the running state that the ticks read. Every setter changes the BiQuad and then calls
 * syncMode, so the bank stays in step. strike and noteOff rebuild the resonances from ratios_ and
 * radii_. The block tick either runs the four-mode fast path or calls the two-argument tick per
 * sample.
 */
#include "Modal.h"

#include <cmath>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BufferTally.h"
#include "Toolkit.h"

Modal::Modal(int modes) : modeCount_(modes) {
    if (modes <= 0) {
        char text[128];
        std::snprintf(text, sizeof text, "Modal: Invalid number of modes (%d) argument to constructor!",
                      modes);
        handleError(text, ToolkitError::FUNCTION_ARGUMENT);
    }
    modes_.reset(new BiQuad[modes]);
    BufferTally::count(static_cast<double>(modes) * sizeof(BiQuad));
    // Filled by the first setRatioAndRadius of each mode; zero until then so
    // that an early strike tunes to 0 Hz instead of reading garbage.
    ratios_.reset(tallyNew<double>(modes));
    radii_.reset(tallyNew<double>(modes));
    // Ten arrays of n doubles lie end to end in one block, in the order of the assignments below.
    const int n = modes > 0 ? modes : 0;
    bankStorage_.reset(tallyNew<double>(10 * static_cast<std::size_t>(n) + 1));
    double *p = bankStorage_.get();
    bank_.b0 = p;
    bank_.b1 = p += n;
    bank_.b2 = p += n;
    bank_.a1 = p += n;
    bank_.a2 = p += n;
    bank_.gain = p += n;
    bank_.x1 = p += n;
    bank_.x2 = p += n;
    bank_.y1 = p += n;
    bank_.y2 = p += n;
    for (int i = 0; i < modes; ++i) {
        // Each mode gets zeros at +1 and -1 before syncMode copies its coefficients into the bank.
        modes_[i].setEqualGainZeroes();
        modes_[i].clear();
        syncMode(i);
    }
    stick_.clear();
}

void Modal::syncMode(int index) {
    double b[3], a[3];
    // a[0] is not copied: the bank's arithmetic has no a0 term, as in a filter normalized to a[0]
    // = 1.
    modes_[index].getCoefficients(b, a);
    bank_.b0[index] = b[0];
    bank_.b1[index] = b[1];
    bank_.b2[index] = b[2];
    bank_.a1[index] = a[1];
    bank_.a2[index] = a[2];
    bank_.gain[index] = modes_[index].getGain();
}

double Modal::modeFrequency(int index) const {
    const double ratio = ratios_[index];
    // Ratio 3.99 at base 440 gives 1755.6 Hz; ratio -2443 gives 2443 Hz whatever the base.
    return ratio < 0.0 ? -ratio : ratio * baseFrequency_;
}

void Modal::setFrequency(double frequency) {
    // A frequency that is not finite would never end the halving in
    // setRatioAndRadius and would leave NaN in the resonators for good.
    bool usable = std::isfinite(frequency);
    // Each mode's product is checked too, since a large finite frequency times a ratio can
    // overflow to infinity.
    for (int i = 0; usable && i < modeCount_; ++i) usable = std::isfinite(ratios_[i] * frequency);
    if (!usable) {
        Toolkit::advise("Modal", "setFrequency parameter is not a finite number!");
        return;
    }
    baseFrequency_ = frequency;
    // Reapplies the stored ratios and radii, which also applies the Nyquist halving to each mode.
    for (int i = 0; i < modeCount_; ++i) setRatioAndRadius(i, ratios_[i], radii_[i]);
}

void Modal::setRatioAndRadius(int index, double ratio, double radius) {
    if (index < 0) {
        Toolkit::advise("Modal", "setRatioAndRadius modeIndex parameter is less than zero!");
        return;
    }
    if (index >= modeCount_) {
        Toolkit::advise("Modal",
                        "setRatioAndRadius modeIndex parameter is greater than the number of operators!");
        return;
    }
    if (!std::isfinite(ratio) || !std::isfinite(radius) || !std::isfinite(ratio * baseFrequency_)) {
        Toolkit::advise("Modal", "setRatioAndRadius parameter is not a finite number!");
        return;
    }

    // A mode above the Nyquist frequency is kept for later tunings at the
    // first octave down that fits; this tuning still uses the given ratio.
    const double nyquist = 0.5 * Toolkit::sampleRate();
    double stored = ratio;
    // At 44100 Hz (Nyquist 22050), ratio 14.37 at base 2000 is 28740 Hz, so the stored ratio
    // halves once to 7.185 (14370 Hz). A negative ratio gives a negative product and is never
    // halved.
    if (!(nyquist > ratio * baseFrequency_)) {
        while (stored * baseFrequency_ > nyquist) stored *= 0.5;
    }
    ratios_[index] = stored;
    radii_[index] = radius;

    const double frequency = ratio < 0.0 ? -ratio : ratio * baseFrequency_;
    // normalize is false, so the zeros set in the constructor stay.
    modes_[index].setResonance(frequency, radius, false);
    syncMode(index);
}

void Modal::setModeGain(int index, double gain) {
    if (index < 0) {
        Toolkit::advise("Modal", "setModeGain modeIndex parameter is less than zero!");
        return;
    }
    if (index >= modeCount_) {
        Toolkit::advise("Modal", "setModeGain modeIndex parameter is greater than the number of operators!");
        return;
    }
    modes_[index].setGain(gain);
    syncMode(index);
}

void Modal::strike(double amplitude) {
    double a = amplitude;
    if (a < 0.0) {
        Toolkit::advise("Modal", "strike amplitude is less than zero!");
        a = 0.0;
    } else if (a > 1.0) {
        Toolkit::advise("Modal", "strike amplitude is greater than 1.0!");
        a = 1.0;
    } else if (std::isnan(a)) {
        // NaN in the stick filter would never leave it: strike silently instead.
        Toolkit::advise("Modal", "strike amplitude is not a number!");
        a = 0.0;
    }
    // Amplitude 0.8 gives pole 0.2 and a stick b0 of 0.8.
    stick_.setPole(1.0 - a);
    // Rebuilds every mode from radii_, undoing the shortened radius that noteOff left in the
    // filters.
    for (int i = 0; i < modeCount_; ++i) {
        modes_[i].setResonance(modeFrequency(i), radii_[i], false);
        syncMode(i);
    }
}

void Modal::noteOn(double frequency, double amplitude) {
    // Strike comes first, so its resonances use the old base. setFrequency then retunes them,
    // unless it refuses the frequency.
    strike(amplitude);
    setFrequency(frequency);
}

void Modal::noteOff(double amplitude) {
    for (int i = 0; i < modeCount_; ++i) {
        // The shortened radius reaches only the filters and the bank, not radii_. Amplitude 1
        // turns radius 0.9996 into 0.969612 until the next strike or tuning.
        modes_[i].setResonance(modeFrequency(i), radii_[i] * (1.0 - 0.03 * amplitude), false);
        syncMode(i);
    }
}

void Modal::tick(double amplitude, const float *input, double *output, int count) {
    // The fast path is written for exactly four modes; other counts tick sample by sample. A count
    // of zero or less writes nothing on either path.
    if (modeCount_ != 4) {
        for (int i = 0; i < count; ++i)
            output[i] = Modal::tick(amplitude, input ? static_cast<double>(input[i]) : 0.0);
        return;
    }
    if (input)
        tickFour<true>(amplitude, input, output, count);
    else
        tickFour<false>(amplitude, input, output, count);
}

// Every product and sum below is the one tick(double, double) computes, in
// its order and in double precision, so a run matches sample-by-sample ticks
// to the bit: the per-mode sum starts from 0.0 and adds the modes in index
// order (0.0 + -0.0 is +0.0, so even the first addition is kept).
template <bool kExcited>
void Modal::tickFour(double amplitude, const float *input, double *output, int count) {
    const ModeBank &m = bank_;
    // The stick filter's state is copied out for the run and put back by restore at the end.
    OnePole::Registers stick = stick_.registers();
    const double master = masterGain_;
    const double direct = directGain_;
    // Without excitation every stick input is this one product (not simply
    // 0.0: a negative or non-finite amplitude gives -0.0 or NaN).
    const double silent = amplitude * 0.0;
    double out = lastOutput_;
#if defined(__SSE2__)
    // Modes 0 and 1 in one register, 2 and 3 in another.
    const __m128d g01 = _mm_loadu_pd(m.gain), g23 = _mm_loadu_pd(m.gain + 2);
    const __m128d b0_01 = _mm_loadu_pd(m.b0), b0_23 = _mm_loadu_pd(m.b0 + 2);
    const __m128d b1_01 = _mm_loadu_pd(m.b1), b1_23 = _mm_loadu_pd(m.b1 + 2);
    const __m128d b2_01 = _mm_loadu_pd(m.b2), b2_23 = _mm_loadu_pd(m.b2 + 2);
    const __m128d a1_01 = _mm_loadu_pd(m.a1), a1_23 = _mm_loadu_pd(m.a1 + 2);
    const __m128d a2_01 = _mm_loadu_pd(m.a2), a2_23 = _mm_loadu_pd(m.a2 + 2);
    __m128d x1_01 = _mm_loadu_pd(m.x1), x1_23 = _mm_loadu_pd(m.x1 + 2);
    __m128d x2_01 = _mm_loadu_pd(m.x2), x2_23 = _mm_loadu_pd(m.x2 + 2);
    __m128d y1_01 = _mm_loadu_pd(m.y1), y1_23 = _mm_loadu_pd(m.y1 + 2);
    __m128d y2_01 = _mm_loadu_pd(m.y2), y2_23 = _mm_loadu_pd(m.y2 + 2);
    for (int i = 0; i < count; ++i) {
        const double in = kExcited ? amplitude * static_cast<double>(input[i]) : silent;
        const double t = master * stick.tick(in);
        const __m128d tt = _mm_set1_pd(t);
        const __m128d x01 = _mm_mul_pd(g01, tt);
        const __m128d x23 = _mm_mul_pd(g23, tt);
        // Same grouping as the scalar formula: ((b0 x + b1 x1) + b2 x2) - (a1 y1 + a2 y2).
        const __m128d y01 =
            _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(b0_01, x01), _mm_mul_pd(b1_01, x1_01)),
                                  _mm_mul_pd(b2_01, x2_01)),
                       _mm_add_pd(_mm_mul_pd(a1_01, y1_01), _mm_mul_pd(a2_01, y2_01)));
        const __m128d y23 =
            _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(b0_23, x23), _mm_mul_pd(b1_23, x1_23)),
                                  _mm_mul_pd(b2_23, x2_23)),
                       _mm_add_pd(_mm_mul_pd(a1_23, y1_23), _mm_mul_pd(a2_23, y2_23)));
        // Histories shift only after both lanes are computed: x2 takes the old x1, x1 the new
        // input, and likewise for y.
        x2_01 = x1_01;
        x2_23 = x1_23;
        x1_01 = x01;
        x1_23 = x23;
        y2_01 = y1_01;
        y2_23 = y1_23;
        y1_01 = y01;
        y1_23 = y23;
        // Horizontal sum in mode order 0, 1, 2, 3, as the scalar loop adds.
        double s = 0.0;
        s += _mm_cvtsd_f64(y01);
        s += _mm_cvtsd_f64(_mm_unpackhi_pd(y01, y01));
        s += _mm_cvtsd_f64(y23);
        s += _mm_cvtsd_f64(_mm_unpackhi_pd(y23, y23));
        // Direct gain 0.09375 gives about 0.906 s + 0.094 t; writing it this way keeps the result
        // bit-equal to the two-argument tick.
        out = (s - s * direct) + t * direct;
        output[i] = out;
    }
    // State goes back to the bank, so the next run or sample continues from it.
    _mm_storeu_pd(m.x1, x1_01);
    _mm_storeu_pd(m.x1 + 2, x1_23);
    _mm_storeu_pd(m.x2, x2_01);
    _mm_storeu_pd(m.x2 + 2, x2_23);
    _mm_storeu_pd(m.y1, y1_01);
    _mm_storeu_pd(m.y1 + 2, y1_23);
    _mm_storeu_pd(m.y2, y2_01);
    _mm_storeu_pd(m.y2 + 2, y2_23);
#else
    // Without SSE2 the same arithmetic runs on local copies of the four modes' arrays.
    double g[4], b0[4], b1[4], b2[4], a1[4], a2[4], x1[4], x2[4], y1[4], y2[4];
    for (int k = 0; k < 4; ++k) {
        g[k] = m.gain[k];
        b0[k] = m.b0[k];
        b1[k] = m.b1[k];
        b2[k] = m.b2[k];
        a1[k] = m.a1[k];
        a2[k] = m.a2[k];
        x1[k] = m.x1[k];
        x2[k] = m.x2[k];
        y1[k] = m.y1[k];
        y2[k] = m.y2[k];
    }
    for (int i = 0; i < count; ++i) {
        const double in = kExcited ? amplitude * static_cast<double>(input[i]) : silent;
        const double t = master * stick.tick(in);
        double s = 0.0;
        for (int k = 0; k < 4; ++k) {
            const double x = g[k] * t;
            const double y = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - (a1[k] * y1[k] + a2[k] * y2[k]);
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            s += y;
        }
        out = (s - s * direct) + t * direct;
        output[i] = out;
    }
    for (int k = 0; k < 4; ++k) {
        m.x1[k] = x1[k];
        m.x2[k] = x2[k];
        m.y1[k] = y1[k];
        m.y2[k] = y2[k];
    }
#endif
    stick_.restore(stick);
    // With count 0, out is still the previous lastOutput_, so nothing changes.
    lastOutput_ = out;
}
