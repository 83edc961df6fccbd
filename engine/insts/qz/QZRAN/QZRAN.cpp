#include "QZRAN.h"

#include <cmath>

#include "Instrument.h"
#include "ftable.h"
#include "message.h"
#include "ugens.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kAtStart, 0},  // p3 seed
    {PRead::kAtStart, 0},  // p4 FM (flag)
    {PRead::kAtStart, 1},  // p5 random carrier phase (flag)
    {PRead::kAtStart, 0},  // p6 grain envelope table, else slot 2
    {PRead::kAtStart, 0},  // p7 grain waveform table, else slot 3
    {PRead::kChanges, 0},  // p8 modulator frequency ratio, else slot 4
    {PRead::kChanges, 0},  // p9 modulation index, else slot 5
    {PRead::kChanges, 0},  // p10 grain frequency minimum, else slot 6
    {PRead::kChanges, 0},  // p11 grain frequency maximum, else slot 7
    {PRead::kChanges, 0},  // p12 grain speed minimum, else slot 8
    {PRead::kChanges, 0},  // p13 grain speed maximum, else slot 9
    {PRead::kChanges, 0},  // p14 grain intensity minimum, dB, else slot 10
    {PRead::kChanges, 0},  // p15 grain intensity maximum, dB, else slot 11
    {PRead::kChanges, 0},  // p16 density, else slot 12
    {PRead::kChanges, 0},  // p17 pan, else slot 13
    {PRead::kChanges, 0},  // p18 pan randomisation, else slot 14
};

// A range control as the logarithms and the grain length need it: finite,
// above 0 and small enough that rate / speed stays an int.
double rangeValue(double v) {
    if (!(v >= 0.001)) return 0.001;  // NaN too
    return v > 100000.0 ? 100000.0 : v;
}

// Exponential interpolation by r in 0 .. 1 from `low` over the ratio of
// the two ends (taken above 1 either way round): exp(r |ln high - ln low| +
// ln low), written so that equal ends give `low` exactly and a fixed speed
// gives the grain length it names.
double between(double r, double low, double high) {
    const double ratio = high >= low ? high / low : low / high;
    return low * std::pow(ratio, r);
}

struct CurveSpec {
    int field, slot;
    const char *message;
};

// The range controls, in the order their slots are tested.
const CurveSpec kFm[] = {
    {8, 4,
     "Either use the modulation frequency multiplier pfield (p8) or make an old-style gen function in slot "
     "4."},
    {9, 5, "Either use the index envelope pfield (p9) or make an old-style gen function in slot 5."},
};
const CurveSpec kRanges[] = {
    {10, 6, "Either use the min. grain frequency pfield (p10) or make an old-style gen function in slot 6."},
    {11, 7, "Either use the max. grain frequency pfield (p11) or make an old-style gen function in slot 7."},
    {12, 8, "Either use the min. grain speed pfield (p12) or make an old-style gen function in slot 8."},
    {13, 9, "Either use the max. grain speed pfield (p13) or make an old-style gen function in slot 9."},
    {14, 10,
     "Either use the min. grain intensity pfield (p14) or make an old-style gen function in slot 10."},
    {15, 11,
     "Either use the max. grain intensity pfield (p15) or make an old-style gen function in slot 11."},
    {16, 12, "Either use the grain density pfield (p16) or make an old-style gen function in slot 12."},
};
const CurveSpec kPan[] = {
    {17, 13, "Either use the pan pfield (p17) or make an old-style gen function in slot 13."},
    {18, 14, "Either use the pan randomization pfield (p18) or make an old-style gen function in slot 14."},
};

}  // namespace

QZRAN::QZRAN() { declare(kFields); }

QZRAN::~QZRAN() {
    delete _ampTable;
    delete _envelope;
    delete _carrier;
    delete _modulator;
    for (TableL *c : _curves) delete c;
    delete _speedNoise;
    delete _freqNoise;
    delete _panNoise;
    delete _intensityNoise;
    delete _phaseNoise;
}

int QZRAN::init(double p[], int n) {
    _nargs = n;
    const double dur = p[1];
    _fm = p[4] != 0.0;
    _randomPhase = field(p, 5) != 0.0;

    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "Output must be mono or stereo.");

    if (double *env = floc(1)) _ampTable = new TableL(SR, dur, env, fsize(1));

    int length = 0;
    const double *table = fieldOrSlotTable(6, 2, &length);
    if (!table)
        return die(name(),
                   "Either use the grain envelope pfield (p6) or make an old-style gen function in slot 2.");
    _envelope = new OscilL(SR, 0.0, const_cast<double *>(table), length);

    findWavetable(_waveform, 7, n, 3, "Using sine for grain waveform (no table 3).");
    _carrier = new OscilL(SR, 0.0, _waveform.data, _waveform.length);
    if (_fm) _modulator = new OscilL(SR, 0.0, _waveform.data, _waveform.length);

    auto require = [&](const CurveSpec &c) {
        if (has(c.field)) return true;
        double *points = floc(c.slot);
        if (!points) {
            die(name(), "%s", c.message);
            return false;
        }
        _curves[c.field - kFirstControl] = new TableL(SR, dur, points, fsize(c.slot));
        return true;
    };
    if (_fm)
        for (const CurveSpec &c : kFm)
            if (!require(c)) return -1;
    for (const CurveSpec &c : kRanges)
        if (!require(c)) return -1;
    if (outputChannels() == 2)
        for (const CurveSpec &c : kPan)
            if (!require(c)) return -1;

    // The factors are spread so that the sources start from different seeds;
    // the product wraps as an unsigned 32-bit number. The sources share the
    // note's one stream and each construction reseeds it, so all the draws
    // take turns on the sequence of the last seed, and nothing else that
    // plays draws from it.
    const unsigned seed = static_cast<unsigned>(toInt(p[3]));
    _speedNoise = new QZNoise(seed * 243u, _noise);
    _freqNoise = new QZNoise(seed * 734u, _noise);
    _panNoise = new QZNoise(seed * 634u, _noise);
    _intensityNoise = new QZNoise(seed * 824u, _noise);
    if (_randomPhase) _phaseNoise = new QZNoise(seed * 951u, _noise);

    _controlRate = resetval > 0 ? resetval : 1;
    _ownPeriod = static_cast<int>(SR / _controlRate);
    return static_cast<int>(nSamps());
}

double QZRAN::control(const double p[], int index) {
    if (has(index)) return p[index];
    TableL *c = _curves[index - kFirstControl];
    return c ? c->tick(static_cast<long>(currentFrame()), 1.0) : 0.0;
}

void QZRAN::doupdate() {
    double p[19];
    updateDeclared(p, 19);

    _amplitude = _ampTable ? p[2] * _ampTable->tick(static_cast<long>(currentFrame()), 1.0) : p[2];

    const double a = std::fabs(_speedNoise->tick());
    const double b = std::fabs(_freqNoise->tick());
    const double c = std::fabs(_intensityNoise->tick());
    if (_randomPhase) _phase = std::fabs(_phaseNoise->tick()) * 2.0 * M_PI;

    const double minFreq = rangeValue(control(p, 10)), maxFreq = rangeValue(control(p, 11));
    const double minSpeed = rangeValue(control(p, 12)), maxSpeed = rangeValue(control(p, 13));

    // A whole number of control periods, at least one.
    const double speed = between(a, minSpeed, maxSpeed);
    const double rate = _controlRate;
    _grainDur = 1.0 / rate + toInt(rate / speed) / rate;

    const double minDb = control(p, 14), maxDb = control(p, 15);
    _grainAmp = c < control(p, 16) ? ampdb(static_cast<float>(c * (maxDb - minDb) + minDb)) : 0.0;

    _carFreq = between(b, minFreq, maxFreq);
    if (_fm) {
        const double ratio = control(p, 8);
        numberOrAdvise(ratio, 8, "modulator frequency");
        _modFreq = ratio * _carFreq;
        _modDepth = _modFreq * control(p, 9);
    }
    if (outputChannels() == 2) {
        const double pan = control(p, 17) + control(p, 18) * _panNoise->tick();
        _grainPan = pan < 0.0 ? 0.0 : (pan > 1.0 ? 1.0 : pan);
    }
}

int QZRAN::run() {
    return renderSpans(
        _ownPeriod, [this] { doupdate(); }, [this](int, int count) { render(count); });
}

// A grain starts where the last one's frames run out, within the span.
void QZRAN::render(int count) {
    const bool stereo = outputChannels() == 2;
    const bool fm = _fm;
    const double amplitude = _amplitude;
    OscilL &envelope = *_envelope;
    OscilL &carrier = *_carrier;
    int countdown = _grainCountdown;
    float out[2 * kSpanFrames];
    for (int f = 0; f < count; ++f) {
        if (countdown <= 0) {
            if (_randomPhase) carrier.setPhase(_phase);
            // Every grain starts at the envelope's beginning, so that it
            // begins and ends where the envelope does.
            envelope.setPhase(0.0);
            _gDur = _grainDur;
            _gEnvFreq = 1.0 / _grainDur;
            _gAmp = _grainAmp;
            _gCarFreq = _carFreq;
            _gModFreq = _modFreq;
            _gModDepth = _modDepth;
            _gains[0] = static_cast<float>(std::sqrt(_grainPan));
            _gains[1] = static_cast<float>(std::sqrt(1.0 - _grainPan));
            countdown = static_cast<int>(_gDur * SR + 0.5);
        }
        --countdown;
        const double e = envelope.tick(_gEnvFreq, _gAmp);
        double y;
        if (fm) {
            const double m = _modulator->tick(_gModFreq, _gModDepth);
            y = carrier.tick(_gCarFreq + m, e);
        } else {
            y = carrier.tick(_gCarFreq, e);
        }
        const float x = static_cast<float>(y * amplitude);
        if (stereo) {
            out[2 * f] = x * _gains[0];
            out[2 * f + 1] = x * _gains[1];
        } else {
            out[f] = x;
        }
    }
    _grainCountdown = countdown;
    emitFrames(out, count);
}

Instrument *makeQZRAN() {
    QZRAN *inst = new QZRAN;
    inst->set_bus_config("QZRAN");
    return inst;
}
