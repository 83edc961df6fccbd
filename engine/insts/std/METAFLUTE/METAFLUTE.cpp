#include "METAFLUTE.h"

#include "cfuncs.h"
#include "ftable.h"
#include "message.h"
#include "numeric.h"

namespace {

// Set at parse time by SFLUTE's init and read by LSFLUTE's, both on the
// parsing thread.
std::shared_ptr<FluteLines> g_published;

// Computed lengths are held at 0 and above: a negative one would read ahead
// of the write index, past the line. NaN holds at 0 too.
inline float atLeastZero(float v) { return v >= 0.0f ? v : 0.0f; }

constexpr const char *kNegativeLength = "Line lengths must not be negative.";

// Every field of the flutes is read once, when the note starts.
constexpr PFieldDecl kAtStart{PRead::kAtStart, 0};

// SFLUTE and LSFLUTE: p0 start, p1 duration (s), p2 noise in the breath,
// p3 and p4 the lengths of lines 1 and 2 (samples, truncated), p5
// amplitude, p6 pan.
const PFieldDecl kFixedFields[] = {kAtStart, kAtStart, kAtStart, kAtStart, kAtStart, kAtStart, kAtStart};

// BSFLUTE: p0 to p2 as SFLUTE, p3 and p4 the shortest and longest length of
// line 1, p5 and p6 of line 2 (samples, fractional), p7 amplitude, p8 pan.
const PFieldDecl kRangedFields[] = {kAtStart, kAtStart, kAtStart, kAtStart, kAtStart,
                                    kAtStart, kAtStart, kAtStart, kAtStart};

// VSFLUTE: p0 to p7 as BSFLUTE, p8 and p9 the lowest and highest vibrato
// rate of line 1, p10 and p11 of line 2 (Hz), p12 pan.
const PFieldDecl kVibratoFields[] = {kAtStart, kAtStart, kAtStart, kAtStart, kAtStart, kAtStart, kAtStart,
                                     kAtStart, kAtStart, kAtStart, kAtStart, kAtStart, kAtStart};

}  // namespace

std::shared_ptr<FluteLines> publishedFluteLines() { return g_published; }

int FluteVoice::initVoice(const double p[]) {
    const float dur = static_cast<float>(p[1]);
    if (rtsetoutput(static_cast<float>(p[0]), dur, this) == -1) return -1;
    if (!_noiseEnv.openSlot(1, SR, dur))
        return die(name(), "You haven't made the noise amp envelope (table 1).");
    if (!_outEnv.openSlot(2, SR, dur))
        return die(name(), "You haven't made the output amp envelope (table 2).");
    _noise = static_cast<float>(p[2]);
    return 0;
}

void FluteVoice::makeLines() {
    _lines = std::make_shared<FluteLines>();
    mdelset(SR, _lines->line1, _lines->record1, FluteLines::kLength);
    mdelset(SR, _lines->line2, _lines->record2, FluteLines::kLength);
}

int RangedFluteVoice::initRanges(const double p[]) {
    makeLines();
    _min1 = static_cast<float>(p[3]);
    _max1 = static_cast<float>(p[4]);
    _min2 = static_cast<float>(p[5]);
    _max2 = static_cast<float>(p[6]);
    if (_min1 < 0 || _max1 < 0 || _min2 < 0 || _max2 < 0) return die(name(), kNegativeLength);
    _amp = static_cast<float>(p[7]);
    return 0;
}

// ---- SFLUTE -------------------------------------------------------------

SFLUTE::SFLUTE() { declare(kFixedFields); }

int SFLUTE::init(double p[], int /*n*/) {
    if (initVoice(p) == -1) return -1;
    _length1 = saturate_int(p[3]);
    _length2 = saturate_int(p[4]);
    if (_length1 < 0 || _length2 < 0) return die(name(), kNegativeLength);
    makeLines();
    _amp = static_cast<float>(p[5]);
    _pan = static_cast<float>(p[6]);
    _lines->length1 = _length1;
    _lines->length2 = _length2;
    g_published = _lines;
    return static_cast<int>(nSamps());
}

int SFLUTE::run() {
    return renderSpans(
        [this] { updateEnvelopes(); },
        [this](int, int count) {
            const int length1 = _length1, length2 = _length2;
            render(
                count, [length1](const FluteLines &k) { return mdelget(k.line1, length1, k.record1); },
                [length2](const FluteLines &k) { return mdelget(k.line2, length2, k.record2); });
        });
}

// ---- LSFLUTE ------------------------------------------------------------

LSFLUTE::LSFLUTE() { declare(kFixedFields); }

int LSFLUTE::init(double p[], int /*n*/) {
    if (initVoice(p) == -1) return -1;
    _target1 = saturate_int(p[3]);
    _target2 = saturate_int(p[4]);
    if (_target1 < 0 || _target2 < 0) return die(name(), kNegativeLength);
    _lines = g_published;
    if (!_lines) return die(name(), "No SFLUTE lines to continue.");
    _amp = static_cast<float>(p[5]);
    _pan = static_cast<float>(p[6]);
    return static_cast<int>(nSamps());
}

int LSFLUTE::run() {
    return renderSpans([this] { updateEnvelopes(); },
                       [this](int, int count) {
                           const int target1 = _target1, target2 = _target2;
                           render(
                               count,
                               [target1, target2](FluteLines &k) {
                                   // The lines glide one sample a frame towards the note's lengths.
                                   if (k.length1 < target1)
                                       ++k.length1;
                                   else if (k.length1 > target1)
                                       --k.length1;
                                   if (k.length2 < target2)
                                       ++k.length2;
                                   else if (k.length2 > target2)
                                       --k.length2;
                                   return mdelget(k.line1, k.length1, k.record1);
                               },
                               [](const FluteLines &k) { return mdelget(k.line2, k.length2, k.record2); });
                       });
}

// ---- BSFLUTE ------------------------------------------------------------

BSFLUTE::BSFLUTE() { declare(kRangedFields); }

int BSFLUTE::init(double p[], int /*n*/) {
    if (initVoice(p) == -1) return -1;
    const float dur = static_cast<float>(p[1]);
    if (!_curve1.openSlot(3, SR, dur))
        return die(name(), "You haven't made the pitch-tracking curve for length 1 (table 3).");
    if (!_curve2.openSlot(4, SR, dur))
        return die(name(), "You haven't made the pitch-tracking curve for length 2 (table 4).");
    if (initRanges(p) == -1) return -1;
    _pan = static_cast<float>(p[8]);
    return static_cast<int>(nSamps());
}

int BSFLUTE::run() {
    return renderSpans(
        [this] {
            updateEnvelopes();
            _length1 = atLeastZero(_min1 + (_max1 - _min1) * _curve1.at(_currentFrame));
            _length2 = atLeastZero(_min2 + (_max2 - _min2) * _curve2.at(_currentFrame));
        },
        [this](int, int count) {
            const float length1 = _length1, length2 = _length2;
            render(
                count, [length1](const FluteLines &k) { return mdliget(k.line1, length1, k.record1); },
                [length2](const FluteLines &k) { return mdliget(k.line2, length2, k.record2); });
        });
}

// ---- VSFLUTE ------------------------------------------------------------

VSFLUTE::VSFLUTE() { declare(kVibratoFields); }

int VSFLUTE::init(double p[], int /*n*/) {
    if (initVoice(p) == -1) return -1;
    _wave1 = floc(3);
    if (!_wave1) return die(name(), "You haven't made the vibrato function for length 1 (table 3).");
    _wave2 = floc(4);
    if (!_wave2) return die(name(), "You haven't made the vibrato function for length 2 (table 4).");
    _waveLength1 = fsize(3);
    _waveLength2 = fsize(4);
    if (initRanges(p) == -1) return -1;
    _low1 = static_cast<float>(p[8] * _waveLength1 / SR);
    _high1 = static_cast<float>(p[9] * _waveLength1 / SR);
    _low2 = static_cast<float>(p[10] * _waveLength2 / SR);
    _high2 = static_cast<float>(p[11] * _waveLength2 / SR);
    _pan = static_cast<float>(p[12]);
    return static_cast<int>(nSamps());
}

int VSFLUTE::run() {
    return renderSpans(
        [this] {
            updateEnvelopes();
            // Each rate is drawn from half a span below the low rate to half
            // a span above the high one.
            _increment1 = _low1 + (_high1 - _low1) * (rrand() + 0.5f);
            _increment2 = _low2 + (_high2 - _low2) * (rrand() + 0.5f);
        },
        [this](int, int count) {
            const float increment1 = _increment1, increment2 = _increment2;
            const float min1 = _min1, span1 = _max1 - _min1, min2 = _min2, span2 = _max2 - _min2;
            float phase1 = _phase1, phase2 = _phase2;
            float length2 = 0.0f;
            render(
                count,
                [&](const FluteLines &k) {
                    const float w1 = oscili(0.5f, increment1, _wave1, _waveLength1, &phase1);
                    const float w2 = oscili(0.5f, increment2, _wave2, _waveLength2, &phase2);
                    const float length1 = atLeastZero((w1 + 0.5f) * span1 + min1);
                    length2 = atLeastZero((w2 + 0.5f) * span2 + min2);
                    return mdliget(k.line1, length1, k.record1);
                },
                [&length2](const FluteLines &k) { return mdliget(k.line2, length2, k.record2); });
            _phase1 = phase1;
            _phase2 = phase2;
        });
}

// ---- Factories ----------------------------------------------------------

namespace {

template <class T>
Instrument *makeFlute(const char *name) {
    T *inst = new T;
    inst->set_bus_config(name);
    return inst;
}

}  // namespace

Instrument *makeSFLUTE() { return makeFlute<SFLUTE>("SFLUTE"); }
Instrument *makeLSFLUTE() { return makeFlute<LSFLUTE>("LSFLUTE"); }
Instrument *makeBSFLUTE() { return makeFlute<BSFLUTE>("BSFLUTE"); }
Instrument *makeVSFLUTE() { return makeFlute<VSFLUTE>("VSFLUTE"); }
