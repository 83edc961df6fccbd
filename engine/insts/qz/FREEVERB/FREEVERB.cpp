/*
 * Runs one or two input channels through the room model, with settings that can move during the
 * note. init checks the starting values, attaches the input and the output, builds the model and
 * makes the output last as long as the input plus the ring-down. run reads the input once. For
 * each span it applies the amplitude to the input in place and lets the model write interleaved
 * output. At each control update, updateRvb passes only the changed fields to the model and clamps
 * out-of-range values, warning once for each.
 */
#include "FREEVERB.h"

#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 inskip, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 1},  // p3 amplitude, over the input
    {PRead::kChanges, 0},  // p4 room size
    {PRead::kChanges, 0},  // p5 pre-delay, s
    {PRead::kAtStart, 0},  // p6 ring-down, s
    {PRead::kChanges, 0},  // p7 damping, %
    {PRead::kChanges, 0},  // p8 dry level, %
    {PRead::kChanges, 0},  // p9 wet level, %
    {PRead::kChanges, 0},  // p10 width, %
};

// Clamps a percentage into 0 .. 100 with its warning the first time only.
float percent(const char *inst, float v, bool &warn, const char *warning) {
    if (v >= 0.0f && v <= 100.0f) return v;
    if (warn) {
        sonovar_warn(inst, "%s", warning);
        warn = false;
    }
    // NaN fails both range tests and also v < 0, so it ends up at 100.
    return v < 0.0f ? 0.0f : 100.0f;
}

}  // namespace

FREEVERB::FREEVERB() { declare(kFields); }

FREEVERB::~FREEVERB() { delete _model; }

int FREEVERB::init(double p[], int n) {
    _nargs = n;
    const float maxRoom = revmodel::kMaxRoomSize;
    const float ringdur = static_cast<float>(p[6]);
    _roomSize = static_cast<float>(p[4]);
    _predelay = static_cast<float>(p[5]);
    _damp = static_cast<float>(p[7]);
    _dry = static_cast<float>(p[8]);
    _wet = static_cast<float>(p[9]);
    _width = static_cast<float>(p[10]);

    // A negative size is fatal at the start, while one above kMaxRoomSize is only lowered; during
    // the note updateRvb clamps both ends instead.
    if (_roomSize < 0.0f) return die(name(), "Room size must be between 0 and %g.", maxRoom);
    if (_roomSize > maxRoom) {
        _roomSize = maxRoom;
        sonovar_advise(name(), "Room size cannot be greater than %g. Adjusting...", maxRoom);
    }
    const int predelayFrames = toInt(_predelay * SR + 0.5);
    // kMaxPredelay is 22,050 samples, so the limit is 0.5 s at 44,100 Hz.
    if (predelayFrames < 0 || predelayFrames > revmodel::kMaxPredelay)
        return die(name(), "Pre-delay must be between 0 and %g seconds.", revmodel::kMaxPredelay / SR);
    if (_damp < 0.0f || _damp > 100.0f) return die(name(), "Damp must be between 0 and 100%%.");
    if (_dry < 0.0f || _dry > 100.0f) return die(name(), "Dry signal level must be between 0 and 100%%.");
    if (_wet < 0.0f || _wet > 100.0f) return die(name(), "Wet signal level must be between 0 and 100%%.");
    if (_width < 0.0f || _width > 100.0f) return die(name(), "Width must be between 0 and 100%%.");

    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    // The output span is the input duration plus the ring-down, so the tail can decay after the
    // input stops; _inputFrames marks where the input, and the amplitude reading, end.
    if (rtsetoutput(p[0], p[2] + ringdur, this) == -1) return -1;
    _inputFrames = static_cast<FRAMETYPE>(SR * static_cast<float>(p[2]));

    if (_inChannels > 2) return die(name(), "Can't have more than 2 input channels.");
    if (outputChannels() > 2) return die(name(), "Can't have more than 2 output channels.");

    _model = new revmodel;
    _model->setroomsize(_roomSize);
    _model->setpredelay(predelayFrames);
    // The percentages become 0 to 1 for the model: a damp of 50% calls setdamp(0.5), which the
    // model stores as 0.2.
    _model->setdamp(_damp * 0.01f);
    _model->setdry(_dry * 0.01f);
    _model->setwet(_wet * 0.01f);
    _model->setwidth(_width * 0.01f);
    initAmpEnvelope(static_cast<float>(p[2]));
    return static_cast<int>(nSamps());
}

void FREEVERB::updateRvb(const double p[]) {
    const float maxRoom = revmodel::kMaxRoomSize;
    float v = static_cast<float>(p[4]);
    // The comparison is against the last clamped value, so a value that stays out of range is
    // clamped again at every update, while its flag keeps the warning to once per note.
    if (v != _roomSize) {
        if (v < 0.0f || v > maxRoom) {
            if (_warnRoomSize) {
                sonovar_warn(name(), "Room size must be between 0 and %g. Adjusting...", maxRoom);
                _warnRoomSize = false;
            }
            v = v < 0.0f ? 0.0f : maxRoom;
        }
        _roomSize = v;
        _model->setroomsize(v);
    }
    v = static_cast<float>(p[5]);
    if (v != _predelay) {
        int frames = toInt(v * SR + 0.5);
        if (frames < 0 || frames > revmodel::kMaxPredelay) {
            if (_warnPredelay) {
                sonovar_warn(name(), "Pre-delay must be between 0 and %g seconds. Adjusting...",
                             revmodel::kMaxPredelay / SR);
                _warnPredelay = false;
            }
            frames = frames < 0 ? 0 : revmodel::kMaxPredelay;
            // The stored pre-delay is put back into seconds from the clamped frame count, so it
            // matches the delay the model uses.
            v = frames / SR;
        }
        _predelay = v;
        _model->setpredelay(frames);
    }
    v = static_cast<float>(p[7]);
    if (v != _damp) {
        _damp = percent(name(), v, _warnDamp, "Damp must be between 0 and 100%. Adjusting...");
        _model->setdamp(_damp * 0.01f);
    }
    v = static_cast<float>(p[8]);
    if (v != _dry) {
        _dry = percent(name(), v, _warnDry, "Dry signal level must be between 0 and 100%. Adjusting...");
        _model->setdry(_dry * 0.01f);
    }
    v = static_cast<float>(p[9]);
    if (v != _wet) {
        _wet = percent(name(), v, _warnWet, "Wet signal level must be between 0 and 100%. Adjusting...");
        _model->setwet(_wet * 0.01f);
    }
    v = static_cast<float>(p[10]);
    if (v != _width) {
        _width = percent(name(), v, _warnWidth, "Width must be between 0 and 100%. Adjusting...");
        _model->setwidth(_width * 0.01f);
    }
}

int FREEVERB::run() {
    readInput(_inputFrames);
    return renderSpans(
        [this] {
            double p[11];
            // The amplitude is read over the input alone.
            update(p, 11, changingFields() & ~(1u << 3));
            // Field 3 is cleared from the mask so the bulk update leaves the amplitude alone; it
            // is read on its own and only while input frames remain, and after that _amp keeps its
            // last value.
            if (_currentFrame < _inputFrames) _amp = formAmp(has(3) ? update(3, _inputFrames) : field(p, 3));
            updateRvb(p);
        },
        [this](int offset, int count) {
            // The model runs span by span, so that a control moved at an
            // update takes effect from that frame on.
            const int inChans = _inChannels;
            // The amplitude is applied in place to count frames of inChans samples each, starting
            // at the span's offset.
            float *in = _in + static_cast<size_t>(offset) * inChans;
            // Past the input the frames are already zeros.
            const float amp = _amp;
            for (int i = 0; i < count * inChans; ++i) in[i] *= amp;
            const int outChans = outputChannels();
            float out[2 * kSpanFrames];
            // With one input channel both input pointers share it, so the model hears that channel
            // twice. With one output channel both outputs land in out with a stride of 1, and the
            // right result is the one kept.
            _model->processreplace(in, inChans > 1 ? in + 1 : in, out, outChans > 1 ? out + 1 : out, count,
                                   inChans, outChans);
            emitFrames(out, count);
        });
}

Instrument *makeFREEVERB() {
    FREEVERB *inst = new FREEVERB;
    inst->set_bus_config("FREEVERB");
    return inst;
}
