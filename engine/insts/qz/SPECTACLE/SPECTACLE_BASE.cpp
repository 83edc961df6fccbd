#include "SPECTACLE_BASE.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PField.h"
#include "QZfft.h"
#include "ftable.h"
#include "message.h"
#include "ugens.h"

namespace {

constexpr int kMaxFFTLen = 4096;
constexpr int kMaxWindowLen = 32768;

bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The smallest power of two holding `frames`.
FRAMETYPE ringSize(FRAMETYPE frames) {
    FRAMETYPE size = 1;
    while (size < frames) size <<= 1;
    return size;
}

// A frame number as tablei's int: the curves hold their last point long
// before the end of the int range.
int curveIndex(FRAMETYPE frame) { return static_cast<int>(std::min<FRAMETYPE>(frame, 0x7fffffff)); }

}  // namespace

// Every field is read once, in init: only the amplitude curves move.
const PFieldDecl SPECTACLE_BASE::kDelayFields[12] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kAtStart, 0},    // p3 amplitude
    {PRead::kAtStart, 0},    // p4 ring-down, s
    {PRead::kAtStart, 0},    // p5 FFT length
    {PRead::kAtStart, 0},    // p6 window length
    {PRead::kAtStart, 0},    // p7 window type
    {PRead::kAtStart, 0},    // p8 overlap
    {PRead::kAtStart, 1},    // p9 wet/dry
    {PRead::kAtStart, 0},    // p10 input channel
    {PRead::kAtStart, 0.5},  // p11 pan
};
const PFieldDecl SPECTACLE_BASE::kEqFields[11] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kAtStart, 0},    // p3 amplitude
    {PRead::kAtStart, 0},    // p4 ring-down, s
    {PRead::kAtStart, 0},    // p5 FFT length
    {PRead::kAtStart, 0},    // p6 window length
    {PRead::kAtStart, 0},    // p7 window type
    {PRead::kAtStart, 0},    // p8 overlap
    {PRead::kAtStart, 0},    // p9 input channel
    {PRead::kAtStart, 0.5},  // p10 pan
};

SPECTACLE_BASE::SPECTACLE_BASE() = default;

bool SPECTACLE_BASE::binTable(int slot, std::vector<double> &out) const {
    const double *t = floc(slot);
    if (!t) return false;
    out = resample_functable(t, fsize(slot), _half_fftlen);
    return true;
}

bool SPECTACLE_BASE::eqGains(std::vector<float> &gains) const {
    std::vector<double> db;
    if (!binTable(3, db)) return false;
    gains.resize(db.size());
    for (size_t k = 0; k < db.size(); ++k) gains[k] = static_cast<float>(ampdb(static_cast<float>(db[k])));
    return true;
}

SPECTACLE_BASE::~SPECTACLE_BASE() { delete _dryDelay; }

std::vector<double> SPECTACLE_BASE::resample_functable(const double *table, int len, int newlen) {
    std::vector<double> out(static_cast<size_t>(std::max(newlen, 0)));
    if (len == newlen) {
        copyTableValues(table, len, out.data());
        return out;
    }
    const double step = static_cast<double>(len) / newlen;
    double x = 0.0;
    for (int l = 0; l < newlen; ++l, x += step) {
        const int i = std::min(static_cast<int>(x), len - 1);
        const double f = x - i;
        const double a = loadTableValue(table, i);
        out[l] = f == 0.0 ? a : a + f * (loadTableValue(table, std::min(i + 1, len - 1)) - a);
    }
    return out;
}

int SPECTACLE_BASE::init(double p[], int n) {
    _nargs = n;
    const float outskip = static_cast<float>(field(p, 0));
    const float inskip = static_cast<float>(field(p, 1));
    _inputdur = static_cast<float>(field(p, 2));
    _amp = static_cast<float>(field(p, 3));
    _ringdown = static_cast<float>(field(p, 4));
    _fftlen = toInt(field(p, 5));
    _window_len = toInt(field(p, 6));
    _window_type = toInt(field(p, 7));
    const float overlap = static_cast<float>(field(p, 8));

    if (_window_type < 0 || _window_type > 5) {
        die(instname(), "Invalid window type %d\n.", _window_type);
        _window_type = 0;  // plays as Hamming
    }
    if (!powerOfTwo(_fftlen) || _fftlen > kMaxFFTLen)
        return die(instname(), "FFT length must be a power of two <= %d", kMaxFFTLen);
    if (_window_len < _fftlen || _window_len > kMaxWindowLen || _window_len % _fftlen != 0 ||
        !powerOfTwo(_window_len / _fftlen))
        return die(instname(),
                   "Window length must be a power of two >= FFT length\n(currently %d) and <= %d.", _fftlen,
                   kMaxWindowLen);
    bool overlapOk = false;
    for (float v = 0.25f; v <= 64.0f; v *= 2.0f)
        if (overlap == v) overlapOk = true;
    if (!overlapOk) return die(instname(), "Overlap must be a power of two between %g and %g.", 0.25, 64.0);

    _int_overlap = static_cast<int>(overlap);
    _decimation = static_cast<int>(static_cast<float>(_fftlen) / overlap);
    // A hop of 0 would never advance the analysis, and one past W would
    // shift the frames by more than they hold.
    if (_decimation < 1 || _decimation > _window_len)
        return die(instname(),
                   "Overlap gives a hop of %d samples; it must be between 1 and the window length (%d).",
                   _decimation, _window_len);
    _half_fftlen = _fftlen / 2;
    _latency = 2 * _window_len - _decimation;

    if (pre_init(p, n) != 0) return -1;

    if (double *t = floc(1)) {
        _inCurve = t;
        tableset(SR, _inputdur, fsize(1), _inRecord);
    } else {
        sonovar_advise(instname(), "Setting input amplitude curve to all 1's.");
    }
    if (double *t = floc(2)) {
        _outCurve = t;
        tableset(SR, _inputdur + _ringdown, fsize(2), _outRecord);
    } else {
        sonovar_advise(instname(), "Setting output amplitude curve to all 1's.");
    }

    if (attachInput(inskip) == -1) return -1;
    if (checkInputChannel(_inchan) == -1) return -1;
    if (rtsetoutput(outskip, _inputdur + static_cast<float>(_latency / SR) + _ringdown, this) == -1)
        return -1;

    _inputFrames = static_cast<FRAMETYPE>(_inputdur * SR);
    _anal_end = _inputFrames + _latency;

    // The input FIFO holds the frames from the oldest one a frame still
    // needs (W back) to the end of the current block; the output FIFO a
    // block plus the part of a frame made ahead of it.
    const FRAMETYPE inSize = ringSize(static_cast<FRAMETYPE>(_window_len) + RTBUFSAMPS);
    const FRAMETYPE outSize = ringSize(static_cast<FRAMETYPE>(_decimation) + RTBUFSAMPS);
    // The dry delay holds doubles: two floats' worth a sample.
    const double floats = 6.0 * _window_len + 2.0 * _fftlen + _decimation + inSize + outSize + 4.0;
    if (holdBytes(floats * sizeof(float)) == -1) return -1;

    const size_t w = static_cast<size_t>(_window_len);
    _anal_window.assign(w, 0.0f);
    _synth_window.assign(w, 0.0f);
    _input.assign(w, 0.0f);
    _output.assign(w, 0.0f);
    // Two floats at least: a one-point transform still has a Nyquist slot.
    _fft.assign(static_cast<size_t>(std::max(_fftlen, 2)), 0.0f);
    _anal_chans.assign(static_cast<size_t>(2 * _half_fftlen + 2), 0.0f);
    if (make_windows() != 0) return -1;

    _dry.assign(static_cast<size_t>(_decimation), 0.0f);
    _dryDelay = new DLineN(_window_len);
    _dryDelay->setDelay(_window_len - _decimation);

    _inRing.assign(static_cast<size_t>(inSize), 0.0f);
    _outRing.assign(static_cast<size_t>(outSize), 0.0f);
    _inMask = inSize - 1;
    _outMask = outSize - 1;

    _inputGain = _inCurve ? static_cast<float>(_inCurve[0]) : 1.0f;
    _outputGain = _outCurve ? static_cast<float>(_outCurve[0]) * _amp : _amp;
    _period = static_cast<int>(SR / resetval);

    if (post_init(p, n) != 0) return -1;
    return static_cast<int>(nSamps());
}

int SPECTACLE_BASE::make_windows() {
    switch (_window_type) {
    case 1:
        return die(instname(), "Hanning window not implemented.");
    case 3:
        return die(instname(), "Triangle window not implemented.");
    case 4:
        return die(instname(), "Blackman window not implemented.");
    case 5:
        return die(instname(), "Kaiser window not implemented.");
    default:
        break;
    }
    const int w = _window_len;
    // A one-point window has no span to divide by; any value there is
    // normalised away below.
    const double span = std::max(w - 1, 1);
    for (int i = 0; i < w; ++i) {
        const float v =
            _window_type == 0 ? static_cast<float>(0.54 - 0.46 * std::cos(2.0 * M_PI * i / span)) : 1.0f;
        _anal_window[i] = v;
        _synth_window[i] = v;
    }
    if (w > _fftlen) {
        // Folding: the sinc factors make the folded window's spectrum match
        // an N-point (analysis) and a D-point (synthesis) frame.
        constexpr double pi = 3.141592654;
        for (int i = 0; i < w; ++i) {
            const float x = static_cast<float>(i) - static_cast<float>(w - 1) / 2.0f;
            if (x == 0.0f) continue;
            const double px = pi * x;
            _anal_window[i] = static_cast<float>(_anal_window[i] * (_fftlen * std::sin(px / _fftlen) / px));
            _synth_window[i] =
                static_cast<float>(_synth_window[i] * (_decimation * std::sin(px / _decimation) / px));
        }
    }
    double sum = 0.0;
    for (int i = 0; i < w; ++i) sum += _anal_window[i];
    const float a = static_cast<float>(2.0 / sum);
    for (int i = 0; i < w; ++i) _anal_window[i] *= a;
    const float s = w > _fftlen ? static_cast<float>(sum / 2.0) : a;
    for (int i = 0; i < w; ++i) _synth_window[i] *= s;
    if (w == _fftlen) {
        double squares = 0.0;
        for (int i = 0; i < w; i += _decimation)
            squares += static_cast<double>(_synth_window[i]) * _synth_window[i];
        for (int i = 0; i < w; ++i) _synth_window[i] = static_cast<float>(_synth_window[i] / squares);
    }
    return 0;
}

void SPECTACLE_BASE::shiftin() {
    const int w = _window_len, d = _decimation;
    std::memmove(_input.data(), _input.data() + d, static_cast<size_t>(w - d) * sizeof(float));
    const float *ring = _inRing.data();
    for (int k = 0; k < d; ++k) {
        const FRAMETYPE j = _cursor + k;
        if (_inCountdown-- <= 1) {
            if (_inCurve && j >= w) _inputGain = tablei(curveIndex(j - w), _inCurve, _inRecord);
            _inCountdown = _period;
        }
        // The stream is W zeros, the input, then zeros.
        const FRAMETYPE i = j - w;
        const float s = i >= 0 && i < _inputFrames ? ring[i & _inMask] * _inputGain : 0.0f;
        _dry[k] = static_cast<float>(_dryDelay->tick(s));
        _input[w - d + k] = s;
    }
}

void SPECTACLE_BASE::shiftout() {
    const int w = _window_len, d = _decimation;
    float *ring = _outRing.data();
    const float wetdry = _wetdry;
    for (int l = 0; l < d; ++l) {
        const FRAMETYPE j = _cursor + l;
        if (_outCountdown-- <= 1) {
            if (_outCurve && j >= _latency)
                _outputGain = tablei(curveIndex(j - _latency), _outCurve, _outRecord) * _amp;
            _outCountdown = _period;
        }
        const float wet = _output[l] * wetdry;
        ring[j & _outMask] =
            j < _anal_end ? _outputGain * (_dry[l] * (1.0f - wetdry) + wet) : wet * _outputGain;
    }
    std::memmove(_output.data(), _output.data() + d, static_cast<size_t>(w - d) * sizeof(float));
    std::fill(_output.begin() + (w - d), _output.end(), 0.0f);
}

void SPECTACLE_BASE::computeFrame() {
    const int n = _fftlen, w = _window_len, half = _half_fftlen;
    float *fft = _fft.data();
    float *chans = _anal_chans.data();
    if (_cursor < _anal_end) {
        shiftin();
        std::fill(_fft.begin(), _fft.end(), 0.0f);
        // Fold the window onto N points starting at the cursor's phase, so
        // that the unfolding below puts every sample back where it was.
        int k = static_cast<int>(_cursor % n);
        for (int i = 0; i < w; ++i) {
            fft[k] += _input[i] * _anal_window[i];
            if (++k == n) k = 0;
        }
        QZrfft(fft, half, 1);
        chans[0] = std::fabs(fft[0]);
        chans[1] = static_cast<float>(-std::atan2(0.0f, fft[0]));
        for (int m = 1; m < half; ++m) {
            const float re = fft[2 * m], im = fft[2 * m + 1];
            chans[2 * m] = static_cast<float>(std::hypot(re, im));
            chans[2 * m + 1] = static_cast<float>(-std::atan2(im, re));
        }
        if (half > 0) {
            chans[2 * half] = std::fabs(fft[1]);
            chans[2 * half + 1] = static_cast<float>(-std::atan2(0.0f, fft[1]));
        }
    } else if (_cursor < _anal_end + w - _decimation) {
        for (int k = 0; k < _decimation; ++k) _dry[k] = static_cast<float>(_dryDelay->tick(0.0));
    }

    modify_analysis();

    for (int m = 0; m < half; ++m) {
        const float mag = chans[2 * m], phase = chans[2 * m + 1];
        fft[2 * m] = mag * std::cos(phase);
        fft[2 * m + 1] = -mag * std::sin(phase);
    }
    if (half > 0)
        fft[1] = chans[2 * half] * std::cos(chans[2 * half + 1]);
    else
        fft[0] = chans[0] * std::cos(chans[1]);
    QZrfft(fft, half, 0);

    int k = static_cast<int>(_cursor % n);
    for (int i = 0; i < w; ++i) {
        _output[i] += fft[k] * _synth_window[i];
        if (++k == n) k = 0;
    }
    shiftout();
    _cursor += _decimation;
}

int SPECTACLE_BASE::run() {
    const FRAMETYPE first = _currentFrame;
    if (first < _inputFrames) {
        const int frames = framesToRun();
        readInput(_inputFrames);
        for (int f = 0; f < frames; ++f) _inRing[(first + f) & _inMask] = inputSample(f);
    }
    // Every frame of a span needs input only from earlier frames of the
    // stream, all delivered by now. The curves move by hops inside the
    // frames, so the spans need no update of their own.
    return renderSpans([] {},
                       [this](int, int count) {
                           const FRAMETYPE start = _currentFrame;
                           while (_cursor < start + count) computeFrame();
                           float x[kSpanFrames];
                           const float *ring = _outRing.data();
                           const FRAMETYPE mask = _outMask;
                           for (int f = 0; f < count; ++f) x[f] = ring[(start + f) & mask];
                           emit(x, count, _pan);
                       });
}
