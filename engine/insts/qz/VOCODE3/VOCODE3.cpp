/*
 * Implements VOCODE3. init reads the modulator and carrier centre tables (p4, p5), which must have
 * equal length, plus an optional band map (p6) and scaling table (p7). It then builds, for every
 * band, a modulator equaliser, a carrier equaliser and a balancer. run reads the input and hands
 * renderSpans two lambdas. doupdate re-reads the changing fields and resets only the filters whose
 * table entry or shared Q and transposition moved. The frame lambda adds up each band's balanced
 * carrier. _modOut keeps each modulator band's latest output so that hold can copy it into _held.
 */
#include "VOCODE3.h"

#include <cmath>

#include "PField.h"
#include "message.h"
#include "ugens.h"
#include "vocoder_bands.h"

namespace {

// The response time's balancer window: at least two frames.
int windowFrames(double seconds, float rate) {
    // Rounds to the nearest frame: 0.01 s at 44100 gives 441.5, which becomes 441. The negated
    // test sends NaN and anything under 2 frames to 2. The upper clamp keeps the int cast from
    // overflowing on a huge response time.
    const double frames = seconds * rate + 0.5;
    if (!(frames >= 2.0)) return 2;
    return frames < 2147483647.0 ? static_cast<int>(frames) : 2147483647;
}

// The fields marked kChanges are exactly the ones doupdate reads again (p3, p8 to p14). The fields
// marked kAtStart are used only in init.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},     // p0 output start, s
    {PRead::kAtStart, 0},     // p1 input start, s
    {PRead::kAtStart, 0},     // p2 duration, s
    {PRead::kChanges, 0},     // p3 amplitude
    {PRead::kAtStart, 0},     // p4 modulator centre table
    {PRead::kAtStart, 0},     // p5 carrier centre table
    {PRead::kAtStart, 0},     // p6 band map table
    {PRead::kAtStart, 0},     // p7 scaling table
    {PRead::kChanges, 0},     // p8 modulator transposition
    {PRead::kChanges, 0},     // p9 carrier transposition
    {PRead::kChanges, 0},     // p10 modulator Q
    {PRead::kChanges, 0},     // p11 carrier Q
    {PRead::kChanges, 0.01},  // p12 response time, s
    {PRead::kChanges, 0},     // p13 hold
    {PRead::kChanges, 0.5},   // p14 pan
};

}  // namespace

// The clamp limit for bandFrequency is fixed once from the rate.
VOCODE3::VOCODE3() : _nyquist(SR * 0.5f) { declare(kFields); }

VOCODE3::~VOCODE3() = default;

// With a nonzero transposition, a Hz value (15 or more) goes to linear octaves, the transposition
// is added, and the result goes back to Hz. An octave value gets the transposition added directly.
// With no transposition, octaves are converted and Hz pass through unchanged. Example: 1000 Hz
// with transposition 1 gives cpsoct(octcps(1000)+1) = 2000 Hz, and 9.0 with transposition 1 gives
// cpsoct(10.0) ≈ 1046.5 Hz.
float VOCODE3::bandFrequency(double value, float octaves) const {
    const float v = static_cast<float>(value);
    double f;
    if (octaves != 0.0f)
        f = v >= 15.0f ? cpsoct(octaves + octcps(v)) : cpsoct(octaves + v);
    else
        f = v < 15.0f ? cpsoct(v) : v;
    // A table value of 15 reads as 15 Hz and is raised to 20 Hz here. Any result above _nyquist is
    // lowered to it.
    if (!(f >= 20.0)) return 20.0f;  // NaN too
    return f > _nyquist ? _nyquist : static_cast<float>(f);
}

// Each in-range entry is truncated, so 1.7 with three bands pairs the modulator band with carrier
// band 1. A NaN entry fails both comparisons and is treated as outside.
bool VOCODE3::readMap(const double *table) {
    bool inside = true;
    for (int l = 0; l < _bands; ++l) {
        // Read whole: a sounding note may be drawing the table.
        const double e = loadTableValue(table, l);
        if (e >= 0.0 && e < _bands)
            _map[l] = static_cast<int>(e);
        else
            inside = false;
    }
    return inside;
}

int VOCODE3::init(double p[], int n) {
    _nargs = n;
    // p0 to p11 are required. The response time, hold and pan (p12 to p14) may be left off.
    if (n < 12)
        return die(name(),
                   "Usage: VOCODE3(outskip, inskip, dur, amp, modtable, cartable, maptable, scaletable, "
                   "modtransp, cartransp, modQ, carQ[, responsetime, hold, pan])");
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "Output must be either mono or stereo.");
    // run reads channel 0 as the carrier and channel 1 as the modulator.
    if (_inChannels != 2)
        return die(name(), "Must use 2 input channels: 'left' for carrier; 'right' for modulator.");

    int length = 0;
    _modTable = getPFieldTable(4, &length);
    if (!_modTable) return die(name(), "p4 must have the modulator center freq. table.");
    // Every band is filtered twice and balanced at every frame.
    if (capAbove("Modulator table size (p4)", length, vocoder::kMaxBands, "bands") == -1) return -1;
    // The band count comes from the modulator table; the carrier, map and scaling tables must all
    // match it.
    _bands = length;
    _carTable = getPFieldTable(5, &length);
    if (!_carTable) return die(name(), "p5 must have the carrier center freq. table.");
    if (length != _bands)
        return die(name(), "Modulator and carrier center freq. tables must be the same size.");

    _map.resize(_bands);
    // Without a p6 table, each modulator band l is paired with carrier band l.
    for (int l = 0; l < _bands; ++l) _map[l] = l;
    _mapTable = getPFieldTable(6, &length);
    if (_mapTable) {
        if (length != _bands)
            return die(
                name(),
                "Center freq. mapping table (p6) must be the same size as the modulator and carrier tables.");
        // In init an out-of-range entry refuses the note. When doupdate rereads the map, the same
        // entry only keeps the old pairing.
        if (!readMap(_mapTable))
            return die(name(), "Center freq. mapping table (p6) values must be between 0 and %d.",
                       _bands - 1);
    }
    _scaleTable = getPFieldTable(7, &length);
    // The scaling table is optional; without it, run adds the balancer outputs unscaled.
    if (_scaleTable && length != _bands)
        return die(
            name(),
            "The carrier scaling table must be the same size (%d elements) as the carrier frequency table.",
            _bands);

    _modTransp = static_cast<float>(p[8]);
    _carTransp = static_cast<float>(p[9]);
    _modQ = static_cast<float>(p[10]);
    _carQ = static_cast<float>(p[11]);
    // A Q of 0 or below has no defined response.
    if (!(_modQ > 0.0f && _carQ > 0.0f)) return die(name(), "Filter Q must be greater than 0.");

    sonovar_advise(nullptr, "VOCODE3:  mod. CF\tcar. CF  [Hz, after transp]");
    sonovar_advise(nullptr, "          (Q=%2.1f)\t(Q=%2.1f)", p[10], p[11]);
    sonovar_advise(nullptr, "          -----------------------------------------");

    // Each balancer starts with a 200-frame window. doupdate replaces it whenever the response
    // time differs from _response, which starts at kLowestFloat.
    _modFilt.assign(_bands, Oequalizer(SR, OeqBandPassCPG));
    _carFilt.assign(_bands, Oequalizer(SR, OeqBandPassCPG));
    _balancer.assign(_bands, Obalance(SR, 200));
    // Both vectors start at zero, so turning hold on before any frame has run freezes every band
    // at silence.
    _held.assign(_bands, 0.0f);
    _modOut.assign(_bands, 0.0f);
    // These vectors record the raw table values the filters were built from. doupdate compares the
    // live tables against them to find entries that have been redrawn.
    _modApplied.resize(_bands);
    _carApplied.resize(_bands);
    for (int l = 0; l < _bands; ++l) {
        // Read whole, and once: a sounding note may be drawing into the
        // tables, and the filters are set from the values recorded as applied.
        const double mod = loadTableValue(_modTable, l), car = loadTableValue(_carTable, l);
        const float mf = bandFrequency(mod, _modTransp);
        const float cf = bandFrequency(car, _carTransp);
        _modFilt[l].setparams(mf, _modQ, 0.0f);
        _carFilt[l].setparams(cf, _carQ, 0.0f);
        _modApplied[l] = mod;
        _carApplied[l] = car;
        sonovar_advise(nullptr, "          %7.1f\t%7.1f", mf, cf);
    }
    return static_cast<int>(nSamps());
}

void VOCODE3::doupdate() {
    double p[15];
    // The tables' entries are compared below; their fields are read once.
    updateDeclared(p, 15);
    _amp = static_cast<float>(p[3]);

    // A Q that is no longer above 0 leaves the last valid one in place.
    const float modQ = p[10] > 0.0 ? static_cast<float>(p[10]) : _modQ;
    const float carQ = p[11] > 0.0 ? static_cast<float>(p[11]) : _carQ;
    const float modTransp = static_cast<float>(p[8]), carTransp = static_cast<float>(p[9]);
    // A moved Q or transposition resets every filter on that side. Otherwise only bands whose
    // table entry differs from the recorded value are reset.
    const bool modMoved = modQ != _modQ || modTransp != _modTransp;
    const bool carMoved = carQ != _carQ || carTransp != _carTransp;
    _modQ = modQ;
    _modTransp = modTransp;
    _carQ = carQ;
    _carTransp = carTransp;
    for (int l = 0; l < _bands; ++l) {
        if (modMoved || _modTable[l] != _modApplied[l]) {
            _modApplied[l] = _modTable[l];
            _modFilt[l].setparams(bandFrequency(_modTable[l], _modTransp), _modQ, 0.0f);
        }
        if (carMoved || _carTable[l] != _carApplied[l]) {
            _carApplied[l] = _carTable[l];
            _carFilt[l].setparams(bandFrequency(_carTable[l], _carTransp), _carQ, 0.0f);
        }
    }
    if (_mapTable) readMap(_mapTable);

    const float response = static_cast<float>(field(p, 12));
    // The window is recomputed only when the response time changes, and the new window is applied
    // to all balancers at once.
    if (changed(_response, response))
        for (Obalance &b : _balancer) b.setwindow(windowFrames(response, SR));

    // Each change to a nonzero hold value takes a new snapshot of the modulator outputs. While
    // hold stays on, run neither steps the modulator filters nor overwrites _modOut.
    const int hold = toInt(field(p, 13));
    if (hold != _holdValue) {
        _holdValue = hold;
        if (hold != 0)
            for (int l = 0; l < _bands; ++l) _held[l] = _modOut[l];
    }
    _hold = _holdValue != 0;
    _pan = static_cast<float>(field(p, 14));
}

int VOCODE3::run() {
    readInput();
    return renderSpans([this] { doupdate(); },
                       [this](int offset, int count) {
                           // These values are copied once per span, so a change made by doupdate
                           // takes effect only at the next span. x holds kSpanFrames, so count
                           // must not exceed that.
                           const float amp = _amp;
                           const bool hold = _hold;
                           const int bands = _bands;
                           float x[kSpanFrames];
                           for (int f = 0; f < count; ++f) {
                               const float carrier = inputSample(offset + f, 0);
                               const float modulator = inputSample(offset + f, 1);
                               float y = 0.0f;
                               for (int l = 0; l < bands; ++l) {
                                   float mb;
                                   if (hold) {
                                       mb = _held[l];
                                   } else {
                                       mb = _modFilt[l].next(modulator);
                                       _modOut[l] = mb;
                                   }
                                   // A carrier band named by several map entries steps once
                                   // for each.
                                   const float cb = _carFilt[_map[l]].next(carrier);
                                   // The balancer scales the carrier band cb to the level of the
                                   // modulator band mb, using the window set in doupdate.
                                   float z = _balancer[l].next(cb, mb);
                                   if (_scaleTable) z *= static_cast<float>(_scaleTable[l]);
                                   y += z;
                               }
                               // The sum of all bands is scaled by the amplitude and emitted at
                               // the span's pan.
                               x[f] = y * amp;
                           }
                           emit(x, count, _pan);
                       });
}

// The factory sets the bus configuration under the instrument's name.
Instrument *makeVOCODE3() {
    VOCODE3 *inst = new VOCODE3;
    inst->set_bus_config("VOCODE3");
    return inst;
}
