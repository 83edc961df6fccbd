#include "StdInstrument.h"

#include <cstring>

#include "Ooscil.h"
#include "Option.h"
#include "PField.h"
#include "ftable.h"
#include "message.h"

bool SlotCurve::openSlot(int slot, float rate, float dur) {
    double *points = floc(slot);
    if (!points) {
        table = nullptr;
        return false;
    }
    open(points, fsize(slot), rate, dur);
    return true;
}

void SlotCurve::open(double *points, int length, float rate, float dur) {
    table = points;
    tableset(rate, dur, length, record);
}

StdInstrument::StdInstrument() = default;

StdInstrument::~StdInstrument() { delete[] _in; }

void StdInstrument::initAmpEnvelope(float dur) { _ampEnv.openSlot(1, SR, dur); }

void StdInstrument::initamp(float dur, const double p[], int ampIndex, int slot) {
    _fastUpdate = Option::fastUpdate();
    if (!_fastUpdate) {
        _ampEnv.openSlot(slot, SR, dur);
        return;
    }
    int length = 0;
    if (const double *table = getPFieldTable(ampIndex, &length)) {
        _ampEnv.open(const_cast<double *>(table), length, SR, dur);
        _ampMult = 1.0f;
    } else {
        _ampMult = static_cast<float>(p[ampIndex]);
        _ampEnv.openSlot(slot, SR, dur);
    }
    _amp = _ampMult;
}

void StdInstrument::initPhraseCurve(float dur) {
    if (!_ampEnv.openSlot(1, SR, dur)) sonovar_advise(name(), "Setting phrase curve to all 1's.");
}

int StdInstrument::initInput(float inskip, int inchan, InputWord word) {
    if (rtsetinput(inskip, this) == -1) return -1;
    return checkInputChannel(inchan, word);
}

int StdInstrument::checkInputChannel(int inchan, InputWord word) {
    _inChannels = inputChannels();
    // A negative channel would read before the frame: refused as a channel
    // past the last is.
    if (inchan < 0 || inchan >= _inChannels) {
        if (word == InputWord::kInput)
            return die(name(), "You asked for channel %d of a %d-channel input.", inchan, _inChannels);
        return die(name(), "You asked for channel %d of a %d-channel file.", inchan, _inChannels);
    }
    _inchan = inchan;
    return 0;
}

int StdInstrument::initRingDownInput(const double p[], int inchan, double ringdown, FRAMETYPE &inputFrames) {
    if (initInput(static_cast<float>(p[1]), inchan) == -1) return -1;
    if (rtsetoutput(p[0], p[2] + ringdown, this) == -1) return -1;
    inputFrames = framesOf(p[2]);
    return 0;
}

int StdInstrument::configureInput() {
    delete[] _in;
    const size_t n = static_cast<size_t>(RTBUFSAMPS) * (_inChannels > 0 ? _inChannels : 1);
    _in = new float[n]();
    return 0;
}

bool StdInstrument::readInput(FRAMETYPE inputFrames) {
    const int frames = framesToRun();
    const size_t samples = static_cast<size_t>(frames) * _inChannels;
    if (inputFrames >= 0 && _currentFrame >= inputFrames) {
        std::memset(_in, 0, samples * sizeof(float));
        return false;
    }
    rtgetin(_in, this, static_cast<int>(samples));
    if (inputFrames >= 0 && _currentFrame + frames > inputFrames) {
        const size_t live = static_cast<size_t>(inputFrames - _currentFrame) * _inChannels;
        std::memset(_in + live, 0, (samples - live) * sizeof(float));
    }
    return true;
}

int StdInstrument::checkOutputs(Outputs rule) {
    switch (rule) {
    case Outputs::kAtMostTwo:
        if (_outputChannels > 2) return die(name(), "Can't handle more than 2 output channels.");
        break;
    case Outputs::kStereo:
        if (_outputChannels != 2) return die(name(), "Output must be stereo.");
        break;
    case Outputs::kMonoOrStereo:
        if (_outputChannels > 2) return die(name(), "Use mono or stereo output only.");
        break;
    }
    return 0;
}

int StdInstrument::checkStereoInput() {
    if (inputChannels() != 2) return die(name(), "Input must be stereo.");
    return 0;
}

void StdInstrument::findWavetable(Wavetable &wt, int index, int n, int slot, const char *advisory) {
    if (n > index) {
        int length = 0;
        if (const double *table = getPFieldTable(index, &length)) {
            wt.data = const_cast<double *>(table);
            wt.length = length;
            return;
        }
    }
    if (slot > 0) {
        if (double *table = floc(slot)) {
            wt.data = table;
            wt.length = fsize(slot);
            return;
        }
    }
    sonovar_advise(name(), "%s", advisory);
    constexpr int kSineLength = 1024;
    wt.own.resize(kSineLength);
    for (int i = 0; i < kSineLength; ++i) wt.own[i] = std::sin(2.0 * M_PI * i / kSineLength);
    wt.data = wt.own.data();
    wt.length = kSineLength;
    wt.ownSine = true;
}

int StdInstrument::checkOscTable(const Wavetable &wt) {
    if (!Ooscili::fits(wt.length)) return die(name(), "wavetable must have fewer than 32768 samples.");
    return 0;
}

int StdInstrument::tableField(Wavetable &wt, int index, int n) {
    int length = 0;
    const double *table = n > index ? getPFieldTable(index, &length) : nullptr;
    if (!table) return die(name(), "Wavetable p-field p%d is not a table.", index);
    wt.data = const_cast<double *>(table);
    wt.length = length;
    return checkOscTable(wt);
}

int StdInstrument::openSlotCurve(SlotCurve &curve, int slot, float dur, const char *message) {
    if (curve.openSlot(slot, SR, dur)) return 0;
    return die(name(), message, slot);
}

// ---- Delay lines ---------------------------------------------------------

const double *StdInstrument::knownValues(int index, const double *now, int *count) const {
    const PField *f = getPField(index);
    *count = 1;
    if (!f || dynamic_cast<const ConstPField *>(f)) return now;
    // A table is read between its values: a line that holds the longest of
    // them holds every delay read from it.
    if (dynamic_cast<const TablePField *>(f) && f->values() > 0) {
        *count = f->values();
        return static_cast<const double *>(*f);
    }
    *count = 0;
    return nullptr;
}

long StdInstrument::holdLineUpTo(double least, double most) {
    if (holdLine(least) == -1) return -1;
    double extra = std::floor(most - least);
    // Notes that start meanwhile take from the same budget: what is free
    // now is only a first guess, halved until it fits.
    const double room = static_cast<double>(Option::noteMemory() - heldBytesTotal()) / sizeof(float);
    if (extra > room) extra = std::floor(room);
    while (extra >= 1.0) {
        if (growBytes(this, static_cast<long>(extra) * static_cast<long>(sizeof(float))))
            return static_cast<long>(extra);
        extra = std::floor(extra / 2.0);
    }
    return 0;
}

double StdInstrument::longestDelay(int index, double now) const {
    int count = 0;
    const double *values = knownValues(index, &now, &count);
    if (!values) return kMaxDelaySeconds;
    double longest = now;
    // The table may be drawn by a sounding note meanwhile: each element is
    // read whole.
    for (int i = 0; i < count; ++i) {
        const double v = loadTableValue(values, i);
        if (v > longest) longest = v;
    }
    return longest < kMaxDelaySeconds ? longest : kMaxDelaySeconds;
}
