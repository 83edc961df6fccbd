/*
 * Implements a channel vocoder: the left input is the carrier and the right input is the
 * modulator. init validates the fields and builds band centres, either by spacing (p4 > 0) or from
 * a table (p4 = 0). It clamps those centres against half the rate, then allocates a modulator
 * band-pass, a carrier band-pass and a Balance for each band. The destructor frees all of these.
 * run calls doupdate every _period frames and, for each frame, balances each carrier band to its
 * modulator band's level, sums the bands, adds any high-passed modulator, then scales and pans the
 * result.
 */
#include "VOCODE2.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Instrument.h"
#include "PField.h"
#include "ftable.h"
#include "message.h"
#include "ugens.h"

namespace {

// Zero and subnormal band outputs count as silence.
inline double flushTiny(double v) { return std::fabs(static_cast<float>(v)) < FLT_MIN ? 0.0 : v; }

// Fields p9 onward carry defaults that are read through field(), so a note may stop after p8.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},     // p0 output start, s
    {PRead::kAtStart, 0},     // p1 input start, s
    {PRead::kAtStart, 0},     // p2 duration, s
    {PRead::kChanges, 0},     // p3 amplitude
    {PRead::kAtStart, 0},     // p4 number of bands
    {PRead::kAtStart, 0},     // p5 lowest centre, or transposition of the table
    {PRead::kAtStart, 0},     // p6 spacing factor
    {PRead::kAtStart, 0},     // p7 carrier transposition
    {PRead::kAtStart, 0},     // p8 bandwidth share
    {PRead::kAtStart, 0.01},  // p9 response time, s
    {PRead::kAtStart, 0},     // p10 high-passed modulator level
    {PRead::kAtStart, 5000},  // p11 high-pass cutoff, Hz
    {PRead::kChanges, 0},     // p12 noise amount
    {PRead::kAtStart, 1},     // p13 noise hold period, frames
    {PRead::kChanges, 0.5},   // p14 pan
    {PRead::kAtStart, 0},     // p15 centre table; else slot 2
};

}  // namespace

VOCODE2::VOCODE2() { declare(kFields); }

// Slots past _bands, and _hipass when no mix was set, stay null from their initialisers, and
// deleting null does nothing. This also covers an init that failed partway through.
VOCODE2::~VOCODE2() {
    delete _noise;
    for (int i = 0; i < vocoder::kMaxBands; ++i) {
        delete _modFilt[i];
        delete _carFilt[i];
        delete _balancer[i];
    }
    delete _hipass;
}

int VOCODE2::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const int bands = toInt(p[4]);
    const double lowest = p[5], spacing = p[6], transposition = p[7], proportion = p[8];
    const double response = field(p, 9);
    _hipassMix = static_cast<float>(field(p, 10));
    const double cutoff = field(p, 11);
    const int noisePeriod = toInt(field(p, 13));

    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    // Refused because emit pans a single signal onto at most two channels.
    if (outputChannels() > 2) return die(name(), "Output must be either mono or stereo.");
    if (_inChannels != 2)
        return die(name(), "Must use 2 input channels: 'left' for carrier; 'right' for modulator.");

    // The hold period is clamped to at least one frame, so a p13 of 0 or a negative value behaves
    // like 1.
    _noise = new SubNoiseL(noisePeriod > 1 ? noisePeriod : 1, 0);
    // The high-pass filter exists only when the mix is positive, and run tests the same condition
    // before ticking it.
    if (_hipassMix > 0.0f) {
        _hipass = new Butter(SR);
        _hipass->setHighPass(cutoff);
    }
    // Written as a negated comparison so that a NaN proportion is refused too.
    if (!(proportion > 0.0)) return die(name(), "Bandwidth proportion must be greater than 0.");

    // Converts the response time to frames. For example, 0.01 s at 44100 Hz gives 441 frames, and
    // any value of 1 frame or less becomes 2.
    const int window = vocoder::responseWindow(toInt(response * SR), SR, name());

    if (bands < 0) return die(name(), "<numbands> must be zero or more.");
    std::vector<double> centres;
    if (bands > 0) {
        if (bands > vocoder::kMaxBands) return die(name(), "Can only use %d filters.", vocoder::kMaxBands);
        if (!(spacing > 1.0)) return die(name(), "Center frequency spacing factor must be greater than 1.");
        centres = vocoder::spacedCentres(bands, lowest, spacing);
    } else {
        int length = 0;
        // Reads the table given in p15, or otherwise the one in slot 2, and returns its length
        // through `length`.
        const double *table = fieldOrSlotTable(15, 2, &length);
        if (!table)
            return die(name(),
                       "Either use the center frequency table pfield (p15) or make an old-style gen function "
                       "in slot "
                       "2.");
        if (length > vocoder::kMaxBands) return die(name(), "Can only use %d filters.", vocoder::kMaxBands);
        sonovar_advise(name(), "Reading center freqs from function table...");
        // Read whole: a sounding note may be drawing into the table.
        for (int i = 0; i < length; ++i)
            centres.push_back(vocoder::tableCentre(loadTableValue(table, i), lowest,
                                                   vocoder::LowValues::kOctavePitchClass));
        // A spacing factor adds a band above each table band while there is room.
        if (spacing > 1.0)
            for (int i = 0; i < length && static_cast<int>(centres.size()) < vocoder::kMaxBands; ++i)
                centres.push_back(centres[i] * spacing);
    }
    // For example, a table of 8.00 and 1000 with a factor of 2 gives four bands: 261.6256, 1000,
    // 523.2511 and 2000 Hz.
    _bands = static_cast<int>(centres.size());

    // Clamps the centres in place to half the rate and returns widths of proportion × centre,
    // capped at 0.45 of the rate. For example, 200, 400, 800 and 1600 Hz with a proportion of 0.1
    // give widths of 20, 40, 80 and 160.
    const std::vector<double> widths = vocoder::limitBands(centres, proportion, SR, name());
    sonovar_advise(name(), "centerfreq  bandwidth");
    for (int i = 0; i < _bands; ++i) sonovar_advise(nullptr, "         %10.4f %10.4f", centres[i], widths[i]);

    // The transposition is in octave.pitch-class form and becomes an offset in octaves that is
    // added to each centre's octave value.
    const double shift = transposition != 0.0 ? octpch(transposition) : 0.0;
    for (int i = 0; i < _bands; ++i) {
        _modFilt[i] = new Butter(SR);
        _modFilt[i]->setBandPass(centres[i], widths[i]);
        // The carrier band moves with the transposition and is limited again:
        // an upward shift can pass half the rate.
        double carCentre = shift != 0.0 ? cpsoct(octcps(centres[i]) + shift) : centres[i];
        vocoder::limitCentre(carCentre, SR);
        _carFilt[i] = new Butter(SR);
        // The carrier's width comes from its own, possibly shifted centre, so it can differ from
        // the modulator band's width.
        _carFilt[i]->setBandPass(carCentre, vocoder::limitWidth(proportion * carCentre, SR));
        _balancer[i] = new Balance(SR);
        _balancer[i]->setWindowSize(window);
        // Each balancer starts at zero gain and tracks the modulator band over `window` frames.
        _balancer[i]->setInitialGain(0.0);
    }

    initAmpEnvelope(static_cast<float>(dur));
    // A resetval of 0 or less counts as 1. For example, 44100 / 1000 gives an update every 44
    // frames.
    _period = static_cast<int>(SR / (resetval > 0 ? resetval : 1));
    return static_cast<int>(nSamps());
}

void VOCODE2::doupdate() {
    double p[15];
    // p15 matters only in init, so only p0 through p14 are refreshed.
    updateDeclared(p, 15);
    _amp = formAmp(p[3]);
    _noiseAmount = static_cast<float>(field(p, 12));
    _pan = static_cast<float>(field(p, 14));
}

int VOCODE2::run() {
    readInput();
    return renderSpans(
        _period, [this] { doupdate(); },
        [this](int offset, int count) {
            // The rates and the band count are copied once per span, so one span uses a single set
            // of values.
            const float noise = _noiseAmount, hipassMix = _hipassMix;
            const double amp = _amp;
            const int bands = _bands;
            float x[kSpanFrames];
            for (int f = 0; f < count; ++f) {
                float carrier = inputSample(offset + f, 0);
                // The noise tick is scaled by 32767 and by the noise amount, and the result is
                // added to the carrier before band splitting.
                if (noise > 0.0f) carrier += static_cast<float>(_noise->tick() * 32767.0) * noise;
                const float modulator = inputSample(offset + f, 1);
                double y = 0.0;
                for (int i = 0; i < bands; ++i) {
                    // Subnormal band values are flushed to zero before they reach the balancer.
                    const double mb = flushTiny(_modFilt[i]->tick(modulator));
                    const double cb = flushTiny(_carFilt[i]->tick(carrier));
                    y += _balancer[i]->tick(cb, mb);
                }
                // The high-passed modulator bypasses the bands and is added after them, scaled by
                // the mix.
                if (hipassMix > 0.0f) y += _hipass->tick(modulator) * hipassMix;
                x[f] = static_cast<float>(y * amp);
            }
            emit(x, count, _pan);
        });
}

// Creates the instrument and applies the bus configuration registered under "VOCODE2".
Instrument *makeVOCODE2() {
    VOCODE2 *inst = new VOCODE2;
    inst->set_bus_config("VOCODE2");
    return inst;
}
