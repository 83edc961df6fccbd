/*
 * Implements VOCODESYNTH. init builds the band centres in one of two ways: spaced from a base by a
 * factor (p4 to p6), or read and sorted from a table (p20 or slot 4). It limits them below half
 * the rate and then builds, per band, a Butterworth band-pass, an RMS follower, an optional
 * one-pole smoother, an envelope ramp and a wavetable oscillator at the possibly transposed
 * centre. In run, each input frame feeds every band. A band's level opens or closes its gate
 * against the threshold, and the oscillator is added scaled by the level, the ramp and the band's
 * scaling factor. After the input ends, doupdate stops, every gate is released and the bands fade
 * at their last levels.
 */
#include "VOCODESYNTH.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Ooscil.h"
#include "PField.h"
#include "ftable.h"
#include "legacyfuncs.h"
#include "message.h"
#include "ugens.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},      // p0 output start, s
    {PRead::kAtStart, 0},      // p1 input start, s
    {PRead::kAtStart, 0},      // p2 input duration, s
    {PRead::kChanges, 0},      // p3 amplitude
    {PRead::kAtStart, 0},      // p4 number of bands
    {PRead::kAtStart, 0},      // p5 lowest centre, or transposition of the table
    {PRead::kAtStart, 0},      // p6 spacing factor
    {PRead::kAtStart, 0},      // p7 oscillator transposition
    {PRead::kAtStart, 0},      // p8 bandwidth share
    {PRead::kAtStart, 0.01},   // p9 response time, s
    {PRead::kAtStart, 0.5},    // p10 smoothness
    {PRead::kAtStart, 0},      // p11 gate threshold
    {PRead::kAtStart, 0.001},  // p12 attack, s
    {PRead::kAtStart, 0.01},   // p13 release, s
    {PRead::kAtStart, 0},      // p14 high-passed modulator level
    {PRead::kAtStart, 5000},   // p15 high-pass cutoff, Hz
    {PRead::kAtStart, 0},      // p16 input channel
    {PRead::kChanges, 0.5},    // p17 pan
    {PRead::kAtStart, 0},      // p18 oscillator wavetable; else slot 2
    {PRead::kAtStart, 0},      // p19 scaling curve; else slot 3
    {PRead::kAtStart, 0},      // p20 centre table; else slot 4
};
}  // namespace

VOCODESYNTH::VOCODESYNTH() { declare(kFields); }

// The per-band arrays start as nulls, so unbuilt slots up to kMaxBands are null and deleting them
// does nothing.
VOCODESYNTH::~VOCODESYNTH() {
    for (int i = 0; i < vocoder::kMaxBands; ++i) {
        delete _bandpass[i];
        delete _osc[i];
        delete _follower[i];
        delete _smoother[i];
        delete _ramp[i];
    }
    delete _hipass;
    delete _ampTable;
    delete[] _scaling;
}

// Smoothness 0 gives log10(0.1) = -1, which means no smoother, and any smoothness up to about
// 0.0909 gives a pole of 0 or less. Smoothness 0.5 gives log10(5.05) ≈ 0.703. Smoothness 1 gives
// 1, which is capped at 0.9999.
double VOCODESYNTH::smoothingPole(double smoothness) {
    const double pole = std::log10(smoothness * 9.9 + 0.1);
    return pole > 0.9999 ? 0.9999 : pole;
}

int VOCODESYNTH::init(double p[], int n) {
    _nargs = n;
    const double dur = p[2];
    const int bands = toInt(p[4]);
    const double lowest = p[5], spacing = p[6], transposition = p[7], proportion = p[8];
    const double response = field(p, 9), smoothness = field(p, 10);
    const double threshold = field(p, 11);
    const double attack = field(p, 12), release = field(p, 13);
    _hipassMix = static_cast<float>(field(p, 14));
    const double cutoff = field(p, 15);
    const int inchan = toInt(field(p, 16));

    // The negated comparisons here and below also refuse NaN.
    if (!(proportion > 0.0)) return die(name(), "Bandwidth proportion must be greater than 0.");
    const int window = vocoder::responseWindow(toInt(response * SR + 0.5), SR, name());
    if (!(smoothness >= 0.0 && smoothness <= 1.0)) return die(name(), "Smoothness must be between 0 and 1.");
    const double pole = smoothingPole(smoothness);
    if (!(threshold >= 0.0 && threshold <= 1.0)) return die(name(), "Threshold must be between 0 and 1.");
    // The threshold is scaled from 0 to 1 into sample units, so 0.5 becomes 16384. run compares
    // each band's level against it.
    _threshold = threshold * 32768.0;
    if (!(attack >= 0.0)) return die(name(), "Attack time must be positive.");
    if (!(release >= 0.0)) return die(name(), "Release time must be positive.");
    // This is a per-frame rate: a 0.001 s attack at 44100 gives 1/44.1 ≈ 0.0227, and a zero time
    // gives 1.
    _attackRate = attack == 0.0 ? 1.0 : 1.0 / SR / attack;
    _releaseRate = release == 0.0 ? 1.0 : 1.0 / SR / release;
    // The high-pass is built only for a positive mix, and run checks the same condition before
    // ticking it.
    if (_hipassMix > 0.0f) {
        _hipass = new Butter(SR);
        _hipass->setHighPass(cutoff);
    }

    // The output lasts the input duration plus the release, so the bands released when the input
    // ends can fade out.
    if (rtsetoutput(p[0], release + dur, this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "Output must be either mono or stereo.");
    if (checkInputChannel(inchan) == -1) return -1;

    std::vector<double> centres;
    if (bands > 0) {
        if (bands > vocoder::kMaxBands) return die(name(), "Can only use %d filters.", vocoder::kMaxBands);
        // A factor of 1 or less would keep the centres from rising from band to band.
        if (!(spacing > 1.0)) return die(name(), "Center frequency spacing factor must be greater than 1.");
        sonovar_advise(name(), "Building center freqs above %g...", pitchHz(lowest));
        centres = vocoder::spacedCentres(bands, lowest, spacing);
    } else if (bands == 0) {
        int length = 0;
        const double *table = fieldOrSlotTable(20, 4, &length);
        if (!table)
            return die(name(),
                       "Either use the center frequency table pfield (p20) or make an old-style gen function "
                       "in slot "
                       "4.");
        if (length > vocoder::kMaxBands) return die(name(), "Can only use %d filters.", vocoder::kMaxBands);
        sonovar_advise(name(), "Reading center freqs from function table 4...");
        // A nonzero p6 reads values below 15 as linear octaves, and zero reads them as
        // octave.pitch-class. In this mode p5 is the transposition.
        const vocoder::LowValues low =
            toInt(spacing) != 0 ? vocoder::LowValues::kLinearOctave : vocoder::LowValues::kOctavePitchClass;
        // Read whole: a sounding note may be drawing into the table.
        for (int i = 0; i < length; ++i)
            centres.push_back(vocoder::tableCentre(loadTableValue(table, i), lowest, low));
        // Sorting runs the bands, and so the scaling curve, from low to high whatever the table's
        // order.
        std::sort(centres.begin(), centres.end());
    } else {
        return die(name(), "<numbands> must be zero or more.");
    }
    _bands = static_cast<int>(centres.size());

    // limitBands lowers any centre above half the rate and returns one width per centre,
    // proportion × centre capped at 0.45 of the rate. For example, 1000 Hz with proportion 0.1
    // gives 100 Hz.
    const std::vector<double> widths = vocoder::limitBands(centres, proportion, SR, name());
    sonovar_advise(name(), "centerfreq  bandwidth");
    for (int i = 0; i < _bands; ++i)
        sonovar_advise(nullptr, "              %10.4f %10.4f", centres[i], widths[i]);

    // p7 is octave.pitch-class and octpch turns it into linear octaves, so 1.00 gives one octave.
    // A value of 0 means no shift.
    const double shift = transposition != 0.0 ? octpch(transposition) : 0.0;
    _inputFrames = framesOf(dur);
    // A table in slot 1, if one exists, becomes an amplitude envelope over the input duration and
    // is read in doupdate.
    if (double *env = floc(1)) _ampTable = new TableL(SR, dur, env, fsize(1));

    int length = 0;
    const double *wave = fieldOrSlotTable(18, 2, &length);
    if (!wave) return die(name(), "Use the carrier waveform pfield (p18).");
    _wavetable.data = const_cast<double *>(wave);
    _wavetable.length = length;
    if (checkOscTable(_wavetable) == -1) return -1;

    const double *curve = fieldOrSlotTable(19, 3, &length);
    if (!curve)
        return die(
            name(),
            "Either use the scaling curve table pfield (p19) or make an old-style gen function in slot 3.");
    // The curve is resampled to exactly one factor per band, whatever its own length.
    _scaling = resample_gen(curve, length, _bands, LINEAR_INTERP);
    if (!_scaling) return die(name(), "No memory for resizing scaling table.");

    for (int i = 0; i < _bands; ++i) {
        _bandpass[i] = new Butter(SR);
        _bandpass[i]->setBandPass(centres[i], widths[i]);
        // The oscillator uses the limited centre shifted in linear octaves, so 440 Hz shifted by 1
        // plays at 880 Hz.
        const double f = shift != 0.0 ? cpsoct(octcps(centres[i]) + shift) : centres[i];
        _osc[i] = new Ooscili(SR, static_cast<float>(f), _wavetable.data, _wavetable.length);
        _follower[i] = new RMS(SR);
        _follower[i]->setWindowSize(window);
        // With no positive pole, the smoother slot stays null and run skips it.
        if (pole > 0.0) {
            _smoother[i] = new QZOnePole(SR);
            _smoother[i]->setPole(pole);
        }
        _ramp[i] = new Envelope(SR);
    }
    return static_cast<int>(nSamps());
}

void VOCODESYNTH::doupdate() {
    double p[18];
    updateDeclared(p, 18);
    // The amplitude is p3 times the envelope value at the current frame, when a slot 1 envelope
    // exists.
    _amp =
        static_cast<float>(_ampTable ? p[3] * _ampTable->tick(static_cast<long>(currentFrame()), 1.0) : p[3]);
    _pan = static_cast<float>(field(p, 17));
}

int VOCODESYNTH::run() {
    readInput();
    // Updates stop with the input: after it the bands only fade out.
    return renderSpans(
        [this] {
            // Once the input ends, amplitude and pan stay at their last values for the rest of the
            // release.
            if (_currentFrame < _inputFrames) doupdate();
        },
        [this](int offset, int count) {
            const double amp = _amp;
            const FRAMETYPE first = _currentFrame;
            float x[kSpanFrames];
            for (int f = 0; f < count; ++f) {
                float s = 0.0f;
                if (first + f < _inputFrames)
                    s = inputSample(offset + f);
                else
                    _inputDone = true;
                double sum = 0.0;
                for (int b = 0; b < _bands; ++b) {
                    float level;
                    if (!_inputDone) {
                        // The chain is band-pass, then RMS follower, then the optional smoother,
                        // and the result is the band's level for this frame.
                        double v = _follower[b]->tick(_bandpass[b]->tick(s));
                        if (_smoother[b]) v = _smoother[b]->tick(v);
                        level = static_cast<float>(v);
                        _lastLevel[b] = level;
                        // _gate makes keyOn and keyOff fire only on a crossing, rather than on
                        // every frame above or below the threshold.
                        if (level >= _threshold) {
                            if (!_gate[b]) {
                                _ramp[b]->setRate(_attackRate);
                                _ramp[b]->keyOn();
                                _gate[b] = 1;
                            }
                        } else if (_gate[b]) {
                            _ramp[b]->setRate(_releaseRate);
                            _ramp[b]->keyOff();
                            _gate[b] = 0;
                        }
                    } else {
                        // After the input every band fades out at its last level.
                        if (_gate[b]) {
                            _ramp[b]->setRate(_releaseRate);
                            _ramp[b]->keyOff();
                            _gate[b] = 0;
                        }
                        // The frozen level keeps the oscillator sounding while the release ramp
                        // brings it down.
                        level = _lastLevel[b];
                    }
                    const double e = _ramp[b]->tick();
                    // A closed ramp skips the oscillator entirely, so its phase does not advance
                    // while the band is silent.
                    if (e > 0.0) sum += static_cast<float>(level * e * _scaling[b]) * _osc[b]->next();
                }
                // The high-passed input is mixed in without the band gating; once the input ends,
                // s is 0.
                if (_hipassMix > 0.0f) sum += _hipass->tick(s) * _hipassMix;
                // The sum for all bands is scaled by the span's amplitude, which is a double
                // copied at the start of the span.
                x[f] = static_cast<float>(sum * amp);
            }
            emit(x, count, _pan);
        });
}

Instrument *makeVOCODESYNTH() {
    VOCODESYNTH *inst = new VOCODESYNTH;
    inst->set_bus_config("VOCODESYNTH");
    return inst;
}
