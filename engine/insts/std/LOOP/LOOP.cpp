#include "LOOP.h"

#include <cmath>
#include <cstdio>

#include "message.h"
#include "numeric.h"
#include "ugens.h"

namespace {

// Transposition ratio = cpsoct(oct + 10) / cpsoct(10): the reciprocal is
// rounded to single precision so that transpositions of 0 and 1.00 step
// exactly 1 and 2 frames.
const float kOneover_cpsoct10 = static_cast<float>(1.0 / cpsoct(10.0));

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s (negative: an end time in the input)
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kChanges, 0},    // p4 transposition, oct.pc
    {PRead::kChanges, 0},    // p5 loop start, frames
    {PRead::kChanges, 0},    // p6 loop length, frames (negative: seconds)
    {PRead::kAtStart, 0},    // p7 input channel
    {PRead::kChanges, 0.5},  // p8 pan
};

constexpr int kMinLoopFrames = 16;

// Frames past which no sound file reaches: the buffer then holds silence
// rather than a read position out of the reposition's range.
constexpr FRAMETYPE kLastReadableFrame = 0x3fffffff;

}  // namespace

LOOP::LOOP() { declare(kFields); }

bool LOOP::setLoop(const double p[]) {
    const float incr = static_cast<float>(cpsoct(octpch(p[4]) + 10.0) * kOneover_cpsoct10);
    if (std::isfinite(incr)) _incr = incr;
    if (!(p[5] >= 0.0)) return false;
    int length = saturate_int(p[6]);
    if (length < 0) length = saturate_int(p[6] * SR + 0.5);
    if (length < kMinLoopFrames) {
        sonovar_warn(name(), "Loop length limited to %d frames", kMinLoopFrames);
        length = kMinLoopFrames;
    }
    _loopStart = static_cast<float>(saturate_int(p[5]));
    _loopEnd = _loopStart + static_cast<float>(length) - 1.0f;
    return true;
}

int LOOP::init(double p[], int n) {
    if (n < 7)
        return die(name(), "Usage: LOOP(start, inskip, dur, amp, trans, loopstart, looplen[, inchan, pan])");
    const double dur = p[2] < 0.0 ? -p[2] - p[1] : p[2];
    _nargs = n;
    const int inchan = saturate_int(field(p, 7));
    _pan = static_cast<float>(field(p, 8));
    // A negative start would move the input before the sound data.
    if (!setLoop(p)) return die(name(), "Loop start must not be negative.");

    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    if (checkOutputs(Outputs::kMonoOrStereo) == -1) return -1;
    if (initInput(static_cast<float>(p[1]), inchan, InputWord::kInput) == -1) return -1;

    _readPos = p[1] * SR;
    if (!(_readPos >= 0.0)) _readPos = 0.0;
    _bufStart = 0;
    _bufFrames = 0;  // nothing read yet: the first frame refills
    return static_cast<int>(nSamps());
}

// The interpolation reads two neighbouring frames from one buffer, so the
// buffer holds a block's frames, and never fewer than two.
int LOOP::bufferFrames() { return RTBUFSAMPS > 2 ? RTBUFSAMPS : 2; }

int LOOP::configure() {
    delete[] _in;
    _in = new float[static_cast<size_t>(bufferFrames()) * (_inChannels > 0 ? _inChannels : 1)]();
    return 0;
}

void LOOP::doupdate() {
    double p[9];
    updateDeclared(p, 9);
    _amp = static_cast<float>(p[3]);
    setLoop(p);
    _pan = static_cast<float>(field(p, 8));
}

// Repositions the input to `frame`, counted from the start of the sound
// data, and fills the buffer from there, so that it holds exactly the
// frames from `frame` on; frames past the file's end read as 0. A read
// takes at most a block's frames, so a buffer longer than the block is
// filled in two.
void LOOP::refill(FRAMETYPE frame) {
    const int frames = bufferFrames();
    _bufStart = frame;
    _bufFrames = frames;
    if (frame > kLastReadableFrame) {
        const size_t samples = static_cast<size_t>(frames) * _inChannels;
        for (size_t i = 0; i < samples; ++i) _in[i] = 0.0f;
        return;
    }
    rtinrepos(this, static_cast<int>(frame), SEEK_SET);
    for (int done = 0; done < frames;) {
        const int count = frames - done < RTBUFSAMPS ? frames - done : RTBUFSAMPS;
        rtgetin(_in + static_cast<size_t>(done) * _inChannels, this, count * _inChannels);
        done += count;
    }
}

int LOOP::run() {
    return renderSpans(
        [this] { doupdate(); },
        [this](int, int count) {
            float x[kSpanFrames];
            const float amp = _amp;
            const double incr = _incr;
            const double end = static_cast<double>(_loopEnd) + 1.0;
            const double length = std::trunc(static_cast<double>(_loopEnd - _loopStart + 1.0f));
            double readPos = _readPos;
            for (int i = 0; i < count; ++i) {
                // Far past any file's end the note reads silence.
                const bool reachable = readPos <= static_cast<double>(kLastReadableFrame);
                const FRAMETYPE whole = reachable ? static_cast<FRAMETYPE>(readPos) : kLastReadableFrame + 1;
                // Both frames the interpolation reads must be in the buffer.
                if (whole < _bufStart || whole + 1 >= _bufStart + _bufFrames) refill(whole);
                const int index = static_cast<int>(whole - _bufStart);
                const float frac =
                    reachable ? static_cast<float>(readPos - static_cast<double>(whole)) : 0.0f;
                const float s0 = inputSample(index);
                const float s1 = inputSample(index + 1);
                x[i] = (s0 + (s1 - s0) * frac) * amp;

                readPos += incr;
                if (readPos >= end) readPos -= length;
            }
            _readPos = readPos;
            emit(x, count, _pan);
        });
}

Instrument *makeLOOP() {
    LOOP *inst = new LOOP();
    inst->set_bus_config("LOOP");
    return inst;
}
