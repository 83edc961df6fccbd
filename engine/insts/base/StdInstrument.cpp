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

double StdInstrument::lineSeconds(double longest, double now) {
    double seconds = kUnknownDelaySeconds;
    if (!std::isnan(longest)) seconds = longest < kMaxDelaySeconds ? longest : kMaxDelaySeconds;
    return now > seconds ? now : seconds;
}

double StdInstrument::longestDelay(int index, double now) const {
    const PField *f = getPField(index);
    if (!f) return lineSeconds(now, now);
    const ValueRange r = f->valueRange();
    return lineSeconds(r.known && !std::isnan(r.hi) ? r.hi : NAN, now);
}

double StdInstrument::longestPeriod(int index, double hz, FrequencyUnit unit) const {
    const double now = 1.0 / hz;
    const PField *f = getPField(index);
    if (!f) return lineSeconds(now, now);
    const ValueRange r = f->valueRange();
    double lowest = 0.0;
    if (r.known && !std::isnan(r.lo) && !std::isnan(r.hi))
        lowest = unit == FrequencyUnit::kPitch ? lowestPitchHz(r.lo, r.hi) : r.lo;
    return lineSeconds(lowest > 0.0 ? 1.0 / lowest : NAN, now);
}

double StdInstrument::lowestPitchHz(double lo, double hi) {
    double lowest = pitchHz(lo);
    if (!(lo < 15.0)) return lowest;
    // From 15 up a value is Hz: a range that reaches it holds 15 Hz.
    if (hi >= 15.0) lowest = std::fmin(lowest, 15.0);
    // Below, octave.pitch-class: the octave is the value's whole part
    // (toward 0) and each hundredth a semitone, so the frequency rises
    // from one whole number to the next, over more than an octave, and
    // falls back at the next. From lo's stretch on, the lowest value of
    // each stretch lies above the one before: lo's stretch is lowest at
    // lo, and only the next stretch's start can be lower.
    const double whole = std::trunc(lo);
    if (lo > -1.0) {
        // Stretches from n to n + 1 (-1 to 1 for the first), lowest at n.
        const double next = whole + 1.0;
        if (next <= hi && next < 15.0) lowest = std::fmin(lowest, cpspch(next));
    } else if (hi > whole) {
        // Below -1, stretches from n - 1 to n, falling toward n - 1 + 100/12
        // octaves below their top just after n - 1.
        lowest = std::fmin(lowest, cpsoct(whole + 1.0 - 100.0 / 12.0));
    }
    return lowest;
}

long StdInstrument::lineSize(const LineSize &size) const {
    double seconds = 0.0;
    switch (size.field) {
    case LineField::kDelay:
        seconds = longestDelay(size.index, size.now);
        break;
    case LineField::kPeriodHz:
        seconds = longestPeriod(size.index, size.now);
        break;
    case LineField::kPeriodPitch:
        seconds = longestPeriod(size.index, size.now, FrequencyUnit::kPitch);
        break;
    }
    return lineLength(size.least, seconds) + size.extra;
}

Odelayi *StdInstrument::makeLine(long samples, const LineSize &size) {
    Odelayi *line = new Odelayi(samples, Odelay::kMaxLength);
    line->fixLength();
    // Only a field that reads a table array can have its range widened
    // later, and only a known range can widen: an unknown one sized the
    // line for kUnknownDelaySeconds already.
    const PField *f = getPField(size.index);
    if (line->length() > 0 && f && f->tableValues() > 0 && f->valueRange().known &&
        _followedLines < kMaxFollowedLines) {
        _lines[_followedLines++] = FollowedLine{line, size, samples};
        followRanges();
    }
    return line;
}

void StdInstrument::widenBuffers() {
    // A note that will not run again (killed, ended, flushed, or made by
    // makeinstrument) needs no longer line.
    if (!playsOn()) return;
    for (int i = 0; i < _followedLines; ++i) {
        FollowedLine &l = _lines[i];
        const long samples = lineSize(l.size);
        if (samples <= l.samples) continue;
        const double bytes = static_cast<double>(samples) * sizeof(float);
        const double heldSeconds = static_cast<double>(l.samples - 2 - l.size.extra) / SR;
        // Asked once: a line that cannot be lengthened now is not asked again.
        l.samples = samples;
        if (!holdLaterBytes(bytes)) {
            if (!playsOn()) return;  // it ended meanwhile
            rterror(name(),
                    "Not enough note memory for the longer delay line that a table drawn into "
                    "asks: it needs %.0f bytes more (option note_memory). Longer delays are "
                    "held at %g seconds.",
                    bytes, heldSeconds);
            continue;
        }
        if (!l.line->offerLonger(samples)) {
            holdLaterBytes(-bytes);
            rterror(name(), "Can't allocate delay line memory. Longer delays are held at %g seconds.",
                    heldSeconds);
        }
    }
}
