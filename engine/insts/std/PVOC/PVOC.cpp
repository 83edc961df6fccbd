#include "PVOC.h"

#include <algorithm>
#include <cmath>

#include "PVFilter.h"
#include "message.h"
#include "pvoc_dsp.h"

namespace {

constexpr int kCosLength = 8192;

bool powerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// A p-field as an int, with values outside int's range (and NaN) read as
// the most negative int so that every lower-bound check refuses them.
int asInt(double v) { return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : INT32_MIN; }

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s
    {PRead::kAtStart, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 input channel
    {PRead::kAtStart, 0},  // p5 FFT size
    {PRead::kAtStart, 0},  // p6 window size
    {PRead::kAtStart, 0},  // p7 decimation
    {PRead::kAtStart, 0},  // p8 interpolation
    {PRead::kAtStart, 0},  // p9 pitch factor; 0 selects overlap-add
    {PRead::kAtStart, 0},  // p10 prediction order
    {PRead::kAtStart, 0},  // p11 oscillator threshold
};

}  // namespace

PVOC::PVOC() { declare(kFields); }

PVOC::~PVOC() {
    if (_filter) _filter->unref();
}

int PVOC::init(double p[], int n) {
    if (n < 9)
        return die(
            "PVOC",
            "usage:\nPVOC(outskip, inskip, dur, amp, input_chan, fft_size, window_size, decim, interp, "
            "[ pitch_mult, npoles, osc threshold ])");
    _nargs = n;
    if (outputChannels() != 1) return die("PVOC", "Output file must have 1 channel only");
    _inputChannel = asInt(p[4]);
    if (rtsetinput(static_cast<float>(p[1]), this) == -1) return -1;
    // Checked against the input actually attached, which is what the
    // shift-in reads; a negative channel would read before each frame.
    _inChans = inputChannels();
    if (_inputChannel < 0 || _inputChannel >= _inChans)
        return die("PVOC", "Requesting channel %d of a %d-channel input file", _inputChannel, _inChans);
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;

    // Either would fill the bank's table positions with NaN.
    if (!std::isfinite(static_cast<float>(p[3]))) return die("PVOC", "Amplitude must be a finite number");
    if (!std::isfinite(static_cast<float>(field(p, 9))))
        return die("PVOC", "Pitch factor must be a finite number");
    _gain = static_cast<float>(p[3]);
    _N = asInt(p[5]);
    _Nw = asInt(p[6]);
    _D = asInt(p[7]);
    _I = asInt(p[8]);
    _P = static_cast<float>(field(p, 9));
    _Np = asInt(field(p, 10));
    _threshold = static_cast<float>(field(p, 11));
    if (_I > _Nw || _D > _Nw) return die("PVOC", "Window size must be >= decimation factor");
    // A hop of 0 never advances (the render loop would not end); the masks
    // and the radix-2 transform need a power-of-two size.
    if (_Nw < 1) return die("PVOC", "Window size must be 1 or more");
    if (_D <= 0) return die("PVOC", "Decimation factor must be above 0");
    if (_I <= 0) return die("PVOC", "Interpolation factor must be above 0");
    if (!powerOfTwo(_N)) return die("PVOC", "FFT size must be a power of two, 2 or more");
    if (_Np < 0) _Np = 0;
    // Each analysis frame costs time in the window, the transform and the
    // poles times the window.
    if (capAbove("FFT size (p5)", _N, kMaxFFTSize, "samples") == -1 ||
        capAbove("Window size (p6)", _Nw, kMaxWindowSize, "samples") == -1 ||
        capAbove("Prediction order (p10)", _Np, kMaxPoles, "poles") == -1)
        return -1;
    const double chans = _inChans > 0 ? _inChans : 1;
    const double floats = (8.0 + chans) * _Nw + 2.0 * _N + 6.0 * (_N / 2 + 1) + 3.0 * (_Np + 2) + kCosLength;
    if (holdBytes(floats * sizeof(float)) == -1) return -1;

    _R = static_cast<int>(SR);
    _N2 = _N >> 1;
    _binSpacing = static_cast<float>(_R) / (2 * _N2);
    _analysisFactor = _R / (_D * TWOPI);
    _synthesisFactor = _I * TWOPI / _R;

    if (_P != 0.0f) {
        _inverseI = 1.0f / _I;
        _tableFactor = kCosLength * _P / _R;
        _envelopeFactor = _P * 3.141592654f / _N2;
        _oscillators = _P > 1.0f ? static_cast<int>(_N2 / _P) : _N2;
        _oscAmp.assign(_N2 + 1, 0.0f);
        _oscFreq.assign(_N2 + 1, 0.0f);
        _oscPos.assign(_N2 + 1, 0.0f);
        const float scale = _Np != 0 ? 2.0f / _Nw : (_Nw >= _N2 ? static_cast<float>(_N2) : 8.0f * _N2);
        _cosTable.resize(kCosLength);
        for (int i = 0; i < kCosLength; ++i) _cosTable[i] = std::cos(i * TWOPI * 0.00012207031f) * scale;
    }
    _analysisPhase.assign(_N2 + 1, 0.0f);
    _synthesisPhase.assign(_N2 + 1, 0.0f);

    _inTime = -_Nw;
    _outTime = (_I * -_Nw) / _D;
    GetFilter(&_filter);
    RefCounted::ref(_filter);
    return static_cast<int>(nSamps());
}

int PVOC::configure() {
    _analysisWindow.assign(_Nw, 0.0f);
    _synthesisWindow.assign(_Nw, 0.0f);
    _hamming.assign(_Nw, 0.0f);
    makewindows(_hamming.data(), _analysisWindow.data(), _synthesisWindow.data(), _Nw, _N, _I);
    _inputFrame.assign(_Nw, 0.0f);
    _windowed.assign(_Nw, 0.0f);
    _predictor.assign(_Np + 1, 0.0f);
    _lags.assign(_Np + 2, 0.0);
    _fftBuffer.assign(_N, 0.0f);
    _channel.assign(_N + 2, 0.0f);
    _accumulator.assign(_Nw, 0.0f);
    _outRing.assign(_Nw, 0.0f);
    _inRing.assign(static_cast<size_t>(_Nw) * (_inChans > 0 ? _inChans : 1), 0.0f);
    return 0;
}

void PVOC::shiftIn() {
    std::copy(_inputFrame.begin() + _D, _inputFrame.end(), _inputFrame.begin());
    float *dest = _inputFrame.data() + (_Nw - _D);
    const int chans = _inChans > 0 ? _inChans : 1;
    for (int i = 0; i < _D; ++i) {
        if (_inHeld == 0) {
            // Refill from the start of the ring, one read of at most a
            // block and never more than the ring holds.
            int frames = std::min(_Nw, RTBUFSAMPS / chans);
            if (frames < 1) frames = 1;
            rtgetin(_inRing.data(), this, frames * chans);
            _inRead = 0;
            _inHeld = frames;
        }
        dest[i] = _inRing[static_cast<size_t>(_inRead) * chans + _inputChannel] * _gain;
        ++_inRead;
        --_inHeld;
    }
}

void PVOC::analyse() {
    shiftIn();
    _inTime += _D;
    _outTime += _I;
    if (_Np > 0) {
        for (int i = 0; i < _Nw; ++i) _windowed[i] = _inputFrame[i] * _hamming[i];
        _predictor[0] = lpa(_windowed.data(), _Nw, _predictor.data(), _Np, _lags.data());
    }
    fold(_inputFrame.data(), _analysisWindow.data(), _Nw, _fftBuffer.data(), _N, _inTime);
    rfft(_fftBuffer.data(), _N2, 1);
    // Locals: the stores below go to float arrays the compiler cannot tell
    // apart from float members.
    const float pi = 3.141592654f, twoPi = TWOPI;
    const float binSpacing = _binSpacing, analysisFactor = _analysisFactor;
    const int half = _N2;
    const float *fft = _fftBuffer.data();
    float *lastPhase = _analysisPhase.data();
    float *channel = _channel.data();
    for (int k = 0; k <= half; ++k) {
        float re, im;
        if (k == 0) {
            re = fft[0];
            im = 0.0f;
        } else if (k == half) {
            re = fft[1];
            im = 0.0f;
        } else {
            re = fft[2 * k];
            im = fft[2 * k + 1];
        }
        const float amplitude = std::hypot(re, im);
        float d = 0.0f;
        if (amplitude != 0.0f) {
            const float phase = -std::atan2(im, re);
            d = phase - lastPhase[k];
            lastPhase[k] = phase;
            while (d > pi) d -= twoPi;
            while (d < -pi) d += twoPi;
        }
        channel[2 * k] = amplitude;
        channel[2 * k + 1] = k * binSpacing + d * analysisFactor;
    }
    if (_filter) _filter->run(_channel.data(), _N2);
}

void PVOC::overlapAddSynthesis() {
    const float binSpacing = _binSpacing, synthesisFactor = _synthesisFactor;
    const int half = _N2;
    const float *channel = _channel.data();
    float *phases = _synthesisPhase.data();
    float *fft = _fftBuffer.data();
    for (int k = 0; k <= half; ++k) {
        const float a = channel[2 * k];
        const float phase = phases[k] + (channel[2 * k + 1] - k * binSpacing);
        phases[k] = phase;
        const float angle = phase * synthesisFactor;
        if (k == half) {
            fft[1] = a * std::cos(angle);
        } else {
            fft[2 * k] = a * std::cos(angle);
            fft[2 * k + 1] = k == 0 ? 0.0f : -a * std::sin(angle);
        }
    }
    rfft(_fftBuffer.data(), _N2, 0);
    overlapadd(_fftBuffer.data(), _N, _synthesisWindow.data(), _accumulator.data(), _Nw, _outTime);
}

void PVOC::oscillatorBank() {
    const float length = static_cast<float>(kCosLength);
    // A negative pitch factor would start the bank before bin 0. One above
    // N2 leaves no oscillator (their count is N2 / P), so it stops there,
    // short of what an int cannot hold.
    const int first = _Np > 0 ? static_cast<int>(std::clamp(_P, 0.0f, static_cast<float>(_N2))) : 0;
    const int hop = _I, poles = _Np;
    const float threshold = _threshold, tableFactor = _tableFactor, inverseI = _inverseI;
    const float envelopeFactor = _envelopeFactor;
    const float *channel = _channel.data();
    const float *table = _cosTable.data();
    const float *predictor = _predictor.data();
    float *oscAmp = _oscAmp.data(), *oscFreq = _oscFreq.data(), *oscPos = _oscPos.data();
    float *out = _accumulator.data();
    for (int b = first; b < _oscillators; ++b) {
        float a = channel[2 * b];
        if (a < threshold) {
            if (oscAmp[b] < threshold) {
                oscAmp[b] = 0.0f;
                continue;
            }
            a = 0.0f;  // fades out over this frame
        }
        const float f = channel[2 * b + 1] * tableFactor;
        if (poles > 0)
            a = oscFreq[b] == 0.0f ? 0.0f : lpamp(b * envelopeFactor, predictor[0], predictor, poles);
        float increment = oscFreq[b], amplitude = oscAmp[b], position = oscPos[b];
        const float dInc = (f - increment) * inverseI, dAmp = (a - amplitude) * inverseI;
        for (int m = 0; m < hop; ++m) {
            out[m] += table[static_cast<int>(position)] * amplitude;
            position += increment;
            // Increments may be negative or pass a whole table; one that is
            // not a number (an analysis overflowed by a huge input) restarts
            // the oscillator rather than index the table with it.
            if (!(position >= 0.0f && position < length)) {
                position = std::fmod(position, length);
                if (position < 0.0f) position += length;
                if (!(position >= 0.0f && position < length)) position = 0.0f;
            }
            increment += dInc;
            amplitude += dAmp;
        }
        oscFreq[b] = f;
        oscAmp[b] = a;
        oscPos[b] = position;
    }
}

int PVOC::writeOut(int count) {
    if (count > 0) {
        emitMono(_outRing.data() + _outRead, count);
        _outRead += count;
    }
    if (_outRead >= _outWrite) _outRead = _outWrite = 0;
    return count;
}

void PVOC::render(int count) {
    int left = count;
    while (left > 0) {
        if (_broken) {
            // Silence for the rest of the note.
            _outRing.assign(_outRing.size(), 0.0f);
            _outRead = _outWrite = 0;
            while (left > 0) {
                const int n = std::min(left, static_cast<int>(_outRing.size()));
                left -= writeOut(n);
                _outRead = _outWrite = 0;
            }
            break;
        }
        const int pending = _outWrite - _outRead;
        if (pending > 0) {
            left -= writeOut(std::min(pending, left));
            continue;
        }
        analyse();
        if (_P == 0.0f)
            overlapAddSynthesis();
        else
            oscillatorBank();
        if (_outWrite + _I > _Nw) {
            // Cannot happen while I is at most Nw; never write past the ring.
            rterror("PVOC", "Internal error: output ring overflow; note ended.");
            _broken = true;
            continue;
        }
        std::copy(_accumulator.begin(), _accumulator.begin() + _I, _outRing.begin() + _outWrite);
        std::copy(_accumulator.begin() + _I, _accumulator.end(), _accumulator.begin());
        std::fill(_accumulator.end() - _I, _accumulator.end(), 0.0f);
        // The first frames fall before the note's start: computed in full
        // (they fill the overlap) but dropped without using up the span.
        if (_outTime < 0) continue;
        _outWrite += _I;
        left -= writeOut(std::min(_I, left));
    }
}

int PVOC::run() {
    // Nothing changes at control updates: the frames come by hops.
    return renderSpans([] {}, [this](int, int count) { render(count); });
}

Instrument *makePVOC() {
    PVOC *inst = new PVOC();
    inst->set_bus_config("PVOC");
    return inst;
}
