#include "objlib_filters.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "BufferTally.h"
#include "PField.h"
#include "cookbook.h"
#include "message.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;

// About an hour and a half at 48 kHz: far beyond any delay an instrument
// asks for, and small enough that positions stay well inside an int.
constexpr long kMaxLine = 1L << 28;

// Lines are at least two samples long so that the write and read positions
// and the interpolation neighbour always exist.
int lineLength(long maxDelay) {
    maxDelay = std::max(0L, std::min(maxDelay, kMaxLine));
    return static_cast<int>(maxDelay + 2);
}

// Samples in `seconds` at `srate`, for line sizes; NaN and negative give 0.
long samplesFor(double srate, double seconds) {
    const double n = srate * seconds;
    if (!(n > 0.0)) return 0;
    return static_cast<long>(std::min(n, static_cast<double>(kMaxLine)));
}

// Brings a delay into 0 .. length: below 0 (or NaN) is 0, longer delays
// wrap as they would on a ring of that length.
double delayInRange(double d, int length) {
    if (!(d >= 0.0)) return 0.0;
    if (d >= length) d = std::fmod(d, static_cast<double>(length));
    return d;
}

}  // namespace

// ---------------------------------------------------------------- QZOnePole

void QZOnePole::setPole(double p) {
    _pole = p;
    _inGain = (p > 0.0) ? _gain * (1.0 - p) : _gain * (1.0 + p);
}

void QZOnePole::setFreq(double f) {
    const double c = std::cos(2.0 * kPi * f / _sr);
    if (f >= 0.0) {
        const double t = 2.0 - c;
        _pole = t - std::sqrt(t * t - 1.0);
    } else {
        const double t = 2.0 + c;
        _pole = std::sqrt(t * t - 1.0) - t;
    }
    _inGain = _gain * (1.0 - std::fabs(_pole));
}

// -------------------------------------------------------------------- NZero

NZero::NZero(double srate, int ntaps) : QZFilter(srate), _ntaps(ntaps > 0 ? ntaps : 0), _coeffs(nullptr) {
    if (ntaps <= 0) {
        rterror("NZero", "the number of taps must be at least 1 (got %d)", ntaps);
        return;
    }
    _coeffs = tallyNew<double>(_ntaps);
    _inputs = tallyNew<double>(_ntaps);
}

NZero::~NZero() {
    delete[] _coeffs;
    delete[] _inputs;
}

void NZero::designFromFunctionTable(const double *table, int size, double low, double high) {
    if (!valid()) return;
    if (!table || size < 2 || !(low >= 0.0) || !(high >= 0.0) || !std::isfinite(low) ||
        !std::isfinite(high)) {
        rterror("NZero",
                "designFromFunctionTable needs a table of 2 or more points "
                "and frequencies of 0 or more");
        return;
    }
    const double nyq = _sr * 0.5;
    if (high == 0.0) high = nyq;
    if (low == high) {
        std::fputs("designFromFunctionTable: low == high! Setting to full range.\n", stderr);
        low = 0.0;
        high = nyq;
    }
    if (high < low) {
        std::fputs("designFromFunctionTable: low > high! Setting high to Nyq.\n", stderr);
        high = nyq;
    }
    if (!(high > low)) {
        rterror("NZero", "designFromFunctionTable: low frequency at or above Nyquist");
        return;
    }

    // The table is padded out to span 0 .. Nyquist: `k` copies of its first
    // value before it and copies of its last value after it, `m` points in
    // all. The padding is read through padded() rather than stored, so a
    // narrow range costs nothing and no read can leave the padded table.
    // Each point is read whole: the table may be one that a sounding note
    // draws into.
    long long k = 0, m = size;
    if (low != 0.0 || high != nyq) {
        double t = nyq / (high - low) * size + 0.5;
        t = std::min(t, 1e12);  // a vanishing range must not overflow the count
        m = static_cast<long long>(t);
        k = static_cast<long long>(low / nyq * static_cast<double>(m) + 0.5);
        m = std::max(m, k + size);
    }
    auto padded = [&](long long j) {
        if (j < k) return loadTableValue(table, 0);
        if (j < k + size) return loadTableValue(table, static_cast<long>(j - k));
        return loadTableValue(table, size - 1);
    };

    const int h = (_ntaps + 1) / 2;
    std::vector<double> mag(h);
    if (m == h) {
        for (int i = 0; i < h; ++i) mag[i] = padded(i);
    } else {
        const double step = static_cast<double>(m) / h;
        double x = 0.0;
        for (int i = 0; i < h; ++i) {
            const long long j = std::min(static_cast<long long>(x), m - 1);
            const double frac = x - static_cast<double>(j);
            const double a = padded(j);
            mag[i] = (frac == 0.0) ? a : a + frac * (padded(std::min(j + 1, m - 1)) - a);
            x += step;
        }
    }

    const int n = _ntaps;
    for (int l = 0; l < h; ++l) {
        double u = mag[0] * 0.5;
        if (n > 2) {
            const double offset = (n + 1) * 0.5 - l - 1;
            for (int i = 1; i < h; ++i) u += mag[i] * std::cos(2.0 * kPi / n * offset * i);
        }
        _coeffs[l] = _coeffs[n - 1 - l] = 2.0 * u / n;
    }
}

// ----------------------------------------------------------------- QZBiQuad

QZBiQuad::QZBiQuad(double srate) : QZFilter(srate) { _inputs = tallyNew<double>(2); }

QZBiQuad::~QZBiQuad() { delete[] _inputs; }

void QZBiQuad::setFreqBandwidthAndGain(double f, double bw, double gain) {
    const double r = std::exp(-kPi * bw / _sr);
    const double w = 2.0 * kPi * f / _sr;
    _poleCoeffs[0] = 2.0 * r * std::cos(w);
    _poleCoeffs[1] = -(r * r);
    _zeroCoeffs[0] = 0.0;
    _zeroCoeffs[1] = -r;
    _gain = (1.0 - r + std::sin(w)) * gain;
}

// ------------------------------------------------------------------- Butter

Butter::Butter(double srate) : QZFilter(srate) { _inputs = tallyNew<double>(2); }

Butter::~Butter() { delete[] _inputs; }

void Butter::setLowPass(double cutoff) {
    if (cutoff <= 0.0) cutoff = 0.001;
    _kind = LowPass;
    _c = 1.0 / std::tan(kPi * cutoff / _sr);
    _gain = 1.0 / (1.0 + kSqrt2 * _c + _c * _c);
    _a1 = 2.0 * _gain;
    _a2 = _gain;
    _b1 = 2.0 * _gain * (1.0 - _c * _c);
    _b2 = _gain * (1.0 - kSqrt2 * _c + _c * _c);
}

void Butter::setHighPass(double cutoff) {
    _kind = HighPass;
    _c = std::tan(kPi * cutoff / _sr);
    _gain = 1.0 / (1.0 + kSqrt2 * _c + _c * _c);
    _a1 = -2.0 * _gain;
    _a2 = _gain;
    _b1 = 2.0 * _gain * (_c * _c - 1.0);
    _b2 = _gain * (1.0 - kSqrt2 * _c + _c * _c);
}

// Keeping the bandwidth within 0 .. Nyquist keeps tan(pi bw / rate)
// positive and finite, so neither design divides by zero.
double Butter::bandwidthInRange(double bw) const {
    if (!(bw > 0.0)) return 0.001;
    return std::min(bw, _sr * 0.5);
}

void Butter::setBandPass(double centre, double bandwidth) {
    _kind = BandPass;
    _c = 1.0 / std::tan(kPi * bandwidthInRange(bandwidth) / _sr);
    _d = 2.0 * std::cos(2.0 * kPi * centre / _sr);
    _gain = 1.0 / (1.0 + _c);
    _a1 = 0.0;
    _a2 = -_gain;
    _b1 = -_c * _d * _gain;
    _b2 = (_c - 1.0) * _gain;
}

void Butter::setBandReject(double centre, double bandwidth) {
    _kind = BandReject;
    _c = std::tan(kPi * bandwidthInRange(bandwidth) / _sr);
    _d = 2.0 * std::cos(2.0 * kPi * centre / _sr);
    _gain = 1.0 / (1.0 + _c);
    _a1 = -_d * _gain;
    _a2 = _gain;
    _b1 = -_d * _gain;
    _b2 = (1.0 - _c) * _gain;
}

// ------------------------------------------------------------------ DCBlock

DCBlock::DCBlock() : QZFilter(0.0) { _inputs = tallyNew<double>(1); }

DCBlock::~DCBlock() { delete[] _inputs; }

// ---------------------------------------------------------- RMS and Balance

RMS::RMS(double srate) : QZFilter(srate), _smoother(srate) { _smoother.setFreq(10.0); }

Balance::Balance(double srate) : QZFilter(srate), _inputRMS(srate), _compRMS(srate) {}

void Balance::setWindowSize(int n) {
    if (n <= 0) {
        sonovar_warn("Balance", "window size %d is too small; using 1", n);
        n = 1;
    }
    _window = n;
    _countdown = n < INT_MAX ? n + 1 : n;  // a window that long never ends within a note anyway
    _inputRMS.setWindowSize(n);
    _compRMS.setWindowSize(n);
}

// ----------------------------------------------------------- DLineN, DLineL

DLineN::DLineN(long maxDelay) : QZFilter(0.0), _length(lineLength(maxDelay)) {
    _inputs = tallyNew<double>(_length);
    _write = _length / 2;
}

DLineN::~DLineN() { delete[] _inputs; }

void DLineN::setDelay(double d) {
    _read = _write - static_cast<int>(delayInRange(d, _length));
    while (_read < 0) _read += _length;
}

void DLineN::clear() {
    std::fill(_inputs, _inputs + _length, 0.0);
    _lastOutput = 0.0;
}

double DLineN::getSample(long n) {
    // n % length keeps i within one length of the ring either way.
    long i = _write - n % _length;
    if (i < 0)
        i += _length;
    else if (i >= _length)
        i -= _length;
    _lastOutput = _inputs[i];
    return _lastOutput;
}

DLineL::DLineL(long maxDelay) : QZFilter(0.0), _length(lineLength(maxDelay)) {
    _inputs = tallyNew<double>(_length);
    _write = _length / 2;
}

DLineL::~DLineL() { delete[] _inputs; }

void DLineL::setDelay(double d) {
    double e = _write - delayInRange(d, _length);
    while (e < 0.0) e += _length;
    _read = static_cast<int>(e);
    if (_read >= _length)  // e rounded up onto the end of the ring
        _read = 0;
    _alpha = e - std::floor(e);
    _omAlpha = 1.0 - _alpha;
}

void DLineL::clear() {
    std::fill(_inputs, _inputs + _length, 0.0);
    _lastOutput = 0.0;
}

// ------------------------------------------------------------ ZComb, ZNotch

ZComb::ZComb(double srate, double loopTime, double reverbTime)
    : QZFilter(srate), _line(samplesFor(srate, loopTime * 2.0)), _loopTime(loopTime) {
    _line.clear();
    setReverbTime(reverbTime);
}

void ZComb::setReverbTime(double t) {
    // A reverb time of 0 means no feedback at all (the limit of the formula).
    if (t == 0.0)
        _gain = 0.0;
    else if (t > 0.0)
        _gain = std::pow(0.001, _loopTime / t);
    else
        _gain = -std::pow(0.001, _loopTime / -t);
}

ZNotch::ZNotch(double srate, double maxLoopTime, double scaler)
    : QZFilter(srate), _line(samplesFor(srate, maxLoopTime * 2.0)), _scaler(scaler) {
    _line.clear();
}

// ----------------------------------------------------------------- WavShape

WavShape::WavShape() : QZFilter(0.0) {}

void WavShape::setTransferFunc(double *table, int size) {
    if (!table || size < 1) {
        rterror("WavShape", "transfer function needs a table of 1 or more points");
        _table = nullptr;
        return;
    }
    _table = table;
    _lastIndex = size - 1;
    _halfWidth = (size - 1) / 2;
}

// ---------------------------------------------------------------- Equalizer

bool Equalizer::setCoeffs(double f, double Q, double dB) {
    cookbook::Coefficients<double> c;
    const cookbook::Refusal r = cookbook::design<double>(_type, _sr, f, Q, dB, &c);
    if (r == cookbook::Refusal::kType) {
        rterror("Equalizer", "invalid filter type %d", static_cast<int>(_type));
        return false;
    }
    if (r != cookbook::Refusal::kNone) {
        rterror("Equalizer", "%s", cookbook::reason(r));
        return false;
    }
    c.store(b0, b1, b2, a1, a2);
    return true;
}
