/*
 * Resynthesizes sound from the analysis frames, one stretch at a time. init() takes a reference to
 * the current data set and calls the subclass's localInit(); configure() then calls SetupArrays(),
 * which LPCPLAY sizes from the configuration read in localInit, so this order is required. Each
 * stretch reads the interpolated frame for the current time and builds the excitation: a pulse
 * train plus noise in LPCPLAY, the input channel in LPCIN. That excitation runs through the plain
 * or the warped all-pole filter, then optional resonance, then gain. Filter memory (_past,
 * _jcount, _warpPast) and LPCPLAY's unplayed stretch tail (_leftOver, _savedOffset) carry over
 * between blocks.
 */
#include "LPCPLAY.h"

#include <algorithm>
#include <cmath>

#include "BufferTally.h"
#include "DataSet.h"
#include "ftable.h"
#include "message.h"
#include "stabilize.h"
#include "ugens.h"

namespace {

// Samples a stretch buffer holds; run() cuts any longer stretch to this size.
constexpr int kArraySize = 2000;
// Largest stretch array freset may ask for: over ten seconds at 96 kHz.
constexpr int kMaxArraySize = 1 << 20;
// Playback rate used when no duration is given: frames 0..223 then last 224 / 112 = 2 seconds.
constexpr float kFramesPerSecond = 112.0f;
constexpr int kCurveIndex = 10;  // more p-fields than this: pitch curves
constexpr int kSineSlot = 25;
constexpr int kEnvelopeSlot = 26;

const char *const kPlayUsage =
    "p[0]=starting time, p[1]=duration, p[2]=amp, p[3]=pitch, p[4]=frame1, p[5]=frame2, [ p[6]=warp "
    "p7=resoncf, "
    "p8=resonbw [ p9--> pitchcurves ] ]\n";
const char *const kInUsage =
    "p[0]=outskip, p[1]=inskip, p[2]=duration, p[3]=amp, p[4]=frame1, p[5]=frame2 [, p[6]=in_channel "
    "p[7]=warp "
    "p[8]=resoncf, p[9]=resonbw]\n";

// A frame number from a p-field: truncated, and kept where frame arithmetic
// cannot overflow.
int frameOf(double v) {
    // Only NaN compares unequal to itself.
    if (!(v == v)) return 0;
    // Bounds of ±1e9 keep _frame2 - _frame1 + 1 below 2^31; for example, 3.7 gives 3 and -2.5
    // gives -2.
    return static_cast<int>(std::max(-1e9, std::min(1e9, v)));
}

// Samples in a stretch of half a period of `pitch` divided by `per`: 0 when
// the pitch gives none (0, negative or not a number).
int stretchLength(double rate, double per, double pitch) {
    // At 44,100 Hz with per 1 and pitch 220, 44100 / 220 * 0.5 = 100.2, giving 100 samples. A NaN
    // fails the test below and gives 0.
    const double n = rate / (per * pitch) * 0.5;
    if (!(n >= 1.0)) return 0;
    return n > 1e9 ? 1000000000 : static_cast<int>(n);
}

// Fields marked kChanges are re-read for each stretch by updateDeclared in run(); kAtStart fields
// are read only at set-up.
const PFieldDecl kPlayFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s (0 or less: from the frames)
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kChanges, 0},  // p3 pitch or transposition (a fixed pitch changes)
    {PRead::kAtStart, 0},  // p4 first frame
    {PRead::kAtStart, 0},  // p5 last frame
    {PRead::kChanges, 0},  // p6 warp
    {PRead::kChanges, 0},  // p7 resonance centre
    {PRead::kChanges, 0},  // p8 resonance bandwidth
};                         // then pairs of frame and pitch, read at the start

const PFieldDecl kInFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 duration, s (0 or less: from the frames)
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kAtStart, 0},  // p4 first frame
    {PRead::kAtStart, 0},  // p5 last frame
    {PRead::kAtStart, 0},  // p6 input channel
    {PRead::kChanges, 0},  // p7 warp
    {PRead::kChanges, 0},  // p8 resonance centre
    {PRead::kChanges, 0},  // p9 resonance bandwidth
};

}  // namespace

// ---- LPCINST ----------------------------------------------------------------

LPCINST::~LPCINST() {
    // Releases the reference taken in init().
    if (_dataSet) _dataSet->unref();
    delete[] _alpvals;
    delete[] _buzvals;
}

int LPCINST::init(double p[], int n) {
    _nargs = n;
    LPCprofile();
    if (outputChannels() != 1) return die(name(), "Output file must have 1 channel only\n");
    DataSet *ds = nullptr;
    if (GetDataSet(&ds) != 1) return die(name(), "No open dataset!\n");
    // The note holds its own reference, so its data set stays alive while the note plays.
    _dataSet = RefCounted::ref(ds);
    _nPoles = ds->getNPoles();
    // Every refusal in localInit has already said why.
    if (localInit(p, n) == -1) return -1;
    // Clears the all-pole filter's memory so the note starts from silence.
    std::fill(_past, _past + 2 * MAXPOLES, 0.0f);
    return static_cast<int>(nSamps());
}

int LPCINST::configure() { return SetupArrays(); }

int LPCINST::readFrames(const double p[]) {
    _frame1 = frameOf(p[4]);
    _frame2 = frameOf(p[5]);
    // Equal frames are accepted and give a span of one frame.
    if (_frame2 < _frame1) return die(name(), "Ending frame must be > starting frame.");
    // The span is inclusive: frames 10..19 give 10.
    _span = static_cast<float>(_frame2 - _frame1 + 1);
    return 0;
}

// Each coefficient adds w times its already updated predecessor, a running recursion, and g comes
// from the last one. With w = 0.5 and a final coefficient of 0.4, g = 1 / (1 - 0.2) = 1.25 and
// _warpGain = 0.75 * 1.25 = 0.9375.
float LPCINST::prewarp(float w) {
    float *c = _coeffs + kFrameHeadValues;
    for (int i = 1; i < _nPoles; ++i) c[i] += w * c[i - 1];
    const float g = 1.0f / (1.0f - w * c[_nPoles - 1]);
    _warpGain = (1.0f - w * w) * g;
    return g;
}

// s holds P + 1 states that persist in _warpPast across stretches and blocks. s[0] is the last
// output, and each output is the input plus the coefficients applied to s[1..P].
void LPCINST::warpedFilter(const float *in, float *out, int n, float w) {
    const int P = _nPoles;
    const float G = _warpGain;
    const float *c = _coeffs + kFrameHeadValues;
    float *s = _warpPast;
    for (int i = 0; i < n; ++i) {
        // s[P] takes the last output scaled by the gain. The lower states are updated downward,
        // each from its upper neighbour's new and old values with weight w (a first-order
        // allpass). t keeps the old value that the next section still needs.
        float t = s[P];
        s[P] = s[0] * G - w * t;
        for (int m = P - 1; m >= 1; --m) {
            const float u = s[m];
            s[m] = (s[m + 1] - u) * w + t;
            t = u;
        }
        float y = in[i];
        for (int m = 0; m < P; ++m) y += c[m] * s[m + 1];
        // The new output feeds the chain on the next sample.
        s[0] = y;
        out[i] = y;
    }
}

// Zeroes at most one buffer's worth once, then emits it in chunks: 5,000 frames with a
// 2,000-sample array go out as 2,000, 2,000 and 1,000.
void LPCINST::silence(int frames) {
    if (frames <= 0) return;
    std::fill(_alpvals, _alpvals + std::min(frames, _arraySize), 0.0f);
    while (frames > 0) {
        const int m = std::min(frames, _arraySize);
        emitMono(_alpvals, m);
        frames -= m;
    }
}

// ---- LPCPLAY ----------------------------------------------------------------

LPCPLAY::LPCPLAY() {
    declare(kPlayFields);
    // Multiplied by a pitch in run(), this gives the phase increment passed to bbuzz; _srd2 is the
    // Nyquist limit used to count harmonics.
    _phaseScale = 512.0f / SR;
    _srd2 = SR / 2.0f;
}

LPCPLAY::~LPCPLAY() { delete[] _noise; }

// Interpolates linearly between neighbouring entries: x = 2.25 gives entry 2 plus 0.25 of the step
// to entry 3. A NaN or negative x takes the first entry.
float LPCPLAY::tablePitchAt(FRAMETYPE frame) const {
    // The table spread over the note as for tablei, held at its last entry.
    const float x = static_cast<float>(frame) / _tblvals[0] * _tblvals[1];
    const int last = static_cast<int>(_pitchTable.size()) - 1;
    if (!(x >= 0.0f)) return static_cast<float>(_pitchTable[0]);
    if (x >= static_cast<float>(last)) return static_cast<float>(_pitchTable[last]);
    const int i = static_cast<int>(x);
    const double f = x - static_cast<float>(i);
    return static_cast<float>(_pitchTable[i] + (_pitchTable[i + 1] - _pitchTable[i]) * f);
}

// Below -20, p3 is in Hz (-440 gives 440 Hz); from -20 to -1, it is negated octave.pc (-8.09 gives
// cpspch(8.09)).
double LPCPLAY::fixedPitch(double p3) { return p3 < -20.0 ? -p3 : cpspch(-p3); }

// Frames are clipped to those read at set-up. Each counted frame adds its level as weight and
// level * pitch to the sum. A frame counts when its error is at most the threshold, or always when
// the threshold is negative. Both sums start at 0.001.
double LPCPLAY::weightedAverage(int from, int to) const {
    double weight = 0.001, sum = 0.001;
    const float thresh = _stuff.thresh;
    for (int f = std::max(from, _frame1); f < to && f - _frame1 < _readable; ++f) {
        const int i = f - _frame1;
        if (thresh >= _errors[i] || thresh < 0.0f) {
            weight += _levels[i];
            sum += static_cast<double>(_levels[i]) * _pitches[i];
        }
    }
    if (!(weight > 0.0)) return 0.0;
    return sum / weight;
}

// Measures the level-weighted mean absolute deviation from `average` over frames [_frame1,
// _frame2), then scales each table entry's distance from `average` to the target deviation.
void LPCPLAY::readjust(double average) {
    double weight = 0.001, deviation = 0.001;
    const float thresh = _stuff.thresh;
    bool any = false;
    for (int i = 0; i + _frame1 < _frame2 && i < _readable; ++i) {
        any = true;
        if (thresh >= _errors[i] || thresh < 0.0f) {
            weight += _levels[i];
            deviation += std::fabs(_pitches[i] - average) * _levels[i];
        }
    }
    // With no frame visited, the deviation is taken as 1 Hz.
    double averageDev = !any ? 1.0 : weight == 0.0 ? 0.0 : deviation / weight;
    sonovar_advise(name(), "Average pitch deviation = %f Hz", averageDev);
    // A positive maxdev is a deviation in Hz; a negative one multiplies the measured deviation: -2
    // with 10 Hz measured gives 20 Hz.
    const double target = _conf.maxdev > 0.0f ? _conf.maxdev : -_conf.maxdev * averageDev;
    sonovar_advise(name(), "Adjusting pitch deviation to %f Hz", target);
    if (averageDev == 0.0) averageDev = 0.0001;
    for (double &p : _pitchTable) {
        const double moved = average + (p - average) * target / averageDev;
        // With average 200, entry 210, deviation 10 and target 20, the entry becomes 220 Hz; a
        // result of 50 Hz or less leaves the entry unchanged.
        if (moved > 50.0) p = moved;
    }
}

// Reads the p-fields from index 9 onward as pairs of frame and value. Each pair ramps the factor
// linearly from its current value to the pair's target over the frames since the previous pair.
// With frames 0..100, a factor of 1 and the pair (50, 0.12), the target is 2 and frame 25 gets
// 1.5.
void LPCPLAY::applyPitchCurves(const double p[], int n, double factor) {
    const int entries = static_cast<int>(_pitchTable.size());
    // The factor given to each entry; the last frame's own entry is covered
    // by no curve step and takes its neighbour's.
    std::vector<double> applied(entries, NAN);
    int cur = _frame1;
    double s = factor;
    for (int k = kCurveIndex - 1; k < n; k += 2) {
        // A trailing frame without a value gets 0, a target factor of 1.
        const double v = k + 1 < n ? p[k + 1] : 0.0;
        // Curve frames outside the note's frames are clipped to them.
        const int e = std::max(_frame1, std::min(_frame2, frameOf(p[k])));
        double target;
        if (std::fabs(v) < 1.0) {
            // A value below 1 in size is octave.semitones: 0.12 is one octave, a factor of 2.
            target = std::pow(2.0, v / 0.12);
        } else {
            // Otherwise the value is an octave.pc pitch, divided by the weighted average pitch of
            // frames cur..e.
            const double average = weightedAverage(cur, e + 1);
            target = average > 0.0 ? cpspch(std::fabs(v)) / average : 1.0;
        }
        // A pair whose frame is not beyond the previous one assigns no entries and leaves s
        // unchanged.
        if (e > cur) {
            const double step = (target - s) / (e - cur);
            for (int f = cur; f < e && f - _frame1 < entries; ++f)
                applied[f - _frame1] = s + step * (f - cur);
            s += step * (e - cur);
        }
        cur = std::max(cur, e);
    }
    // Frames after the last curve frame go back to the base factor, not the last target.
    for (int f = cur; f < _frame2 && f - _frame1 < entries; ++f) applied[f - _frame1] = factor;
    if (entries > 1) applied[entries - 1] = applied[entries - 2];
    for (int i = 0; i < entries; ++i) _pitchTable[i] *= std::isnan(applied[i]) ? factor : applied[i];
}

int LPCPLAY::localInit(double p[], int n) {
    if (n < 6) return die(name(), "%s", kPlayUsage);
    if (readFrames(p) == -1) return -1;
    // With no duration, the span sets it at kFramesPerSecond: 224 frames give 2 s.
    const float dur = p[1] > 0.0 ? static_cast<float>(p[1]) : _span / kFramesPerSecond;
    if (rtsetoutput(p[0], dur, this) == -1) return -1;

    // The pulse train reads its sine with a fixed 1,024-point phase.
    _sineTable = floc(kSineSlot);
    _envTable = floc(kEnvelopeSlot);
    if (!_sineTable || fsize(kSineSlot) < 1024 || !_envTable)
        return die(name(), "Slot 25 must hold a 1024-point sine and slot 26 the envelope ramp.");
    sbrrand(1);
    GetLPCStuff(&_stuff);
    GetConfiguration(&_conf);
    evset(SR, dur, _stuff.risetime, _stuff.decaytime, fsize(kEnvelopeSlot), _evals);

    // The frames' pitch data, read once. Entries after the first frame that
    // cannot be read take the last readable pitch (256 Hz when none is), so
    // the table ends one entry past the readable frames: positions past them
    // are silent, and a span far beyond the file costs no memory.
    _levels.clear();
    _errors.clear();
    _pitches.clear();
    float frame[MAXPOLES + kFrameHeadValues];
    double last = 256.0;
    // Computed in 64 bits so that the +1 cannot overflow.
    const int64_t span = static_cast<int64_t>(_frame2) - _frame1 + 1;
    for (_readable = 0; _readable < span; ++_readable) {
        if (_dataSet->getFrame(static_cast<float>(_frame1 + _readable), frame) == -1) break;
        _levels.push_back(frame[1]);
        _errors.push_back(std::max(0.0f, frame[2]));  // an error below 0 counts as none
        _pitches.push_back(frame[3]);
        // A pitch of 0 counts as 256 Hz.
        last = frame[3] == 0.0f ? 256.0 : frame[3];
    }
    // A span of 100 with 40 readable frames gives 41 entries; entry 40 holds the last readable
    // pitch.
    const int entries = static_cast<int>(std::min<int64_t>(span, _readable + 1));
    _pitchTable.assign(entries, last);
    for (int i = 0; i < _readable && i < entries; ++i)
        _pitchTable[i] = _pitches[i] == 0.0f ? 256.0 : _pitches[i];

    _pitchField = p[3];
    // The average covers [_frame1, _frame2), leaving out the last frame; a non-positive result
    // falls back to cpspch(p3).
    double average = weightedAverage(_frame1, _frame2);
    if (!(average > 0.0)) average = cpspch(p[3]);
    const double p3 = p[3];
    // A p3 of 0.05 gives 2^(0.05 / 0.12) ≈ 1.335. A p3 from 1 to 20 is an octave.pc target divided
    // by the average. Above 20, p3 is a target in Hz: 440 with an average of 220 gives 2.
    if (std::fabs(p3) < 1.0)
        _transposition = std::pow(2.0, p3 / 0.12);
    else if (p3 >= 1.0 && p3 <= 20.0)
        _transposition = cpspch(p3) / average;
    else if (p3 > 20.0)
        _transposition = p3 / average;
    else
        _transposition = 1.0;  // a fixed pitch: the table is not played

    // Without curve pairs, the whole table is scaled by one factor, and deviation is adjusted only
    // for positive p3.
    if (n <= kCurveIndex) {
        if (p3 > 0.0) {
            sonovar_advise(name(), "Overall transp factor: %f, weighted av. pitch = %g Hz", _transposition,
                           average);
            if (_conf.maxdev != 0.0f) readjust(average);
        }
        for (double &v : _pitchTable) v *= _transposition;
    } else {
        applyPitchCurves(p, n, _transposition);
    }

    // _tblvals filled here set how tablePitchAt spreads the table over the note.
    tableset(SR, dur, static_cast<int>(span), _tblvals);
    // Resonance is on only when p7 is given and not zero.
    _resonOn = has(7) && p[7] != 0.0;
    _cf = field(p, 7);
    _bw = field(p, 8);
    _frameno = static_cast<float>(_frame1);
    _unvoicedFlag = GetUnvoicedFlag();
    _autoCorrect = _conf.autoCorrect;
    return 0;
}

int LPCPLAY::SetupArrays() {
    _arraySize = kArraySize;
    // perperiod below 1 lengthens stretches in proportion (stretchLength divides by it), so the
    // arrays grow to match: 0.25 gives 8,000.5, which truncates to 8,000.
    if (_conf.perperiod < 1.0f) {
        const double size = kArraySize / static_cast<double>(_conf.perperiod) + 0.5;
        _arraySize = size < kMaxArraySize ? static_cast<int>(size) : kMaxArraySize;
    }
    _alpvals = tallyNew<float>(_arraySize);
    _buzvals = tallyNew<float>(_arraySize);
    _noise = tallyNew<float>(_arraySize);
    return 0;
}

int LPCPLAY::run() {
    const int frames = framesToRun();
    int done = 0;
    // First plays the tail of the stretch that overran the previous block.
    if (_leftOver > 0) {
        const int m = std::min(frames, _leftOver);
        emitMono(_alpvals + _savedOffset, m);
        _leftOver -= m;
        _savedOffset += m;
        done = m;
    }
    double p[12];
    while (done < frames) {
        updateDeclared(p, 12);
        _ampMultiplier = p[2];
        _pitchField = p[3];
        _warp = p[6];
        _resonOn = p[7] != 0.0;
        _cf = p[7];
        _bw = p[8];

        // After an unvoiced stretch in unvoiced mode, the frame advances by one per stretch
        // instead of following time.
        if (_stuff.unvoiced && !_voiced)
            _frameno += 1.0f;
        else
            _frameno = _frame1 + static_cast<float>(currentFrame()) / static_cast<float>(nSamps()) * _span;
        if (_dataSet->getFrame(_frameno, _coeffs) == -1) break;
        if (_autoCorrect) stabilize(_coeffs, _nPoles);

        const double error = std::sqrt(std::max(0.0f, _coeffs[2]));
        // Voicing falls linearly from 1 at lowthresh to 0 at highthresh: low 0.1, high 0.5 and
        // error 0.3 give 0.5. NaN or a set unvoiced flag gives 0, and the result is clamped to [0,
        // 1].
        double v = 1.0 - (error - _stuff.lowthresh) / (_stuff.highthresh - _stuff.lowthresh);
        if (!(v > 0.0) || _unvoicedFlag == 1) v = 0.0;
        if (v > 1.0) v = 1.0;
        _voiced = v > 0.1;

        _curAmp = _coeffs[0] * _ampMultiplier;
        // A frame whose level is below the cutoff is silent.
        if (_stuff.cutoff > _coeffs[1]) _curAmp = 0.0;
        const float tablePitch = tablePitchAt(currentFrame());
        const double pitch = _pitchField <= -1.0 ? fixedPitch(_pitchField) : tablePitch;

        if (_resonOn) {
            // Values below 20 are relative: cf 3 at pitch 200 gives 600 Hz, and bw 0.1 of that
            // gives 60 Hz.
            const double cf = _cf < 20.0 ? _cf * tablePitch : _cf;
            const double bw = _bw < 20.0 ? _bw * cf : _bw;
            rszset(SR, static_cast<float>(cf), static_cast<float>(bw), 1.0f, _rsnetc);
        }
        // For a warp above 1, the coefficients are pre-warped with 0.0001, and the returned gain
        // scales the amplitude.
        if (_warp != 0.0) _curAmp *= prewarp(_warp > 1.0 ? 0.0001f : static_cast<float>(_warp));

        const float hn = _conf.hnfactor;
        // hnfactor above 1 is a harmonic count. Otherwise harmonics fill hn times the band below
        // Nyquist minus 2: hn 1 at 44,100 Hz and pitch 220 gives floor(100.2) - 2 = 98. An hn
        // below 1 also scales the pulse.
        const double pulseFactor = hn < 1.0f ? v * hn : v;
        double harmonics = hn > 1.0f ? hn : std::floor(hn * _srd2 / pitch) - 2.0;
        if (!(harmonics > 0.0)) harmonics = 0.0;  // no pitch, no pulse
        int n = stretchLength(SR, _conf.perperiod, pitch);
        // A stretch never runs past the note's end; at the end n is 0 and the loop stops.
        n = static_cast<int>(std::min<FRAMETYPE>(n, nSamps() - currentFrame()));
        if (n <= 0) break;
        // Noise takes the share of amplitude that voicing leaves.
        const double noiseAmp = _stuff.randamp * (1.0 - v);
        if (n > _arraySize) {
            sonovar_warn(name(), "Counter exceeded array size -- limiting.  Frame pitch: %f", pitch);
            n = _arraySize;
        }

        bbuzz(static_cast<float>(pulseFactor * _curAmp), static_cast<float>(_phaseScale * pitch),
              static_cast<float>(harmonics), _sineTable, &_phase, _buzvals, n);
        l_brrand(static_cast<float>(noiseAmp * _curAmp), _noise, n);
        // The excitation is the pulse train plus the noise.
        for (int i = 0; i < n; ++i) _buzvals[i] += _noise[i];

        if (_warp != 0.0) {
            const float w =
                _warp > 1.0 ? shift(_coeffs[3], static_cast<float>(pitch), SR) : static_cast<float>(_warp);
            warpedFilter(_buzvals, _alpvals, n, w);
        } else {
            // _past and _jcount keep the filter's memory across stretches and blocks.
            ballpole(_buzvals, &_jcount, _nPoles, _past, _coeffs + kFrameHeadValues, _alpvals, n);
        }
        if (_resonOn) bresonz(_alpvals, _rsnetc, _alpvals, n);
        // The envelope value is taken once per stretch, at the stretch's first sample.
        bmultf(_alpvals, evp(static_cast<int>(currentFrame()), _envTable, _envTable, _evals), n);

        const int m = std::min(n, frames - done);
        emitMono(_alpvals, m);
        done += n;
        // With 512 frames, done 450 and n 100, 62 samples go out now. Then done is 550, so 38 are
        // left over at offset 62 for the next block.
        if (done > frames) {
            _leftOver = done - frames;
            _savedOffset = n - _leftOver;
        }
    }
    // Fills the rest of the block with silence when a frame could not be read or the note ended.
    if (done < frames) silence(frames - done);
    return frames;
}

// ---- LPCIN ------------------------------------------------------------------

LPCIN::LPCIN() { declare(kInFields); }

int LPCIN::localInit(double p[], int n) {
    // Accepts 6 to 10 p-fields.
    if (n < 6 || n > 10) return die(name(), "%s", kInUsage);
    if (readFrames(p) == -1) return -1;
    const int inchan = frameOf(field(p, 6));
    _warp = field(p, 7);
    _resonOn = has(8) && p[8] != 0.0;
    _cf = field(p, 8);
    _bw = field(p, 9);
    LPCStuff stuff;
    GetLPCStuff(&stuff);
    LPCConfiguration conf;
    GetConfiguration(&conf);
    _cutoff = stuff.cutoff;
    _autoCorrect = conf.autoCorrect;
    const float dur = p[2] > 0.0 ? static_cast<float>(p[2]) : _span / kFramesPerSecond;
    // The input must be set up before inputChannels() can report its channels.
    if (rtsetinput(static_cast<float>(p[1]), this) == -1) return -1;
    _inChannels = inputChannels();
    // A negative channel would read before each input frame.
    if (inchan < 0 || inchan >= _inChannels)
        return die(name(), "Requested channel %d of a %d-channel input file", inchan, _inChannels);
    _inchan = inchan;
    if (rtsetoutput(p[0], dur, this) == -1) return -1;
    _frameno = static_cast<float>(_frame1);
    return 0;
}

int LPCIN::SetupArrays() {
    _arraySize = kArraySize;
    _alpvals = tallyNew<float>(_arraySize);
    _buzvals = tallyNew<float>(_arraySize);
    return configureInput();
}

int LPCIN::run() {
    const int frames = framesToRun();
    // The block's input is read at once: stretches take their excitation
    // from it in order.
    readInput();
    int done = 0;
    double p[10];
    while (done < frames) {
        updateDeclared(p, 10);
        _ampMultiplier = p[3];
        _warp = p[7];
        _resonOn = p[8] != 0.0;
        _cf = p[8];
        _bw = p[9];

        _frameno = _frame1 + static_cast<float>(currentFrame()) / static_cast<float>(nSamps()) * _span;
        if (_dataSet->getFrame(_frameno, _coeffs) == -1) break;
        if (_autoCorrect) stabilize(_coeffs, _nPoles);

        // Frame amplitude is scaled down by 10,000 for input signals.
        _curAmp = _coeffs[0] * _ampMultiplier / 10000.0;
        if (_cutoff > _coeffs[1]) _curAmp = 0.0;
        // The pitch sets only the stretch length here; a frame pitch of 0 or below uses 64 Hz,
        // giving 344 samples at 44,100 Hz.
        const double pitch = _coeffs[3] > 0.0f ? _coeffs[3] : 64.0;
        if (_resonOn) {
            const double bw = _bw < 20.0 ? _bw * _cf : _bw;
            rszset(SR, static_cast<float>(_cf), static_cast<float>(bw), 1.0f, _rsnetc);
        }
        // A warp above 1 runs the filter with the small warp it pre-warps
        // with: the warp itself would make the filter unstable.
        const float w = _warp > 1.0 ? 0.0001f : static_cast<float>(_warp);
        if (_warp != 0.0) _curAmp *= prewarp(w);

        int n = stretchLength(SR, 1.0, pitch);
        // Capping at the block's remainder means LPCIN never leaves a tail for the next block.
        n = std::min(std::min(n, frames - done), _arraySize);
        if (n <= 0) break;
        // Input samples are taken at the same block offset as the output being made.
        for (int i = 0; i < n; ++i) _buzvals[i] = inputSample(done + i);
        if (_warp != 0.0)
            warpedFilter(_buzvals, _alpvals, n, w);
        else
            ballpole(_buzvals, &_jcount, _nPoles, _past, _coeffs + kFrameHeadValues, _alpvals, n);
        if (_resonOn) bresonz(_alpvals, _rsnetc, _alpvals, n);
        // A fixed gain per stretch; LPCIN applies no envelope.
        bmultf(_alpvals, static_cast<float>(_curAmp), n);
        emitMono(_alpvals, n);
        done += n;
    }
    if (done < frames) silence(frames - done);
    return frames;
}

Instrument *makeLPCPLAY() {
    LPCPLAY *inst = new LPCPLAY;
    // Each factory sets the bus configuration registered under its own instrument name.
    inst->set_bus_config("LPCPLAY");
    return inst;
}

Instrument *makeLPCIN() {
    LPCIN *inst = new LPCIN;
    inst->set_bus_config("LPCIN");
    return inst;
}
