#include "StrumNote.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include "Ostrum.h"
#include "ftable.h"
#include "message.h"
#include "numeric.h"
#include "ugens.h"

StrumNote::~StrumNote() {
    RefCounted::unref(_delay);
    RefCounted::unref(_string);
}

void StrumNote::startString(float amp, int passes) {
    _string = RefCounted::ref(new StrumQueue());
    setcurstrumq(_string);
    std::lock_guard<Lockable> hold(*_string);
    sset(SR, _freq, _fundDecay, _nyqDecay, _string);
    randfill(amp, passes, _string);
}

void StrumNote::startDelay(float hz) {
    _delay = RefCounted::ref(new DelayQueue());
    setcurdelayq(_delay);
    std::lock_guard<Lockable> hold(*_delay);
    delayset(SR, hz, _delay);
    delayclean(_delay);
}

int StrumNote::takeString() {
    if (!curstrumq)
        return die(name(), "There is no current string: start one with START, START1 or VSTART1 first.");
    _string = RefCounted::ref(curstrumq);
    return 0;
}

int StrumNote::takeDelay() {
    if (!curdelayq)
        return die(name(), "There is no current feedback line: start one with START1 or VSTART1 first.");
    _delay = RefCounted::ref(curdelayq);
    return 0;
}

void StrumNote::retune(float hz) {
    std::lock_guard<Lockable> hold(*_string);
    sset(SR, hz, _fundDecay, _nyqDecay, _string);
}

void StrumNote::setDelay(float hz) {
    std::lock_guard<Lockable> hold(*_delay);
    delayset(SR, hz, _delay);
}

void StrumNote::setTuning(double pch, double fundDecay, double nyqDecay) {
    _freq = static_cast<float>(cpspch(pch));
    _fundDecay = static_cast<float>(fundDecay);
    _nyqDecay = static_cast<float>(nyqDecay);
}

int StrumNote::startFeedbackNote(const double p[]) {
    const int passes = Ostrum::squishField(name(), 11, p[11]);
    if (passes == -1) return -1;
    setTuning(p[2], p[3], p[4]);
    startString(1.0f, passes);
    startDelay(static_cast<float>(cpspch(p[7])));
    setFeedback(p[5], p[6], p[8], p[9], p[10]);
    return 0;
}

int StrumNote::initGlide(double toPch, double slot, double dur) {
    _diff = static_cast<float>(cpspch(toPch)) - _freq;
    if (openSlotCurve(_gliss, saturate_int(slot), static_cast<float>(dur),
                      "You haven't made the glissando function (table %d).") == -1)
        return -1;
    _bend = true;
    return 0;
}

void StrumNote::setFeedback(double distGain, double fbGain, double clean, double distLevel, double amp) {
    StrumFeedback &fb = _feedback;
    fb.distGain = static_cast<float>(distGain);
    // No distortion gain means no signal to feed back, not an infinite
    // multiplier.
    fb.fbMult = fb.distGain != 0.0f ? static_cast<float>(fbGain / distGain) : 0.0f;
    fb.clean = static_cast<float>(clean);
    fb.distLevel = static_cast<float>(distLevel);
    _ampMult = static_cast<float>(amp);
    fb.sample = 0.0f;
}

int StrumNote::initVibrato(double a, double b, double depth, const int *seed) {
    _vibTable = floc(2);
    if (!_vibTable) return die(name(), "You need to store a vibrato function in gen num. 2.");
    _vibLength = fsize(2);
    const double perHz = _vibLength / static_cast<double>(SR);
    _lowest = static_cast<float>(a * perHz);
    _range = static_cast<float>(_lowest - b * perHz);
    if (seed) srrand(static_cast<uint32_t>(*seed));
    _inc = _lowest + _range * (rrand() + 1.0f) * 0.5f;
    _phase = 0.0f;
    _depth = static_cast<float>(depth);
    _vibrato = true;
    return initVibratoEnvelope();
}

int StrumNote::initVibratoEnvelope() {
    if (!_vibEnv.openSlot(3, SR, static_cast<float>(getdur())))
        return die(name(), "You need to store a vibrato amp. envelope in gen num. 3.");
    return 0;
}

int StrumNote::periodOf(double v, int zeroMeans) {
    // Held above INT_MIN so that the countdowns can always step below it.
    const int period = std::max(saturate_int(v), -INT_MAX);
    return period == 0 ? zeroMeans : period;
}

int StrumNote::controlPeriodOf() {
    return saturate_int(static_cast<double>(SR) / (resetval > 0 ? resetval : 1));
}

// One vibrato cycle in samples at `inc` table points per sample. A rate of
// 0 has no cycle: the rate is drawn again after one update period.
int StrumNote::cycleOf(float inc) const {
    const double step = std::fabs(static_cast<double>(inc));
    if (!(step > 0.0)) return _period;
    return saturate_int(_vibLength / step);
}

void StrumNote::controlUpdate() {
    strumq *q = _string;
    _amp = phraseCurve() * _ampMult;
    if (_bend) sset(SR, _freq + _diff * _gliss.at(_currentFrame), _fundDecay, _nyqDecay, q);
    if (_vibrato) {
        const float e = _vibEnv.at(_currentFrame);
        const float v = oscili(e * _depth, _inc, _vibTable, _vibLength, &_phase);
        sset(SR, _freq + v, _fundDecay, _nyqDecay, q);
        // The phase runs on through the samples until the next update; it
        // may run either way, so it is brought back into the table both ways.
        const float len = static_cast<float>(_vibLength);
        float phase = std::fmod(_phase + static_cast<float>(_period) * _inc, len);
        if (phase < 0.0f) phase += len;
        _phase = phase < len ? phase : 0.0f;
    }
}

// The vibrato's rate over `frames` frames: drawn again whenever a cycle at
// the last rate has passed. Only the updates read it.
void StrumNote::stepRates(int frames) {
    int countdown = _rateCountdown;
    for (int f = 0; f < frames; ++f) {
        if (countdown-- <= 1) {
            _inc = _lowest + _range * (rrand() + 1.0f) * 0.5f;
            countdown = cycleOf(_inc);
        }
    }
    _rateCountdown = countdown;
}

void StrumNote::render(int count) {
    if (_vibrato) {
        stepRates(count - _ratesAhead);
        _ratesAhead = 0;
    }
    float x[kSpanFrames];
    if (_delay)
        strum(x, count, _string, _delay, _feedback);
    else
        strum(x, count, _string);
    const float amp = _amp;
    for (int i = 0; i < count; ++i) x[i] *= amp;
    emit(x, count, _pan);
}

int StrumNote::run() {
    // One lock per block, string first: parse-time retunes wait for the
    // block and never see the line half advanced.
    std::lock_guard<Lockable> holdString(*_string);
    std::unique_lock<Lockable> holdDelay;
    if (_delay) holdDelay = std::unique_lock<Lockable>(*_delay);
    return renderSpans(
        _period,
        [this] {
            // A rate due on an update's frame is drawn before the update
            // reads it.
            if (_vibrato) {
                stepRates(1);
                _ratesAhead = 1;
            }
            controlUpdate();
        },
        [this](int, int count) { render(count); });
}

int FeedbackFret::takeFeedbackNote(const double p[]) {
    if (takeString() == -1 || takeDelay() == -1) return -1;
    setTuning(p[2], p[3], p[4]);
    _fbFreq = static_cast<float>(cpspch(p[7]));
    setFeedback(p[5], p[6], p[8], p[9], p[10]);
    return 0;
}

int FeedbackFret::configure() {
    retune(_freq);
    setDelay(_fbFreq);
    return 0;
}
