/*
 * Renders a mono mix of the input to two receivers in a rectangular room: init checks the setup
 * made by `space`, sizes the reverberator and the tap line and sets its filters, configure
 * allocates them, and run writes each chunk of input into a circular tap line from which each
 * receiver reads a direct path and wall-image paths. Every path is filtered for air absorption,
 * reflections also for wall absorption and, in binaural mode, by an FIR; reflections also feed two
 * banks of feedback delay units that end in an all-pass. roomtrig, tap_set, airfil_set, mike_set
 * and earfil_set recompute the per-path state from a source position and are not called in this
 * file, whose run relies on updatePosition for each chunk. Once the input and its longest tap have
 * passed, only the reverberator's tail is rendered.
 */
#include "BASE.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "message.h"
#include "numeric.h"
#include "ugens.h"

namespace {

// angle = atan(num / den); a source on a receiver's own line has no
// direction, which reads as straight ahead instead of NaN.
double slopeAngle(double num, double den) {
    if (num == 0.0 && den == 0.0) return 0.0;
    return std::atan(num / den);
}

}  // namespace

int BASE::init(double p[], int n) {
    _nargs = n;
    const float inskip = static_cast<float>(p[1]);
    double dur = p[2];
    // A negative p2 is an end time in the input: p1 = 1 and p2 = -3 give 2 seconds.
    if (dur < 0.0) dur = -dur - inskip;
    if (rtsetinput(inskip, this) == -1) return -1;
    // The note's input length in frames; getInput stops reading there, and run adds the longest
    // tap to it to find where the dry paths end.
    _inputFrames = saturate_int64(dur * SR);
    _ampMultiplier = static_cast<float>(p[3]);

    // get_setup_params must fill _setup before anything below reads the room, the matrix or the
    // reverb time; localInit runs after it.
    if (get_setup_params(_setup) != 0) return die(name(), "You must call setup routine `space' first.");
    if (localInit(p, n) != 0) return die(name(), "localInit failed.");
    // Each path becomes a delay in whole samples: the longest one any place
    // in the room can need must be a number an int holds, with room for a
    // chunk more.
    if (!std::isfinite(_separation)) return die(name(), "Separation must be a finite number.");
    if (!(longestPathIn(_setup.room, _separation) / kSpeedOfSound * SR < INT_MAX / 2))
        return die(name(), "Separation of %g feet makes paths longer than a delay line can be.", _separation);

    _inChannels = inputChannels();
    // -1 asks for the mean of all input channels; any other value must name an existing channel.
    if (_inchanOrMean >= _inChannels || _inchanOrMean < -1)
        return die(name(), "You asked for channel %d of a %d-channel input file.", _inchanOrMean,
                   _inChannels);
    // With one channel the mean equals channel 0, so getInput takes its single-channel branch.
    if (_inChannels == 1) _inchanOrMean = 0;
    if (_outputChannels != 2) return die(name(), "Output must be stereo.");

    // Gathers each unit's nonzero feedback-matrix entries into a send list so RVB skips zeros;
    // entries beyond kMaxSends for a unit are dropped.
    for (int t = 0; t < 2 * kUnits; ++t) {
        _sendCount[t] = 0;
        for (int c = 0; c < 2 * kUnits; ++c)
            if (_setup.matrix[t][c] != 0.0 && _sendCount[t] < kMaxSends)
                _sends[t][_sendCount[t]++] = Send{c, _setup.matrix[t][c]};
    }

    int lengths[2][kUnits];
    unitLengths(MFP_samps(SR, _setup.room), lengths);
    int longest = 0;
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < kUnits; ++i) {
            _units[r * kUnits + i].length = lengths[r][i];
            longest = std::max(longest, lengths[r][i]);
        }
    // Each read reaches back the unit's length plus its modulation (up to
    // 59.5 samples at 44.1 kHz) plus one sample to interpolate with, which a
    // small room's 20 % margin does not cover.
    const int reach = longest + static_cast<int>(std::ceil(0.0027 * SR * 0.5)) + 2;
    _rvbSize = std::max(static_cast<int>(1.2 * longest), reach);
    _tapSize = tapLineFor(SR, _setup.room);
    // set_gains reads _units[0].length and every unit's length, so the lengths must be stored
    // first.
    set_gains(_setup.rvbTime);
    set_walls(_setup.absorption);
    // The receivers' all-passes use different delays, both below the 500-sample history RVB wraps
    // at.
    _allPass[0].delay = 180;
    _allPass[1].delay = 183;
    set_random();

    // Binaural mode needs no mikes and a separation strictly between 0 and 0.8 feet; otherwise
    // paths are weighted by mike_set's pattern gains.
    _earMode = !_setup.useMikes && _separation > 0.0 && _separation < 0.8;
    initPhraseCurve(static_cast<float>(dur));

    double ringDown = 0.0;
    // finishInit reports how long the reverberator rings on, which lengthens the output in the
    // rtsetoutput below.
    if (finishInit(_setup.rvbTime, &ringDown) != 0) return -1;
    // Every tap any source inside the room can need must fit in the line,
    // including rooms that do not surround the receivers.
    const int reachable =
        static_cast<int>(longestPathIn(_setup.room, _separation) / kSpeedOfSound * SR) + kMaxChunk + 2;
    // The largest of these wins, each with a chunk of slack, so a chunk written in run cannot
    // overwrite a sample any tap still reads.
    _tapSize = std::max({_tapSize, reachable, _longestTap + kMaxChunk + 2});
    // The tap line and the reverberator's units, made by configure.
    if (holdBytes((_tapSize + 8.0 + 2.0 * kUnits * _rvbSize) * sizeof(double)) == -1) return -1;
    _updateCountdown = 0;
    if (rtsetoutput(p[0], dur + ringDown, this) == -1) return -1;
    return static_cast<int>(nSamps());
}

void BASE::set_gains(double rvbTime) {
    float pairs[16] = {0,  0.001f, 10, 0.1f, 25, 0.225f, 35, 0.28f,
                       50, 0.35f,  65, 0.4f, 85, 0.45f,  95, 0.475f};
    // setline spreads the pairs over the 512 points of _absorb, the air-absorption curve that
    // airfil_set and set_gains index by distance over 0 to 300 feet.
    setline(pairs, 16, 512, _absorb);
    // power is 1 at 25 kHz and about 0.679 at 44.1 kHz (1 - 0.42 * 19100 / 25000); a curve value
    // below 1 raised to a power below 1 grows.
    const double power = 1.0 - 0.42 * (SR - 25000.0) / 25000.0;
    for (double &v : _absorb) v = std::pow(v, power);
    // g scales every loop so decay follows rvbTime: x is how many of unit 0's lengths fit in 0.05
    // s, so length 2205 at 44.1 kHz gives x = 1 and, for rvbTime 1, g = 0.634; very short times
    // clamp g at 0.
    const double x = SR * 0.05 / _units[0].length;
    const double g = std::max(0.0, 1.0 - 0.366 / (x * rvbTime));
    for (Unit &u : _units) {
        const double feet = u.length / (SR / kSpeedOfSound);
        // Converts the length back to feet and a curve position: 150 feet gives at = 256, read at
        // index 255.
        const int at = static_cast<int>(feet * 512.0 / 300.0);
        // A unit shorter than a sample's worth of curve reads its first point.
        const int index = at > 511 ? 510 : std::max(0, at - 1);
        const double o = static_cast<float>(_absorb[index]);
        u.coef = o;
        // RVB applies these as a one-pole lowpass with pole o and DC gain g.
        u.loopGain = (1.0 - o) * g;
    }
}

void BASE::set_walls(double absorption) {
    // Absorption 5 gives a = 0.5 and a cutoff a quarter of Nyquist, 5512.5 Hz at 44.1 kHz.
    const double a = absorption / 10.0;
    const double cutoff = std::min(a * a * SR / 2.0, SR / 2.0);
    // Paths 1 to 4 use the cutoff, later images 60 % of it; the direct path 0 has no wall filter.
    for (int r = 0; r < 2; ++r)
        for (int p = 1; p < kPaths; ++p)
            toneset(SR, p <= 4 ? cutoff : 0.6 * cutoff, true, _paths[r][p].wallFilter);
}

void BASE::set_random() {
    static const double pcnt[2 * kUnits] = {0.0016, 0.0013, 0.0021, 0.0018, 0.0019, 0.0014,
                                            0.0027, 0.0014, 0.0020, 0.0016, 0.0012, 0.0015};
    static const double freq[2 * kUnits] = {4.9, 5.2, 6.7, 3.4, 2.7, 3.8, 5.1, 6.3, 7.0, 3.6, 2.8, 4.4};
    static const double seed[2 * kUnits] = {0.314, 0.159, 0.265, 0.358, 0.979, 0.323,
                                            0.142, 0.857, 0.685, 0.246, 0.776, 0.456};
    for (int t = 0; t < 2 * kUnits; ++t) {
        RandiRecord &r = _units[t].rand;
        r = RandiRecord{};
        // Depth is the delay jitter in samples, half of pcnt seconds: 0.0027 gives 59.5 samples at
        // 44.1 kHz, the margin init allows for in _rvbSize.
        r.depth = pcnt[t] * SR * 0.5;
        r.increment = cycle(SR, static_cast<float>(freq[t]), 512);
        r.phase = 1.0;
        r.value = seed[t];
    }
}

// Returns 0 after filling every path's length and angle for both receivers, 1 after reporting an
// error; polar input treats b as radians with x = a sin b and y = a cos b.
int BASE::roomtrig(double a, double b, double separation, bool cartesian) {
    // Such a place is nowhere in the room, and its angle cannot be reduced
    // to a turn.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        rterror(name(), "Source location is not a finite number.");
        return 1;
    }
    double x, y, distance, angle;
    if (cartesian) {
        x = a;
        y = b;
        distance = std::hypot(x, y);
        // atan(x / y) covers only one half-plane, so a source behind (y < 0) gets a half turn: (0,
        // -5) gives pi, straight behind.
        angle = slopeAngle(x, y);
        if (y < 0.0) angle += 3.141592654;
    } else {
        distance = a;
        angle = b;
        x = distance * std::sin(angle);
        y = distance * std::cos(angle);
    }
    const Room &room = _setup.room;
    if (x < room.left || x > room.right || y > room.front || y < room.back) {
        rterror(name(), "Source location is outside room bounds!!");
        return 1;
    }
    // Each doubled wall is a mirror: reflecting x in the right wall gives 2 * right - x.
    const double F = 2 * room.front, R = 2 * room.right, B = 2 * room.back, Lf = 2 * room.left;
    const double pi2 = 1.570796327, pi = 3.141592654, pi32 = 4.712388981;
    struct Image {
        double x, y, angle;
    };
    // Entry 0 is the source, 1 to 4 its images in the front, right, back and left walls, 5 to 8
    // images in two opposite walls, 9 to 12 corner images; each angle adds the quarter turns of
    // the quadrant its image lies in.
    const Image images[kPaths] = {
        {x, y, angle},
        {x, F - y, slopeAngle(x, F - y)},
        {R - x, y, pi2 - slopeAngle(y, R - x)},
        {x, B - y, slopeAngle(x, B - y) + pi},
        {Lf - x, y, pi32 - slopeAngle(y, Lf - x)},
        {x, F - B + y, slopeAngle(x, F - B + y)},
        {R - Lf + x, y, pi2 - slopeAngle(y, R - Lf + x)},
        {x, B - F + y, slopeAngle(x, B - F + y) + pi},
        {Lf - R + x, y, pi32 - slopeAngle(y, Lf - R + x)},
        {R - x, F - y, slopeAngle(R - x, F - y)},
        {R - x, B - y, pi2 - slopeAngle(B - y, R - x)},
        {Lf - x, B - y, pi + slopeAngle(Lf - x, B - y)},
        {Lf - x, F - y, pi32 - slopeAngle(F - y, Lf - x)},
    };
    for (int p = 0; p < kPaths; ++p) {
        const Image &im = images[p];
        // The plain distance: dividing by a cosine or sine turns negative
        // when the receivers stand outside the room.
        const double d = p == 0 ? distance : std::hypot(im.x, im.y);
        double lengths[2], angles[2];
        // binaural turns one image's distance and angle into a path length and arrival angle for
        // each of the two receivers spaced by separation.
        binaural(d, im.angle, im.x, im.y, separation, lengths, angles);
        for (int r = 0; r < 2; ++r) {
            _paths[r][p].length = lengths[r];
            _paths[r][p].angle = angles[r];
        }
    }
    // Only the direct paths are checked: a source within a thousandth of a foot of either receiver
    // is refused.
    if (_paths[0][0].length < 0.001 || _paths[1][0].length < 0.001) {
        rterror(name(), "Zero source distance not allowed!");
        return 1;
    }
    return 0;
}

// Rounds each path's travel time, length / kSpeedOfSound seconds times SR, to whole samples and
// returns the longest delay.
int BASE::tap_set() {
    int longest = 0;
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < kPaths; ++p) {
            double samples = _paths[r][p].length / kSpeedOfSound * SR;
            // In binaural mode the path's FIR group delay is taken off so the filtered sound still
            // arrives on time.
            if (_earMode) samples -= g_Group_delay[p];
            // A head closer to the source than the filter's group delay would
            // read samples not yet written.
            const int delay = std::max(0, static_cast<int>(samples + 0.5));
            _paths[r][p].delay = delay;
            longest = std::max(longest, delay);
        }
    return longest;
}

void BASE::airfil_set(bool clear) {
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < kPaths; ++p) {
            PathState &ps = _paths[r][p];
            // At least a thousandth of a foot: the gain divides by it.
            const double d = std::max(0.001, std::min(300.0, ps.length));
            // Linear interpolation over 0 to 300 feet: 150 feet gives at = 255.5, halfway between
            // points 255 and 256.
            const double at = d * 511.0 / 300.0;
            const int i = static_cast<int>(at);
            const double v = i >= 511 ? _absorb[511] : _absorb[i] + (at - i) * (_absorb[i + 1] - _absorb[i]);
            // The gain falls as 1 / distance and passes 1 - v, so the filter's DC gain is 1 /
            // distance; v is its pole.
            ps.airFilter.gain = (1.0 - v) / d;
            ps.airFilter.coef = v;
            if (clear) ps.airFilter.state = 0.0;
        }
}

void BASE::mike_set() {
    // P blends omni (P = 0, gain 1 everywhere) with a cosine pattern (P = 1); P = 0.5 gives 1 on
    // axis and 0 straight behind.
    const double P = _setup.mikePattern;
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < kPaths; ++p)
            _paths[r][p].mikeGain = P * std::cos(_paths[r][p].angle - _setup.mikeAngle) + 1.0 - P;
}

void BASE::earfil_set(bool clear) {
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < kPaths; ++p)
            setfir(_paths[r][p].angle, g_Nterms[p], clear, _paths[r][p].coefs, _paths[r][p].history);
}

int BASE::configure() {
    configureInput();
    _mono.assign(static_cast<size_t>(RTBUFSAMPS), 0.0);
    _tapLine.assign(static_cast<size_t>(_tapSize) + 8, 0.0);
    for (Unit &u : _units) u.buf.assign(static_cast<size_t>(_rvbSize), 0.0);
    // Clears filter states, unit write positions and all-pass histories so the note starts from
    // silence.
    rvb_reset();
    if (_earMode) sonovar_advise(name(), "Running in binaural mode.");
    return 0;
}

void BASE::rvb_reset() {
    for (int r = 0; r < 2; ++r)
        for (PathState &ps : _paths[r]) {
            ps.airFilter.state = 0.0;
            ps.wallFilter.state = 0.0;
            std::fill(std::begin(ps.history), std::end(ps.history), 0.0);
        }
    for (Unit &u : _units) {
        u.write = 0;
        u.state = u.out = u.feedback = 0.0;
    }
    for (AllPass &a : _allPass) {
        a.index = 0;
        std::fill(std::begin(a.history), std::end(a.history), 0.0);
    }
}

void BASE::getInput(int frames) {
    readInput(_inputFrames);
    const FRAMETYPE cursor = _currentFrame;
    // Frames past the input's end are silent and leave the countdown alone.
    const FRAMETYPE left = _inputFrames - cursor;
    const int live = left <= 0 ? 0 : (left < frames ? static_cast<int>(left) : frames);
    for (int k = 0; k < live;) {
        if (updateDue()) {
            // The amplitude follows its p-field at this frame, not the
            // block's first.
            double p[4] = {};
            // updateDeclared reads at _currentFrame, so it is moved to the frame in hand and
            // restored, since run still needs the block's start.
            _currentFrame = cursor + k;
            updateDeclared(p, 4);
            _currentFrame = cursor;
            _amp = static_cast<float>(p[3] * (_ampEnv.present() ? _ampEnv.at(cursor + k) : 1.0f));
        }
        // framesBeforeUpdate caps each run at the next update point, so the amplitude holds within
        // it.
        const int run = framesBeforeUpdate(live - k);
        const double amp = _amp;
        for (const int end = k + run; k < end; ++k) {
            double x;
            if (_inchanOrMean >= 0) {
                x = inputSample(k, _inchanOrMean);
            } else {
                // Mean mode: samples 0.2 and 0.4 give 0.3.
                x = 0.0;
                for (int c = 0; c < _inChannels; ++c) x += inputSample(k, c);
                x /= _inChannels;
            }
            _mono[k] = x * amp;
        }
    }
    for (int k = live; k < frames; ++k) _mono[k] = 0.0;
}

void BASE::RVB(double in0, double in1, double out[2]) {
    const double in[2] = {in0, in1};
    for (int r = 0; r < 2; ++r) {
        double sum = 0.0;
        for (int i = 0; i < kUnits; ++i) {
            Unit &u = _units[r * kUnits + i];
            // feedback was set at the end of the previous call, so each unit hears the others one
            // sample late.
            const double x = in[r] + u.feedback;
            const double delay = u.length + randi(u.rand);
            const int written = u.write;
            u.buf[written] = x;
            u.write = written + 1 == _rvbSize ? 0 : written + 1;
            // Reads delay samples behind the slot just written, leaning toward the older sample by
            // the fraction: 10.25 takes 75 % of the sample 10 back and 25 % of the one 11 back.
            const int whole = static_cast<int>(delay);
            int at = written - whole;
            if (at < 0) at += _rvbSize;
            const int before = at == 0 ? _rvbSize - 1 : at - 1;
            const double read = u.buf[at] + (delay - whole) * (u.buf[before] - u.buf[at]);
            const double y = read * u.loopGain + u.coef * u.state;
            u.state = y;
            u.out = y;
            sum += y;
        }
        AllPass &a = _allPass[r];
        // An all-pass of gain 0.72 on a 500-sample ring: out = z + 0.72 (sum - z), and sum + 0.72
        // (sum - z) is stored.
        int back = a.index - a.delay;
        if (back < 0) back += 500;
        const double z = a.history[back];
        const double t = 0.72 * (sum - z);
        a.history[a.index] = sum + t;
        a.index = a.index + 1 == 500 ? 0 : a.index + 1;
        out[r] = z + t;
    }
    // The sends are applied only once every unit's output is known, so the order units run in does
    // not change the result.
    for (int t = 0; t < 2 * kUnits; ++t) {
        double fb = 0.0;
        for (int s = 0; s < _sendCount[t]; ++s) fb += _sends[t][s].gain * _units[_sends[t][s].unit].out;
        _units[t].feedback = fb;
    }
}

// Renders the block in chunks of at most _chunk frames, none crossing last; each chunk's input
// goes into the tap line before any tap reads, as tap_set allows delays of 0.
int BASE::run() {
    const int frames = framesToRun();
    getInput(frames);
    int done = 0;
    while (done < frames) {
        const long long cursor = _currentFrame;
        const long long last = static_cast<long long>(_longestTap) + _inputFrames;
        int step = std::min(_chunk, frames - done);
        if (cursor < last && !_failed) step = static_cast<int>(std::min<long long>(step, last - cursor));

        int at = static_cast<int>(cursor % _tapSize);
        for (int k = 0; k < step; ++k) {
            _tapLine[at] = _mono[done + k];
            if (++at == _tapSize) at = 0;
        }

        // updatePosition gets the chunk's start frame; after one failure no further update is
        // tried.
        if (cursor < last && !_failed && updatePosition(cursor) < 0) {
            // Reported by the subclass; the rest of the note is silent.
            _failed = true;
        }
        float out[2 * kMaxChunk];
        if (_failed) {
            std::fill(out, out + 2 * step, 0.0f);
            emitFrames(out, step);
        } else if (cursor < last) {
            double rvbIn[2][kMaxChunk];
            double dry[2][kMaxChunk];
            for (int r = 0; r < 2; ++r) {
                std::fill(rvbIn[r], rvbIn[r] + step, 0.0);
                std::fill(dry[r], dry[r] + step, 0.0);
                for (int p = 0; p < kPaths; ++p) {
                    PathState &ps = _paths[r][p];
                    get_tap(cursor, r, p, step);
                    air(ps.buf, step, ps.airFilter);
                    if (p > 0) wall(ps.buf, step, ps.wallFilter);
                    if (_earMode) fir(ps.buf, cursor, g_Nterms[p], ps.coefs, ps.history, step);
                    // Reflections enter the reverberator before the mike gain, so its input
                    // ignores the pattern; the direct path is heard only dry.
                    if (p > 0) addBuf(rvbIn[r], ps.buf, step);
                    if (!_earMode) scale(ps.buf, step, ps.mikeGain);
                    addBuf(dry[r], ps.buf, step);
                }
                scale(rvbIn[r], step, _rvbAmp);
            }
            for (int k = 0; k < step; ++k) {
                double wet[2] = {0.0, 0.0};
                // With a reverb amplitude of 0 the reverberator is not advanced at all.
                if (_rvbAmp != 0.0f) RVB(rvbIn[0][k], rvbIn[1][k], wet);
                out[2 * k] = static_cast<float>(dry[0][k] + wet[0]);
                out[2 * k + 1] = static_cast<float>(dry[1][k] + wet[1]);
            }
            emitFrames(out, step);
        } else {
            // Past last only the reverberator's tail remains, fed with silence.
            for (int k = 0; k < step; ++k) {
                double wet[2] = {0.0, 0.0};
                if (_rvbAmp > 0.0f) RVB(0.0, 0.0, wet);
                out[2 * k] = static_cast<float>(wet[0]);
                out[2 * k + 1] = static_cast<float>(wet[1]);
            }
            emitFrames(out, step);
        }
        done += step;
    }
    return frames;
}
