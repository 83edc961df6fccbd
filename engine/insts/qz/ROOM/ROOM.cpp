/*
 * Renders a room's early reflections from the taps that roomset stored. On each input frame, one
 * chosen channel or the mean of all goes into a ring line, and each tap reads it back at its
 * delay, split between left and right by its location and scaled by its amplitude. init sizes the
 * line from the longest rounded delay and sets each tap's start position. run updates the gain
 * from p3 times the phrase curve every control period and renders spans, carrying the write and
 * tap positions from one span to the next.
 */
#include "ROOM.h"

#include <cmath>

#include "message.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},   // p0 start, s
    {PRead::kAtStart, 0},   // p1 inskip, s
    {PRead::kAtStart, 0},   // p2 input duration, s
    {PRead::kAtStart, 0},   // p3 amplitude (times the phrase curve, which moves)
    {PRead::kAtStart, -1},  // p4 input channel; -1 the mean of all
};

// The line is sized from the longest tap.
constexpr double kLongestDelay = 60.0;

}  // namespace

ROOM::ROOM() { declare(kFields); }

int ROOM::init(double p[], int n) {
    _nargs = n;
    _inchan = toInt(field(p, 4));
    if (checkOutputs(Outputs::kStereo) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    _inputFrames = framesOf(p[2]);
    // -1 asks for the mean of all channels; other negatives are no channel.
    if (_inchan < -1 || _inchan >= _inChannels)
        return die(name(), "You asked for channel %d of a %d-channel input file.", _inchan, _inChannels);
    // With one input channel, -1 picks that channel, so render never averages.
    if (_inChannels == 1) _inchan = 0;

    const room::Setup &room = room::setup();
    if (!room.ready) return die(name(), "You need to call roomset before ROOM.");
    int frames[room::kTaps];
    int longest = 0;
    for (int k = 0; k < room::kTaps; ++k) {
        const float d = room.delay[k];
        // NaN fails isfinite; 60 s itself is allowed, about 2.6 million frames at 44100.
        if (!std::isfinite(d) || d > kLongestDelay)
            return die(name(), "Room delays must be finite and no longer than %g seconds.", kLongestDelay);
        frames[k] = static_cast<int>(d * SR);
        // frames truncates while longest rounds, so each tap's frames is at most longest and fits
        // inside the line.
        const int rounded = static_cast<int>(d * SR + 0.5f);
        if (rounded > longest) longest = rounded;
    }
    // One more than the longest delay, so the current sample and the oldest one both fit: a 0.5 s
    // tap at 44100 gives 22050 frames and a line of 22051.
    const int length = longest + 1;
    if (holdBytes(static_cast<double>(length) * sizeof(float)) == -1) return -1;
    _line.assign(static_cast<size_t>(length), 0.0f);
    for (int k = 0; k < room::kTaps; ++k) {
        // (A reflection is never shorter than the direct path, but rounding
        // may put it a hair below; the position stays inside the line.)
        _tap[k] = ((length - frames[k]) % length + length) % length;
        // Location 0 puts the reflection wholly on the left, 1 wholly on the right.
        _left[k] = (1.0f - room.location[k]) * room.amplitude[k];
        _right[k] = room.location[k] * room.amplitude[k];
    }

    // The output runs on by length - 1 frames, so the longest reflection of the last input frame
    // is heard.
    const double dur = p[2] + static_cast<double>(length - 1) / SR;
    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    initPhraseCurve(static_cast<float>(dur));
    _ampMultiplier = static_cast<float>(p[3]);
    // Frames between control updates, SR / resetval truncated; the amplitude lambda runs once per
    // period.
    _period = static_cast<int>(SR / resetval);
    return static_cast<int>(nSamps());
}

int ROOM::run() {
    readInput(_inputFrames);
    return renderSpans(
        _period, [this] { _amp = _ampMultiplier * phraseCurve(); },
        [this](int offset, int count) { render(offset, count); });
}

void ROOM::render(int offset, int count) {
    const int length = static_cast<int>(_line.size());
    float *line = _line.data();
    const float mean = 1.0f / _inChannels;
    const float amp = _amp;
    int write = _write;
    int tap[room::kTaps];
    for (int k = 0; k < room::kTaps; ++k) tap[k] = _tap[k];
    float out[2 * kSpanFrames];
    for (int f = 0; f < count; ++f) {
        float x;
        if (_inchan >= 0) {
            x = inputSample(offset + f);
        } else {
            x = 0.0f;
            for (int c = 0; c < _inChannels; ++c) x += inputSample(offset + f, c);
            x *= mean;
        }
        // The sample is written before the taps read, which lets a zero-delay tap hear it in the
        // same frame.
        line[write] = x;
        if (++write == length) write = 0;
        float left = 0.0f, right = 0.0f;
        for (int k = 0; k < room::kTaps; ++k) {
            const float s = line[tap[k]];
            left += s * _left[k];
            right += s * _right[k];
            if (++tap[k] == length) tap[k] = 0;
        }
        // Skipping the multiply at unity leaves the result unchanged.
        if (amp != 1.0f) {
            left *= amp;
            right *= amp;
        }
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
    _write = write;
    for (int k = 0; k < room::kTaps; ++k) _tap[k] = tap[k];
    emitFrames(out, count);
}

Instrument *makeROOM() {
    ROOM *inst = new ROOM;
    inst->set_bus_config("ROOM");
    return inst;
}
