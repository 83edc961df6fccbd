/*
 * Synthesises a note from a wavetable carrier with no input. init checks the depth and filter
 * types, sets the output length (0.1 s longer when filtering) and builds the filter sections, the
 * carrier, the optional modulator and the optional legacy-slot curves. It refuses the note when a
 * required control has neither a slot table nor a p-field. run divides the note into spans: before
 * each span doupdate turns p-fields and curves into member state (_amp, _carFreq, _modFreq,
 * _depth, the filter coefficients, _pan), and render then makes that many frames from the state
 * alone.
 */
#include "WIGGLE.h"

#include "ftable.h"
#include "message.h"
#include "ugens.h"

namespace {
// Only the entries marked kChanges (p2, p3 and p10–p13) are read again by doupdate. The others are
// read once, by init.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kChanges, 0},  // p3 carrier frequency: Hz, or oct.pc below 15
    {PRead::kAtStart, 0},  // p4 depth type
    {PRead::kAtStart, 0},  // p5 filter type
    {PRead::kAtStart, 1},  // p6 steepness: sections
    {PRead::kAtStart, 0},  // p7 balance (flag)
    {PRead::kAtStart, 0},  // p8 carrier wavetable, else slot 2
    {PRead::kAtStart, 0},  // p9 modulator wavetable, else slot 4
    {PRead::kChanges, 0},  // p10 modulator frequency, else slot 5
    {PRead::kChanges, 0},  // p11 modulation depth, else slot 6
    {PRead::kChanges, 0},  // p12 cutoff, Hz, else slot 7
    {PRead::kChanges, 0},  // p13 pan, else slot 8
};
}  // namespace

// The cutoff is clamped to this in doupdate.
WIGGLE::WIGGLE() : _nyquist(SR * 0.5f) { declare(kFields); }

// Parts that init never built are still null, because the header zero-fills _filt and every
// pointer starts as nullptr, so deleting them does nothing.
WIGGLE::~WIGGLE() {
    for (Butter *f : _filt) delete f;
    delete _balancer;
    delete _carrier;
    delete _modulator;
    delete _ampTable;
    delete _pitchTable;
    delete _modFreqTable;
    delete _depthTable;
    delete _cutoffTable;
    delete _panTable;
}

// The table p-field wins only when the note has that field and it holds a table; otherwise the
// legacy slot is used, with length 0 when the slot is empty. The const_cast exists only because
// the oscillator takes a non-const table.
bool WIGGLE::findTable(int index, int slot, double *&table, int &length) {
    if (has(index)) {
        if (const double *t = getPFieldTable(index, &length)) {
            table = const_cast<double *>(t);
            return true;
        }
    }
    table = floc(slot);
    length = table ? fsize(slot) : 0;
    return table != nullptr;
}

// The new curve is stretched over dur and belongs to the caller. A missing slot yields null, which
// doupdate treats as "use the p-field".
TableL *WIGGLE::slotCurve(int slot, double dur) {
    double *table = floc(slot);
    return table ? new TableL(SR, dur, table, fsize(slot)) : nullptr;
}

int WIGGLE::init(double p[], int n) {
    _nargs = n;
    const double dur = p[1];

    // An invalid depth or filter type is reported and the note plays on
    // without modulation or without filter.
    _depthType = toInt(field(p, 4));
    if (_depthType < kNoModulation || _depthType > kIndex) {
        die(name(), "Invalid depth type %d\n.", _depthType);
        _depthType = kNoModulation;
    }
    _filterType = toInt(field(p, 5));
    if (_filterType < kNoFilter || _filterType > kHighPass) {
        die(name(), "Invalid filter type %d\n.", _filterType);
        _filterType = kNoFilter;
    }
    // Filtered notes get 0.1 s of extra output so the sections can ring out after the note.
    double tail = 0.0;
    if (_filterType != kNoFilter) {
        // _sections is read only when filtering; otherwise it stays 0, so no Butter is built and
        // render's section loop does nothing.
        _sections = toInt(field(p, 6));
        if (_sections < 1 || _sections > kMaxSections)
            return die(name(), "Steepness (p6) must be an integer between 1 and %d.", kMaxSections);
        // A Balance object then matches the filtered level to the unfiltered carrier in render.
        _balance = field(p, 7) != 0.0;
        if (_balance) {
            _balancer = new Balance(SR);
            initBalance(*_balancer);
        }
        tail = 0.1;
    }

    // The output length includes the tail, so nSamps() below counts it too.
    if (rtsetoutput(p[0], dur + tail, this) == -1) return -1;
    if (outputChannels() < 1 || outputChannels() > 2) return die(name(), "Output must be mono or stereo.");

    for (int i = 0; i < _sections; ++i) _filt[i] = new Butter(SR);
    // An optional slot-1 curve that scales p2 throughout the note.
    _ampTable = slotCurve(1, dur);

    double *table = nullptr;
    int length = 0;
    if (!findTable(8, 2, table, length))
        return die(
            name(),
            "Either use the carrier wavetable pfield (p8), or make an old-style gen function in slot %d.", 2);
    _carrier = new OscilL(SR, 0.0, table, length);
    // An optional slot-3 pitch curve in octaves, applied against _reference in doupdate.
    if (double *pitch = floc(3)) _pitchTable = new TableN(SR, dur, pitch, fsize(3));

    // With no modulation, _modulator stays null and render skips it.
    if (_depthType != kNoModulation) {
        if (!findTable(9, 4, table, length))
            return die(name(),
                       "Either use the modulator wavetable pfield (p9), or make an old-style gen function in "
                       "slot %d.",
                       4);
        _modulator = new OscilL(SR, 0.0, table, length);
        _modFreqTable = slotCurve(5, dur);
        // A slot curve takes precedence over the p-field; the note is refused only when neither
        // exists.
        if (!_modFreqTable && !has(10))
            return die(name(),
                       "Either use the modulator frequency pfield (p10), or make an old-style gen function "
                       "in slot %d.",
                       5);
        _depthTable = slotCurve(6, dur);
        if (!_depthTable && !has(11))
            return die(
                name(),
                "Either use the modulator depth pfield (p11), or make an old-style gen function in slot %d.",
                6);
    }
    if (_filterType != kNoFilter) {
        _cutoffTable = slotCurve(7, dur);
        if (!_cutoffTable && !has(12))
            return die(name(),
                       "Either use the filter cutoff frequency pfield (p12), or make an old-style gen "
                       "function in slot %d.",
                       7);
    }
    if (outputChannels() == 2) {
        _panTable = slotCurve(8, dur);
        if (!_panTable && !has(13))
            return die(name(),
                       "Either use the pan pfield (p13), or make an old-style gen function in slot %d.", 8);
    }
    // cpsoct(v + 10) / cpsoct(10) is 2^v, so a curve value of −1 turns an 880 Hz carrier into 440
    // Hz.
    _reference = cpsoct(10.0);
    return static_cast<int>(nSamps());
}

void WIGGLE::doupdate() {
    // Slots p0..p13, matching the 14 declared fields.
    double p[14];
    updateDeclared(p, 14);
    const long now = static_cast<long>(currentFrame());

    _amp = static_cast<float>(_ampTable ? p[2] * _ampTable->tick(now, 1.0) : p[2]);
    // pitchHz runs only when the cached p3 reports a change; per kFields, values below 15 are
    // oct.pc and others are Hz.
    if (changed(_freqCache, static_cast<float>(p[3]))) {
        numberOrAdvise(p[3], 3, "carrier frequency");
        _baseFreq = pitchHz(p[3]);
    }
    // The curve is in octaves: +1 doubles the frequency.
    _carFreq = _pitchTable ? _baseFreq * cpsoct(_pitchTable->tick(now, 1.0) + 10.0) / _reference : _baseFreq;

    if (_depthType != kNoModulation) {
        const double mf = _modFreqTable ? _modFreqTable->tick(now, 1.0) : p[10];
        numberOrAdvise(mf, 10, "modulator frequency");
        // A negative frequency is a ratio to the carrier.
        _modFreq = mf < 0.0 ? -(mf * _carFreq) : mf;
        _depth = _depthTable ? _depthTable->tick(now, 1.0) : p[11];
        // Percent depth becomes a fraction here; render multiplies it by the carrier frequency, so
        // 50 on 200 Hz deviates by 100 Hz.
        if (_depthType == kPercent) _depth *= 0.01;
    }
    if (_filterType != kNoFilter) {
        const float c = static_cast<float>(_cutoffTable ? _cutoffTable->tick(now, 1.0) : p[12]);
        // The coefficients of every section are recomputed only when the cutoff changes.
        if (changed(_cutoffCache, c)) {
            numberOrAdvise(c, 12, "cutoff frequency");
            // A zero or negative cutoff becomes 1 Hz.
            float cutoff = c > 0.0f ? c : 1.0f;
            if (cutoff > _nyquist) cutoff = _nyquist;
            for (int i = 0; i < _sections; ++i) {
                if (_filterType == kLowPass)
                    _filt[i]->setLowPass(cutoff);
                else
                    _filt[i]->setHighPass(cutoff);
            }
        }
    }
    // A mono note leaves _pan untouched.
    if (outputChannels() == 2) _pan = static_cast<float>(_panTable ? _panTable->tick(now, 1.0) : p[13]);
}

int WIGGLE::run() {
    // renderSpans calls doupdate before each span's render, which is why render reads only member
    // state.
    return renderSpans([this] { doupdate(); }, [this](int, int count) { render(count); });
}

void WIGGLE::render(int count) {
    // Copies the controls once per span, so they hold steady across its frames.
    const double carFreq = _carFreq, modFreq = _modFreq, amp = _amp;
    const bool modulated = _depth != 0.0 && _modulator;
    // Percent: depth × carrier. Index: depth × modulator, the usual index-to-deviation rule. Index
    // 3 with a 100 Hz modulator deviates by 300 Hz.
    const double deviation = _depthType == kPercent ? _depth * carFreq : _depth * modFreq;
    const int sections = _sections;
    OscilL &carrier = *_carrier;
    float out[kSpanFrames];
    for (int f = 0; f < count; ++f) {
        // The modulator's output is in Hz and is added to the carrier frequency each frame.
        const double m = modulated ? _modulator->tick(modFreq, deviation) : 0.0;
        const double x = carrier.tick(m + carFreq, amp);
        double y = x;
        for (int i = 0; i < sections; ++i) y = _filt[i]->tick(y);
        // Balance compares y with x, the carrier before any filtering.
        if (_balancer) y = _balancer->tick(y, x);
        out[f] = static_cast<float>(y);
    }
    emit(out, count, _pan);
}

Instrument *makeWIGGLE() {
    WIGGLE *inst = new WIGGLE;
    inst->set_bus_config("WIGGLE");
    return inst;
}
