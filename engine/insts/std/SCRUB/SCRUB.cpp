// SCRUB: one input channel played at a variable speed and direction, like a
// tape moved by hand. A window of raw input frames is kept around the
// position and read between frames by band-limited interpolation.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ScrubFilter.h"
#include "StdInstrument.h"
#include "message.h"
#include "ugens.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s (negative: an end time in the input)
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kChanges, 0},    // p4 speed, from the next block
    {PRead::kAtStart, 4},    // p5 zero crossings on each side
    {PRead::kAtStart, 20},   // p6 filter table points per zero crossing
    {PRead::kAtStart, 0},    // p7 input channel
    {PRead::kAtStart, 0.5},  // p8 pan
};

class SCRUB : public StdInstrument {
public:
    SCRUB() { declare(kFields); }

    int init(double p[], int n) override {
        _nargs = n;
        if (n < 5) return die(name(), "Wrong number of args.");
        _crossings = saturate_int(field(p, 5));
        _resolution = saturate_int(field(p, 6));
        // The taps on each side must fit the 1,024 raw frames there, and the
        // filter table must stay of a size that can be had.
        if (_crossings < 1 || _crossings > kStep - 1)
            return die(name(), "Zero crossings must be from 1 to %d.", kStep - 1);
        if (_resolution < 1 || _resolution > kMaxResolution)
            return die(name(), "Table points per zero crossing must be from 1 to %d.", kMaxResolution);
        if (!std::isfinite(p[1])) return die(name(), "Input start time must be a finite number.");
        double dur = p[2];
        if (dur < 0.0) dur = -dur - p[1];
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        if (initInput(static_cast<float>(p[1]), channelOf(field(p, 7))) == -1) return -1;
        _pan = static_cast<float>(field(p, 8));
        // Held where the input's own start is held: far past any file, and
        // with room for the note's frames added to it.
        _startFrame = static_cast<long>(std::clamp(p[1] * SR + 0.5, -kFarFrames, kFarFrames));
        initPhraseCurve(static_cast<float>(dur));
        _mult = static_cast<float>(p[3]);
        _effectiveAmp = _mult;
        _speed = clampSpeed(p[4]);
        _period = std::max(1, static_cast<int>(SR / resetval));
        return static_cast<int>(nSamps());
    }

    int configure() override {
        configureInput();
        _block.assign(static_cast<size_t>(RTBUFSAMPS), 0.0f);
        _filter.build(_crossings, _resolution);
        return 0;
    }

    int run() override {
        if (!_started) start();
        // The block is interpolated at the speed of the last update before
        // it; an update within the block moves the next one.
        getFrames(framesToRun(), _speed);
        // An update, then _period frames more before the next.
        return renderSpans(
            _period + 1,
            [this] {
                double p[6];
                updateDeclared(p, 6);
                _mult = static_cast<float>(p[3]);
                _speed = clampSpeed(p[4]);
                _effectiveAmp = _mult;
                if (_ampEnv.present())
                    _effectiveAmp *=
                        sonovar_table(static_cast<int>(std::min<FRAMETYPE>(_currentFrame, 0x7fffffff)),
                                      _ampEnv.table, _ampEnv.record);
            },
            [this](int offset, int count) {
                float x[kSpanFrames];
                const float amp = _effectiveAmp;
                for (int i = 0; i < count; ++i) x[i] = _block[offset + i] * amp;
                emit(x, count, _pan);
            });
    }

private:
    static constexpr int kRaw = 3072;   // raw frames held around the position
    static constexpr int kStep = 1024;  // frames moved per rotation
    static constexpr int kMaxResolution = 1000;
    static constexpr double kFarFrames = 1e15;

    // The widest filter must fit the 1,024 raw frames on each side.
    float clampSpeed(double speed) const {
        const double most = static_cast<double>(kStep - 1) / _crossings;
        if (!(std::fabs(speed) <= most))
            return static_cast<float>(speed < 0 ? -most : (speed > 0 ? most : 0.0));
        return static_cast<float>(speed);
    }

    void start() {
        _forward = _backward = _startFrame;
        const long end = static_cast<long>(getendsamp());
        _wrap = _speed >= 0.0f ? _startFrame + end : std::max(_startFrame, end);
        if (_wrap < 1) _wrap = 1;
        readRawFrames(kRaw / 2, kRaw / 2);
        _backward = _startFrame;
        readRawFrames(0, -kRaw / 2);
        _position = kRaw / 2;
        _started = true;
    }

    long wrap(long v) const {
        v %= _wrap;
        return v < 0 ? v + _wrap : v;
    }

    // Reads |count| frames into the raw buffer from `first` on: forwards
    // from the forward position, or (count negative) the frames before the
    // backward position. Only the note's channel is kept.
    void readRawFrames(int first, int count) {
        long from;
        if (count < 0) {
            _backward = wrap(_backward + count);
            from = _backward;
        } else {
            from = _forward;
            _forward = wrap(_forward + count);
        }
        // A frame beyond what the input can be moved to lies past the end of
        // any file; the last frame that can be named is past it too.
        if (rtinrepos(this, static_cast<int>(std::min<long>(from, INT_MAX)), SEEK_SET) == -1) return;
        const int total = count < 0 ? -count : count;
        for (int done = 0; done < total;) {
            const int piece = std::min(total - done, RTBUFSAMPS);
            if (rtgetin(_in, this, piece * _inChannels) < 0) rtinrepos(this, 0, SEEK_SET);
            for (int f = 0; f < piece; ++f) _raw[first + done + f] = inputSample(f);
            done += piece;
        }
    }

    void rotate(int d) {
        if (d > 0) {
            std::memmove(_raw + d, _raw, sizeof(float) * (kRaw - d));
            _forward = wrap(_forward - d);
            readRawFrames(0, -d);
        } else {
            const int m = -d;
            std::memmove(_raw, _raw + m, sizeof(float) * (kRaw - m));
            _backward = wrap(_backward + m);
            readRawFrames(kRaw - m, m);
        }
    }

    void getFrames(int frames, float speed) {
        const float e = std::min(1.0f, 1.0f / std::fabs(speed));
        const int taps = static_cast<int>(static_cast<float>(_crossings) / e);
        const float t = static_cast<float>(_resolution) * e;
        for (int j = 0; j < frames; ++j) {
            if (_position < kStep) {
                rotate(kStep);
                _position += kStep;
            } else if (_position >= 2 * kStep) {
                rotate(-kStep);
                _position -= kStep;
            }
            const int i = static_cast<int>(_position);
            const float f = _position - static_cast<float>(i);
            float y = 0.0f;
            for (int k = 0; k < taps; ++k) {
                const float kt = static_cast<float>(k) * t;
                y += _filter.at(f * t + kt) * _raw[i - k] + _filter.at((1.0f - f) * t + kt) * _raw[i + 1 + k];
            }
            _block[j] = y * e;
            _position += speed;
        }
    }

    int _crossings = 4;
    int _resolution = 20;
    float _mult = 0.0f;
    float _effectiveAmp = 0.0f;
    float _speed = 0.0f;
    int _period = 1;
    long _startFrame = 0;
    long _forward = 0, _backward = 0, _wrap = 1;
    float _position = 0.0f;
    bool _started = false;
    ScrubFilter _filter;
    float _raw[kRaw] = {};
    std::vector<float> _block;  // the block's interpolated frames, one per frame
};

}  // namespace

Instrument *makeSCRUB() {
    Instrument *inst = new SCRUB;
    inst->set_bus_config("SCRUB");
    return inst;
}
