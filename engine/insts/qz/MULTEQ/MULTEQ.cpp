#include "MULTEQ.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "message.h"
#include "stringids.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 inskip, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kChanges, 0},  // p4 bypass all (flag)
    {PRead::kChanges, 0},  // p5 band type (by number during the note)
    {PRead::kChanges, 0},  // p6 band frequency, Hz
    {PRead::kChanges, 0},  // p7 band Q
    {PRead::kChanges, 0},  // p8 band gain, dB
    {PRead::kChanges, 0},  // p9 band bypass (flag)
};

const char *const kTypeNames[] = {"lowpass", "highpass", "lowshelf", "highshelf", "peaknotch", "bandpass"};
constexpr int kTypeCount = 6;
const OeqType kOeqType[kTypeCount] = {OeqLowPass,   OeqHighPass, OeqLowShelf,
                                      OeqHighShelf, OeqPeaking,  OeqBandPassCSG};
constexpr int kInvalid = 9;

// A whole number first..last of a finite value, else -1: a NaN or a value
// beyond int is never truncated into a code.
int codeOf(double v, int first, int last) {
    if (!std::isfinite(v)) return -1;
    const double t = std::trunc(v);
    return t >= first && t <= last ? static_cast<int>(t) : -1;
}

// The type a band asks for at the start: a name (first five characters)
// or a number 0 .. 4; the bandpass is reached by name only.
int initialType(double v) {
    if (const char *text = string_from_id(v)) {
        for (int i = 0; i < kTypeCount; ++i)
            if (std::strncmp(text, kTypeNames[i], 5) == 0) return i;
        return kInvalid;
    }
    const int code = codeOf(v, 0, 4);
    return code >= 0 ? code : kInvalid;
}

}  // namespace

MULTEQ::MULTEQ() { declare(kFields); }

MULTEQ::~MULTEQ() {
    for (auto &row : _band)
        for (Band &b : row) delete b.eq;
}

int MULTEQ::init(double p[], int n) {
    _nargs = n;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    _inputFrames = framesOf(p[2]);
    // The filters ring on for a tenth of a second on silence.
    if (rtsetoutput(p[0], p[2] + 0.1, this) == -1) return -1;

    if (_inChannels > kMaxChannels)
        return die(name(), "Input and output must have no more than %d channels.", kMaxChannels);
    if (_inChannels != outputChannels())
        return die(name(), "Input and output must have same number of channels, no more than %d.",
                   kMaxChannels);
    _channels = _inChannels;
    if ((n - 5) % 5 != 0) return die(name(), "For each band, need type, freq, Q, gain and bypass.");

    for (int first = 5; first < n; first += 5) {
        if (_bands == kMaxBands) {
            sonovar_warn(name(), "You can only have %d EQ bands.", kMaxBands);
            break;
        }
        const int type = initialType(p[first]);
        if (type == kInvalid) return die(name(), "Invalid EQ type string or code.");
        numberOrAdvise(p[first + 1], first + 1, "band frequency");
        for (int c = 0; c < _channels; ++c) {
            Band &b = _band[_bands][c];
            b.type = type;
            b.freq = static_cast<float>(p[first + 1]);
            b.q = static_cast<float>(p[first + 2]);
            b.gain = static_cast<float>(p[first + 3]);
            b.eq = new Oequalizer(SR, kOeqType[type]);
            b.eq->setparams(b.freq, b.q, b.gain);
        }
        ++_bands;
    }
    _fields.assign(std::max(n, 5), 0.0);
    _period = static_cast<int>(SR / resetval);
    return static_cast<int>(nSamps());
}

void MULTEQ::doupdate() {
    double *p = _fields.data();
    update(p, _nargs);
    _amp = static_cast<float>(p[3]);
    _bypassAll = p[4] != 0.0;
    for (int k = 0; k < _bands; ++k) {
        const double *f = p + 5 + 5 * k;
        // During the note a type moves by number only; anything else keeps it.
        const int code = codeOf(f[0], 0, kTypeCount - 1);
        numberOrAdvise(f[1], 6 + 5 * k, "band frequency");
        const float freq = std::min(std::max(static_cast<float>(f[1]), 0.0f), SR * 0.5f);
        float q = static_cast<float>(f[2]);
        if (q <= 0.0f) q = 1.1754944e-38f;
        const float gain = static_cast<float>(f[3]);
        const bool bypass = f[4] != 0.0;
        for (int c = 0; c < _channels; ++c) {
            Band &b = _band[k][c];
            b.bypass = bypass;
            const int type = code >= 0 ? code : b.type;
            if (type == b.type && freq == b.freq && q == b.q && gain == b.gain) continue;
            b.type = type;
            b.freq = freq;
            b.q = q;
            b.gain = gain;
            b.eq->settype(kOeqType[type]);
            b.eq->setparams(freq, q, gain);
        }
    }
}

int MULTEQ::run() {
    readInput(_inputFrames);
    return renderSpans(
        _period, [this] { doupdate(); }, [this](int offset, int count) { render(offset, count); });
}

// Each channel's cascade is its own: a channel runs through its bands one
// band over the span at a time.
void MULTEQ::render(int offset, int count) {
    const int channels = _channels;
    const float amp = _amp;
    float x[kSpanFrames];
    float out[kMaxChannels * kSpanFrames];
    for (int c = 0; c < channels; ++c) {
        for (int f = 0; f < count; ++f) x[f] = inputSample(offset + f, c);
        if (!_bypassAll) {
            for (int k = 0; k < _bands; ++k) {
                const Band &b = _band[k][c];
                if (b.bypass) continue;
                Oequalizer &eq = *b.eq;
                for (int f = 0; f < count; ++f) x[f] = eq.next(x[f]);
            }
        }
        for (int f = 0; f < count; ++f) out[f * channels + c] = x[f] * amp;
    }
    emitFrames(out, count);
}

Instrument *makeMULTEQ() {
    MULTEQ *inst = new MULTEQ;
    inst->set_bus_config("MULTEQ");
    return inst;
}
