#include "CONVOLVE1.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BufferTally.h"
#include "PField.h"
#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 output start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 impulse response: a table
    {PRead::kAtStart, 0},  // p5 impulse start, s
    {PRead::kAtStart, 0},  // p6 impulse duration, s
    {PRead::kAtStart, 0},  // p7 impulse gain
    {PRead::kAtStart, 0},  // p8 window: a table
    {PRead::kChanges, 0},  // p9 wet share
    {PRead::kAtStart, 0},  // p10 input channel
    {PRead::kChanges, 0},  // p11 pan
};

}  // namespace

CONVOLVE1::CONVOLVE1() { declare(kFields); }

CONVOLVE1::~CONVOLVE1() {
    delete _window;
    delete _bucket;
    delete _fft;
    delete[] _spectrum;
    delete[] _overlap;
    delete[] _wetRing;
    delete[] _dryRing;
}

int CONVOLVE1::init(double p[], int n) {
    _nargs = n;
    const double dur = field(p, 2);

    const float impulseDur = static_cast<float>(field(p, 6));
    if (!(impulseDur > 0.0f)) return die(name(), "Impulse duration must be greater than zero.");
    _impulseGain = field(p, 7);
    const double wet = field(p, 9);
    if (wet < 0.0 || wet > 1.0) return die(name(), "Wet percent must be between 0 and 1.");
    const int inchan = toInt(field(p, 10));

    _impulse = has(4) ? getPFieldTable(4, &_impulseLength) : nullptr;
    if (!_impulse) return die(name(), "Must store impulse response in a table.");
    const float start = static_cast<float>(field(p, 5));
    // A start before the table would read before its first point.
    if (start < 0.0f) return die(name(), "Impulse start time must not be negative.");
    _impulseStart = toInt(static_cast<double>(start * SR) + 0.5);
    if (_impulseStart >= _impulseLength) return die(name(), "Impulse start time exceeds impulse duration.");

    _frames = toInt(static_cast<double>(impulseDur * SR) + 0.5);
    _half = 128;
    while (_half < _frames && _half < kMaxHalfLength) _half *= 2;
    _fftLength = 2 * _half;
    sonovar_advise(name(), "Using %d impulse response frames.  FFT length is %d.", _frames, _fftLength);
    // A block longer than half the transform would spill its convolution
    // past the buffer, and the rings would not hold the block's latency.
    if (_frames > kMaxHalfLength)
        return die(name(), "Impulse duration must be at most %d frames.", kMaxHalfLength);
    if (_frames < 1) return die(name(), "Impulse duration must be greater than zero.");
    // The overlap, the two rings, the transform and the spectrum that
    // configure makes.
    const double ringFloats = 4.0 * std::max(_half, RTBUFSAMPS);
    if (holdBytes((_frames + ringFloats + 4.0 * _fftLength) * sizeof(float)) == -1) return -1;

    if (attachInput(static_cast<float>(field(p, 1))) == -1) return -1;
    if (checkInputChannel(inchan, InputWord::kInput) == -1) return -1;
    const double latency = static_cast<double>(_frames) / SR;
    if (rtsetoutput(field(p, 0), dur + 2.0 * latency, this) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "Must have mono or stereo output.");
    _inputFrames = framesOf(dur);

    if (has(8)) {
        int windowLength = 0;
        if (const double *window = getPFieldTable(8, &windowLength)) {
            if (!Ooscili::fits(windowLength))
                return die(name(), "Window table size must be less than 32768.");
            _window = new Ooscili(SR, static_cast<float>(1.0 / latency), const_cast<double *>(window),
                                  windowLength);
        }
    }
    return static_cast<int>(nSamps());
}

int CONVOLVE1::configure() {
    if (configureInput() == -1) return -1;
    _overlap = tallyNew<float>(_frames);
    _ringLength = 2 * std::max(_half, RTBUFSAMPS);
    _wetRing = tallyNew<float>(_ringLength);
    _dryRing = tallyNew<float>(_ringLength);
    _write = 0;
    _read = _ringLength - _frames;
    _bucket = new Obucket(_frames, processBlock, this);
    _fft = new Offt(_fftLength);
    _fftBuf = _fft->getbuf();
    _spectrum = tallyNew<float>(_fftLength);
    return prepareImpulse();
}

int CONVOLVE1::prepareImpulse() {
    const int available = std::min(_frames, _impulseLength - _impulseStart);
    // Read whole: a sounding note may be drawing into the impulse's table,
    // or into the window's (the envelope reader reads it whole too).
    for (int k = 0; k < available; ++k) {
        const double v = loadTableValue(_impulse, _impulseStart + k);
        _fftBuf[k] = static_cast<float>(_window ? v * _window->next(k) : v);
    }
    std::fill(_fftBuf + available, _fftBuf + _fftLength, 0.0f);
    _fft->r2c();

    // The packed DC and Nyquist values count as one pair, like the others.
    double largest = 0.0;
    for (int i = 0; i < _half; ++i) {
        const double re = _fftBuf[2 * i], im = _fftBuf[2 * i + 1];
        largest = std::max(largest, re * re + im * im);
    }
    if (largest == 0.0) return die(name(), "Impulse response is all zeros.");
    const double scale = _impulseGain / std::sqrt(largest);
    for (int i = 0; i < _fftLength; ++i) _spectrum[i] = static_cast<float>(_fftBuf[i] * scale);
    return 0;
}

void CONVOLVE1::processBlock(const float *block, int count, void *context) {
    static_cast<CONVOLVE1 *>(context)->process(block, count);
}

void CONVOLVE1::process(const float *block, int count) {
    for (int k = 0; k < count; ++k) _fftBuf[k] = _window ? block[k] * _window->next(k) : block[k];
    std::fill(_fftBuf + count, _fftBuf + _fftLength, 0.0f);
    convolve();
    for (int k = 0; k < count; ++k) {
        _wetRing[_write] = _fftBuf[k] + _overlap[k];
        _dryRing[_write] = block[k];
        if (++_write == _ringLength) _write = 0;
        _overlap[k] = _fftBuf[count + k];
    }
}

void CONVOLVE1::convolve() {
    _fft->r2c();
    float *x = _fftBuf;
    const float *h = _spectrum;
    x[0] *= h[0];
    x[1] *= h[1];
    for (int i = 2; i < _fftLength; i += 2) {
        const float re = x[i] * h[i] - x[i + 1] * h[i + 1];
        const float im = x[i] * h[i + 1] + x[i + 1] * h[i];
        x[i] = re;
        x[i + 1] = im;
    }
    _fft->c2r();
}

void CONVOLVE1::doupdate() {
    double p[12];
    updateDeclared(p, 12);
    _amp = static_cast<float>(p[3]);
    _wet = static_cast<float>(std::clamp(p[9], 0.0, 1.0));
    _pan = static_cast<float>(p[11]);
}

int CONVOLVE1::run() {
    const int frames = framesToRun();
    if (_currentFrame < _inputFrames) {
        readInput();
        for (int f = 0; f < frames; ++f) _bucket->drop(inputSample(f));
    } else {
        for (int f = 0; f < frames; ++f) _bucket->drop(0.0f);
    }
    // The last partial block, padded, carries the end of the tail.
    if (_currentFrame + frames >= nSamps()) _bucket->flush(0.0f);

    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float out[kSpanFrames];
                           const float amp = _amp, wet = _wet, dry = 1.0f - _wet;
                           const float *wetRing = _wetRing, *dryRing = _dryRing;
                           int read = _read;
                           for (int i = 0; i < count; ++i) {
                               out[i] = amp * (dry * dryRing[read] + wet * wetRing[read]);
                               if (++read == _ringLength) read = 0;
                           }
                           _read = read;
                           emit(out, count, _pan);
                       });
}

Instrument *makeCONVOLVE1() {
    CONVOLVE1 *inst = new CONVOLVE1;
    inst->set_bus_config("CONVOLVE1");
    return inst;
}
