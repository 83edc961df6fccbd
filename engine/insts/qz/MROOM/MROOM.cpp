#include "MROOM.h"

#include <algorithm>
#include <cmath>

#include "message.h"
#include "timeset.h"
#include "ugens.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 inskip, s
    {PRead::kAtStart, 0},    // p2 input duration, s
    {PRead::kAtStart, 0},    // p3 amplitude (times the phrase curve, which moves)
    {PRead::kAtStart, 0},    // p4 half-width, feet
    {PRead::kAtStart, 0},    // p5 half-depth, feet
    {PRead::kAtStart, 0},    // p6 reverb time, s
    {PRead::kAtStart, 0},    // p7 reflectivity, %
    {PRead::kAtStart, 0},    // p8 ear offset, feet
    {PRead::kAtStart, -1},   // p9 input channel; -1 the mean of all
    {PRead::kAtStart, 100},  // p10 path updates per second
};

constexpr double kSpeedOfSound = 1086.0;  // feet per second
// The nearest distance a source is taken to have from an ear, so that the
// level of the other paths, relative to it, stays finite.
constexpr double kNearest = 1e-6;

}  // namespace

MROOM::MROOM() { declare(kFields); }

int MROOM::init(double p[], int n) {
    _nargs = n;
    _inchan = toInt(field(p, 9));
    const int rate = toInt(field(p, 10));
    if (rate <= 0) return die(name(), "Update rate must be greater than 0.");

    if (outputChannels() != 2) return die(name(), "Requires stereo output.");
    const double dur = p[2];
    if (rtsetoutput(p[0], std::max(p[6], 1.0) + dur, this) == -1) return -1;
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    _inputFrames = framesOf(dur);
    // -1 asks for the mean of all channels; other negatives are no channel.
    if (_inchan < -1 || _inchan >= _inChannels)
        return die(name(), "You asked for channel %d of a %d-channel input file.", _inchan, _inChannels);
    if (_inChannels == 1) _inchan = 0;

    // The points belong to this note from here on, whatever follows.
    mroom::Path &path = mroom::path();
    const int count = path.count;
    path.count = 0;
    if (count < 2) return die(name(), "Must have at least two timeset calls before MROOM.");
    // The path is spread by the last time; a falling time would step back
    // before the tables' start.
    const double last = path.time[count - 1];
    bool ordered = std::isfinite(path.time[0]) && last > 0.0;
    for (int k = 1; ordered && k < count; ++k)
        ordered = std::isfinite(path.time[k]) && path.time[k] >= path.time[k - 1];
    if (!ordered) return die(name(), "timeset times must increase and end after 0.");

    _pathX[0] = path.x[0];
    _pathY[0] = path.y[0];
    int at = 0;
    for (int k = 1; k < count; ++k) {
        const double step = kPathPoints / last * (static_cast<double>(path.time[k]) - path.time[k - 1]);
        const int next = static_cast<int>(std::min<double>(at + std::trunc(step), kPathPoints - 1));
        const double x0 = path.x[k - 1], y0 = path.y[k - 1];
        const int span = next - at;
        for (int i = at + 1; i <= next; ++i) {
            const double f = static_cast<double>(i - at) / span;
            _pathX[i] = x0 + (path.x[k] - x0) * f;
            _pathY[i] = y0 + (path.y[k] - y0) * f;
        }
        if (span == 0) {
            _pathX[next] = path.x[k];
            _pathY[next] = path.y[k];
        }
        at = next;
    }
    for (int i = at + 1; i < kPathPoints; ++i) {
        _pathX[i] = _pathX[at];
        _pathY[i] = _pathY[at];
    }
    tableset(SR, static_cast<float>(dur), kPathPoints, _pathRecord);

    _halfWidth = static_cast<float>(p[4]);
    _halfDepth = static_cast<float>(p[5]);
    _reflect = static_cast<float>(p[7]);
    _earOffset = static_cast<float>(p[8]);

    _line.assign(static_cast<size_t>(SR + 0.5f), 0.0f);
    _lineLength = static_cast<int>(SR);
    for (TalliedVector<float> &r : _reverb) {
        r.assign(static_cast<size_t>(rvbsize(SR)), 0.0f);
        rvbset(SR, static_cast<float>(p[6]), 0, r.data());
    }
    initPhraseCurve(static_cast<float>(dur));
    _ampMultiplier = static_cast<float>(p[3]);
    _ampPeriod = static_cast<int>(SR / resetval);
    _pathPeriod = static_cast<int>(SR / rate);
    return static_cast<int>(nSamps());
}

void MROOM::placeTaps() {
    const FRAMETYPE frame = std::min<FRAMETYPE>(_currentFrame, 0x7fffffff);
    const double x = tablei(static_cast<int>(frame), _pathX, _pathRecord);
    const double y = tablei(static_cast<int>(frame), _pathY, _pathRecord);
    const double w = _halfWidth, d = _halfDepth, e = _earOffset;
    // Each source image, heard at the ear (+e, 1) and then at (-e, 1).
    const double image[5][2] = {{x, y}, {x, 2 * d - y}, {2 * w - x, y}, {x, -2 * d - y}, {-2 * w - x, y}};
    double dist[kTaps];
    for (int i = 0; i < 5; ++i) {
        dist[2 * i] = std::hypot(image[i][0] - e, image[i][1] - 1.0);
        dist[2 * i + 1] = std::hypot(image[i][0] + e, image[i][1] - 1.0);
    }
    const double d0 = std::max(dist[0], kNearest);
    for (int k = 0; k < kTaps; ++k) {
        _delay[k] = static_cast<float>(dist[k] / kSpeedOfSound);
        const double level = -6.0 * (dist[k] - d0) / d0;
        double gain = std::pow(10.0, level / 20.0);
        if (k >= 2) gain *= _reflect / 100.0;
        _gain[k] = static_cast<float>(gain);
    }
    // On the ears' line the head shadows the far ear.
    if (y == 0.0) {
        if (x >= e)
            _gain[1] = 0.0f;
        else if (x < -e)
            _gain[0] = 0.0f;
        else
            _gain[0] = _gain[1] = 0.0f;
    }
}

// The read of tap k, as its delay stands until the next placement: the
// whole samples behind the write position and the fraction between.
MROOM::TapRead MROOM::tapRead(int k) const {
    const double w = static_cast<double>(_delay[k]) * SR;
    // Past the one-second line (or no number at all) a tap reads nothing.
    if (!(w >= 0.0 && w < _lineLength)) return {false, 0, 0.0f};
    const int i = static_cast<int>(w);
    return {true, i, static_cast<float>(w - i)};
}

float MROOM::tap(const TapRead &t, int write) const {
    if (!t.valid) return 0.0f;
    int c = write - t.back;
    int d = c - 1;
    if (c < 0) {
        c += _lineLength;
        d += _lineLength;
        if (c < 0) return 0.0f;
    }
    if (c == 0) d = _lineLength - 1;
    return _line[c] + t.frac * (_line[d] - _line[c]);
}

// The amplitude and the path move on countdowns of their own, and only
// while the input lasts: a span ends where either falls due or the input
// ends.
int MROOM::run() {
    readInput(_inputFrames);
    const int frames = framesToRun();
    for (int done = 0; done < frames;) {
        int n = frames - done < kSpanFrames ? frames - done : kSpanFrames;
        const bool input = _currentFrame < _inputFrames;
        if (input) {
            if (_ampCountdown-- <= 1) {
                _amp = _ampMultiplier * phraseCurve();
                _ampCountdown = _ampPeriod;
            }
            if (_pathCountdown-- <= 1) {
                placeTaps();
                _pathCountdown = _pathPeriod;
            }
            const FRAMETYPE left = _inputFrames - _currentFrame;
            if (left < n) n = static_cast<int>(left);
            if (_ampCountdown > 1 && _ampCountdown < n) n = _ampCountdown;
            if (_pathCountdown > 1 && _pathCountdown < n) n = _pathCountdown;
            if (_ampCountdown <= 1 || _pathCountdown <= 1) n = 1;
            _ampCountdown -= n - 1;
            _pathCountdown -= n - 1;
        }
        render(done, n, input);
        done += n;
    }
    return frames;
}

void MROOM::render(int offset, int count, bool input) {
    TapRead taps[kTaps];
    for (int k = 0; k < kTaps; ++k) taps[k] = tapRead(k);
    const float amp = _amp;
    const float mean = 1.0f / _inChannels;
    float *line = _line.data();
    int write = _write;
    float out[2 * kSpanFrames];
    for (int f = 0; f < count; ++f) {
        float x = 0.0f;
        if (input) {
            if (_inchan >= 0) {
                x = inputSample(offset + f);
            } else {
                for (int c = 0; c < _inChannels; ++c) x += inputSample(offset + f, c);
                x *= mean;
            }
            x *= amp;
        }
        line[write] = x;
        if (++write >= _lineLength) write = 0;

        float direct[2], reflected[2] = {0.0f, 0.0f};
        for (int side = 0; side < 2; ++side) {
            // Odd entries reach the ear at -e (channel 0), even ones +e.
            const int first = side == 0 ? 1 : 0;
            direct[side] = _gain[first] * tap(taps[first], write);
            for (int k = first + 2; k < kTaps; k += 2) reflected[side] += _gain[k] * tap(taps[k], write);
        }
        for (int side = 0; side < 2; ++side)
            out[2 * f + side] =
                direct[side] + reflected[side] + reverb(reflected[side], _reverb[side].data());
    }
    _write = write;
    emitFrames(out, count);
}

Instrument *makeMROOM() {
    MROOM *inst = new MROOM;
    inst->set_bus_config("MROOM");
    return inst;
}
