#include "JCHOR.h"

#include <algorithm>
#include <new>

#include "ftable.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},   // p0 start, s
    {PRead::kAtStart, 0},   // p1 inskip, s
    {PRead::kAtStart, 0},   // p2 output duration, s
    {PRead::kAtStart, 0},   // p3 grain duration, s
    {PRead::kAtStart, 0},   // p4 p3 is the transposed grain (flag)
    {PRead::kAtStart, 0},   // p5 transposition, oct.pc
    {PRead::kAtStart, 0},   // p6 voices
    {PRead::kChanges, 0},   // p7 grain amplitude minimum
    {PRead::kChanges, 0},   // p8 grain amplitude maximum
    {PRead::kChanges, 0},   // p9 wait minimum, s
    {PRead::kChanges, 0},   // p10 wait maximum, s
    {PRead::kAtStart, 0},   // p11 seed
    {PRead::kAtStart, -1},  // p12 input channel; -1 the mean of all
    {PRead::kChanges, 1},   // p13 amplitude
    {PRead::kAtStart, 0},   // p14 grain envelope table, else slot 2
};
}  // namespace

JCHOR::JCHOR() { declare(kFields); }

JCHOR::~JCHOR() = default;

int JCHOR::init(double p[], int n) {
    _nargs = n;
    if (n < 12) return die(name(), "Not enough pfields.");
    const float outskip = static_cast<float>(p[0]);
    const float inskip = static_cast<float>(p[1]);
    const float outdur = static_cast<float>(p[2]);
    _grainDur = static_cast<float>(p[3]);
    _grainAsTransposed = p[4] != 0.0;
    _voiceCount = toInt(p[6]);
    const float minAmp = static_cast<float>(p[7]), maxAmp = static_cast<float>(p[8]);
    const float minWait = static_cast<float>(p[9]), maxWait = static_cast<float>(p[10]);
    _seed = static_cast<float>(p[11]);
    _inchan = toInt(field(p, 12));

    if (attachInput(inskip) == -1) return -1;
    if (rtsetoutput(outskip, outdur, this) == -1) return -1;

    if (outputChannels() > 2) return die(name(), "Output must have no more than two channels.");
    if (_voiceCount < 1) return die(name(), "Must have at least one voice.");
    if (capAbove("Voices (p6)", _voiceCount, kMaxVoices, "voices") == -1) return -1;
    if (minAmp < 0.0f || maxAmp < 0.0f || maxAmp < minAmp)
        return die(name(), "Grain amplitude range confused.");
    if (minWait < 0.0f || maxWait < 0.0f || maxWait < minWait)
        return die(name(), "Grain wait range confused.");
    if (_seed < 0.0f || _seed > 1.0f) return die(name(), "Seed must be between 0 and 1 inclusive.");
    // A grain of no frames has nothing to replay.
    if (!(_grainDur > 0.0f)) return die(name(), "Grain duration must be greater than 0.");
    // A mono input is read whatever p12 says; a wider one must name a
    // channel it has, or -1 for the mean of all.
    if (_inChannels == 1) {
        _inchan = 0;
    } else if (_inchan != -1 && (_inchan < 0 || _inchan >= _inChannels)) {
        return die(name(), "You asked for channel %d of a %d-channel file.", _inchan, _inChannels);
    }

    _ampRange = maxAmp - minAmp;
    _minAmp = minAmp;
    _minWait = minWait * SR;
    _waitRange = (maxWait - minWait) * SR;
    initAmpEnvelope(outdur);

    int length = 0;
    const double *table = fieldOrSlotTable(14, 2, &length);
    if (!table || length < 1)
        return die(name(),
                   "Either use the grain envelope pfield (p14) or make an old-style gen function in slot %d.",
                   2);
    _grainEnv = table;
    _grainEnvLength = length;

    // The grain is made on the first run, from the input; its length is
    // known now, so its memory is taken here and never on the render thread.
    _ratio = cpsoct(octpch(p[5]) + 10.0) / cpsoct(10.0);
    if (!(_ratio > 0.0) || !std::isfinite(_ratio)) _ratio = 1.0;
    const double grainSecs = _grainAsTransposed ? _grainDur : _grainDur / _ratio;
    if (capAbove("Grain duration (p3), before and after transposition (p5),",
                 std::max(grainSecs, grainSecs * _ratio), kMaxGrainSeconds, "seconds") == -1)
        return -1;
    _grainDur = static_cast<float>(grainSecs);
    _grainLength = toInt(grainSecs * SR + 0.5);
    if (holdBytes(std::max(_grainLength, 1) * sizeof(float) + _voiceCount * sizeof(Voice)) == -1) return -1;
    _grain.reset(new (std::nothrow) float[static_cast<size_t>(std::max(_grainLength, 1))]);
    _voices.reset(new (std::nothrow) Voice[static_cast<size_t>(_voiceCount)]);
    if (!_grain || !_voices) return die(name(), "Not enough memory for the grain and its voices.");
    return static_cast<int>(nSamps());
}

int JCHOR::configure() { return configureInput(); }

float JCHOR::readOne() {
    if (_inFrame >= _inFramesRead) {
        rtgetin(_in, this, RTBUFSAMPS * _inChannels);
        _inFrame = 0;
        _inFramesRead = RTBUFSAMPS;
    }
    const float *frame = _in + static_cast<size_t>(_inFrame++) * _inChannels;
    if (_inchan >= 0) return frame[_inchan];
    float sum = 0.0f;
    for (int c = 0; c < _inChannels; ++c) sum += frame[c];
    return sum / _inChannels;
}

void JCHOR::makeGrain() {
    float record[2];
    tableset(SR, _grainDur, _grainEnvLength, record);
    const int envPeriod = static_cast<int>(SR / 22050.0f) + 1;
    double *env = const_cast<double *>(_grainEnv);
    float gain = 0.0f;
    // The three most recent input samples, oldest first; before the first
    // read they are 0.
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
    long read = 0;
    auto take = [&]() {
        s0 = s1;
        s1 = s2;
        s2 = readOne();
        ++read;
    };
    for (int m = 0; m < _grainLength; ++m) {
        const double pos = m * _ratio;
        if (m == 0) {
            take();
        } else if (pos - read >= -0.5) {
            take();
            while (pos - read >= 0.5) take();
        }
        // Quadratic Lagrange through (0, s0), (1, s1), (2, s2): the newest
        // sample sits at 2, so the point read is input position pos - 1.
        const double x = pos - read + 2.0;
        const double y = s0 * (x - 1.0) * (x - 2.0) * 0.5 - s1 * x * (x - 2.0) + s2 * x * (x - 1.0) * 0.5;
        if (m % envPeriod == 0) gain = tablei(m, env, record);
        _grain[m] = static_cast<float>(y) * gain;
    }
}

inline void JCHOR::placeVoice(Voice &voice, bool stereo) {
    if (stereo) {
        _seed = crandom(_seed);
        voice.left = _seed;
        voice.right = 1.0f - _seed;
    }
    _seed = crandom(_seed);
    voice.amp = _ampRange * _seed + _minAmp;
}

void JCHOR::makeVoices() {
    const bool stereo = outputChannels() == 2;
    for (int v = 0; v < _voiceCount; ++v) {
        Voice &voice = _voices[v];
        _seed = crandom(_seed);
        voice.position = -toInt((_grainLength - 1) * static_cast<double>(_seed));
        voice.left = 1.0f;
        voice.right = 0.0f;
        placeVoice(voice, stereo);
    }
}

void JCHOR::doupdate() {
    double p[14];
    updateDeclared(p, 14);
    _minAmp = std::max(0.0f, static_cast<float>(p[7]));
    _ampRange = std::max(_minAmp, std::max(0.0f, static_cast<float>(p[8]))) - _minAmp;
    const float minWait = std::max(0.0f, static_cast<float>(p[9]));
    _waitRange = (std::max(minWait, std::max(0.0f, static_cast<float>(p[10]))) - minWait) * SR;
    _minWait = minWait * SR;
    _noteAmp = formAmp(field(p, 13));
}

int JCHOR::run() {
    if (!_grainMade) {
        makeGrain();
        makeVoices();
        _grainMade = true;
    }
    return renderSpans([this] { doupdate(); }, [this](int, int count) { render(count); });
}

void JCHOR::render(int count) {
    const bool stereo = outputChannels() == 2;
    const int length = _grainLength;
    const int voiceCount = _voiceCount;
    const float *grain = _grain.get();
    const float noteAmp = _noteAmp;
    Voice *voices = _voices.get();
    float out[2 * kSpanFrames];
    for (int f = 0; f < count; ++f) {
        float left = 0.0f, right = 0.0f;
        for (int v = 0; v < voiceCount; ++v) {
            Voice &voice = voices[v];
            const int i = voice.position++;
            if (i >= 0 && i + 1 < length) {
                const float s = grain[i + 1] * voice.amp;
                if (stereo) {
                    left += voice.left * s;
                    right += voice.right * s;
                } else {
                    left += s;
                }
            }
            if (i + 1 >= length) {
                _seed = crandom(_seed);
                voice.position = -toInt(_waitRange * static_cast<double>(_seed) + _minWait);
                placeVoice(voice, stereo);
            }
        }
        if (stereo) {
            out[2 * f] = left * noteAmp;
            out[2 * f + 1] = right * noteAmp;
        } else {
            out[f] = left * noteAmp;
        }
    }
    emitFrames(out, count);
}

Instrument *makeJCHOR() {
    JCHOR *inst = new JCHOR;
    inst->set_bus_config("JCHOR");
    return inst;
}
