#include "COMPLIMIT.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "message.h"
#include "ugens.h"

namespace {

// The whole change over `frames` frames; a ramp of no frames takes it at
// once (its step is never used for more than one frame).
float rampStep(double delta, int frames) { return static_cast<float>(frames > 0 ? delta / frames : delta); }

// a + b, held at INT_MAX: a hold extended window after window must not wrap.
int addHeld(int a, long long b) {
    const long long s = static_cast<long long>(a) + b;
    return s > INT_MAX ? INT_MAX : static_cast<int>(s);
}

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s
    {PRead::kChanges, 0},    // p3 input gain, dB
    {PRead::kChanges, 0},    // p4 output gain, dB
    {PRead::kChanges, 0},    // p5 attack, s
    {PRead::kChanges, 0},    // p6 release, s
    {PRead::kChanges, 0},    // p7 threshold, dB
    {PRead::kChanges, 0},    // p8 ratio
    {PRead::kAtStart, 0},    // p9 look-ahead, s
    {PRead::kAtStart, 0},    // p10 detection window, frames
    {PRead::kChanges, 0},    // p11 detector
    {PRead::kChanges, 0},    // p12 bypass
    {PRead::kChanges, 0},    // p13 input channel
    {PRead::kChanges, 0.5},  // p14 pan
};

}  // namespace

COMPLIMIT::COMPLIMIT() { declare(kFields); }
COMPLIMIT::~COMPLIMIT() = default;

int COMPLIMIT::init(double p[], int n) {
    _nargs = n;
    if (n < 11)
        return die(
            name(),
            "Usage: COMPLIMIT(start, inskip, dur, ingain, outgain, atktime, reltime, threshold, ratio, "
            "lookahead, [windowsize, detection_type, bypass, inchan, pan])");
    if (attachInput(static_cast<float>(p[1])) == -1) return -1;
    if (rtsetoutput(p[0], p[2], this) == -1) return -1;
    if (checkInputChannel(toInt(field(p, 13)), InputWord::kInput) == -1) return -1;
    if (outputChannels() > 2) return die(name(), "Can't use more than 2 output channels.");

    // A look-ahead is a delay: it cannot reach back before the input.
    if (p[9] < 0.0) return die(name(), "Look-ahead time can't be negative.");
    _lookahead = toInt(static_cast<float>(p[9]) * SR + 0.5);
    const double lookahead = _lookahead / static_cast<double>(SR);
    if (capAbove("Look-ahead time (p9)", lookahead, kMaxLookahead, "seconds") == -1) return -1;
    // The ring holds the look-ahead plus up to three blocks of every input
    // channel; its positions are ints.
    const long long blocks = 3 + _lookahead / RTBUFSAMPS;
    if (blocks * RTBUFSAMPS * _inChannels > INT_MAX / 2) return die(name(), "Look-ahead time is too long.");
    if (holdBytes(static_cast<double>(blocks) * RTBUFSAMPS * _inChannels * sizeof(float)) == -1) return -1;

    _fullScaleDb = dbamp(32768.0f);
    if (p[7] < -_fullScaleDb || p[7] > 0.0)
        return die(name(), "Threshold must be between %.2f and 0.", -_fullScaleDb);
    if (p[8] < 1.0) return die(name(), "Compression ratio must be 1 or greater.");

    int window = toInt(p[10]);
    // A negative size would pass the multiple test (512 % -128 is 0).
    if (window < 0) return die(name(), "Window size can't be negative.");
    if (window == 0) {
        window = std::min(RTBUFSAMPS, 128);
        sonovar_advise(name(), "Setting window size to %d frames.", window);
    } else if (window > RTBUFSAMPS) {
        sonovar_warn(name(),
                     "Window size must be <= the Sonovar buffer size (currently %d frames).  Correcting...",
                     RTBUFSAMPS);
        window = RTBUFSAMPS;
    } else if (RTBUFSAMPS % window != 0) {
        return die(name(), "Sonovar buffer size must be a multiple of the COMPLIMIT window size.");
    }
    _windowSize = window;

    _detector = toInt(field(p, 11));
    if (_detector < kPeak || _detector > kRms) {
        die(name(), "Invalid detector type %d\n.", _detector);
        _badDetector = _detector;
        _detector = kPeak;
    }
    initAmpEnvelope(static_cast<float>(p[2]));
    return static_cast<int>(nSamps());
}

int COMPLIMIT::configure() {
    if (configureInput() != 0) return -1;
    // The longest ring the first run can ask for (a first chunk shorter than
    // a block adds one), so that the render thread never allocates.
    _ring.assign(static_cast<size_t>(3 + _lookahead / RTBUFSAMPS) * RTBUFSAMPS * _inChannels, 0.0f);
    return 0;
}

void COMPLIMIT::doupdate() {
    double p[15];
    updateDeclared(p, 15);

    if (changed(_ingainCache, p[3])) _inGain = static_cast<float>(ampdb(static_cast<float>(p[3])));
    if (changed(_outgainCache, p[4])) _outGainField = static_cast<float>(ampdb(static_cast<float>(p[4])));
    _outGain = formAmp(_outGainField);
    if (changed(_attackCache, p[5])) _attackFrames = p[5] < 0.0 ? 0 : toInt(p[5] * SR + 0.5);
    if (changed(_releaseCache, p[6])) _releaseFrames = p[6] < 0.0 ? 0 : toInt(p[6] * SR + 0.5);

    double threshold = p[7];
    if (!(threshold >= -_fullScaleDb)) threshold = -_fullScaleDb;
    if (threshold > 0.0) threshold = 0.0;
    if (changed(_thresholdCache, threshold)) {
        _thresholdDb = _fullScaleDb + threshold;
        _thresholdLevel = static_cast<float>(ampdb(static_cast<float>(_thresholdDb)));
    }
    _ratio = p[8] >= 100.0 ? DBL_MAX : (p[8] >= 1.0 ? p[8] : 1.0);

    const int detector = toInt(p[11]);
    if (detector >= kPeak && detector <= kRms) {
        _detector = detector;
        _badDetector = 0;
    } else {
        // Said once per new value, not at every update.
        if (detector != _badDetector) die(name(), "Invalid detector type %d\n.", detector);
        _badDetector = detector;
        _detector = kPeak;
    }
    _bypass = p[12] != 0.0;
    // A channel the input does not have leaves the channel as it was.
    const int inchan = toInt(p[13]);
    if (inchan >= 0 && inchan < _inChannels) _inchan = inchan;
    _pan = static_cast<float>(field(p, 14));
}

void COMPLIMIT::firstRun(int chunkFrames) {
    const int extra = chunkFrames < RTBUFSAMPS ? 1 : 0;
    _ringLength = (extra + 2 + _lookahead / RTBUFSAMPS) * RTBUFSAMPS * _inChannels;
    _writePos = _detectPos = (RTBUFSAMPS - chunkFrames) * _inChannels;
    // With no look-ahead this is the ring's end: the first frame then has no
    // sample behind it and is silent.
    _outPos = _ringLength - _lookahead * _inChannels;
    _wrapTarget = _writePos;
    const int rest = _windowSize > 0 ? chunkFrames % _windowSize : 0;
    _currentWindow = rest != 0 ? rest : _windowSize;
}

float COMPLIMIT::measure(int frames, int &index) const {
    index = 0;
    const int ch = _inChannels;
    int pos = _detectPos + _inchan;
    if (_detector == kPeak) {
        float peak = 0.0f;
        bool crossed = false;
        for (int i = 0; i < frames; ++i, pos += ch) {
            if (pos >= _ringLength) pos -= _ringLength;
            const float a = std::fabs(_ring[pos]);
            if (!crossed && a > _thresholdLevel) {
                crossed = true;
                index = i;
            }
            if (a > peak) peak = a;
        }
        return peak;
    }
    double sum = 0.0;
    for (int i = 0; i < frames; ++i, pos += ch) {
        if (pos >= _ringLength) pos -= _ringLength;
        const double x = _ring[pos];
        sum += _detector == kAverage ? std::fabs(x) : x * x;
    }
    const double mean = frames > 0 ? sum / frames : 0.0;
    return static_cast<float>(_detector == kAverage ? mean : std::sqrt(mean));
}

void COMPLIMIT::stepEnvelope(float level, int index) {
    if (!(level > _thresholdLevel)) {
        if (_quietWindows < INT_MAX) ++_quietWindows;
        return;
    }
    const double levelDb = dbamp(level);
    const float target = static_cast<float>(((levelDb - _thresholdDb) / _ratio + _thresholdDb) - levelDb);
    const int window = _currentWindow;
    const int length = addHeld(_attackFrames, index);
    switch (_state) {
    case kIdle:
        _lastLevel = level;
        _targetDb = target;
        _gainDb = 0.0f;
        _stepDb = rampStep(target, _attackFrames);
        _rampCountdown = _attackFrames;
        _holdCountdown = window - 1 - index;
        _triggerIndex = index;
        _state = kAttackWait;
        break;
    case kAttack:
        if (level > _lastLevel) {
            _lastLevel = level;
            const float candidate = rampStep(target - _gainDb, length);
            _nextTargetDb = 0.0f;
            // A running ramp at least as steep goes on and the new target
            // follows it; a ramp of no frames is the steepest of all.
            if (length > 0 && _stepDb <= candidate) {
                _nextTargetDb = target;
                _nextRampLength = length - _rampCountdown;
            } else {
                _targetDb = target;
                _stepDb = candidate;
                _rampCountdown = length;
                _holdCountdown = window - 1 - index;
            }
        } else {
            _holdCountdown = addHeld(_holdCountdown, (static_cast<long long>(_quietWindows) + 1) * window);
        }
        break;
    case kSustain:
        if (!(level > _lastLevel)) {
            if (_quietWindows < 5)
                _holdCountdown =
                    addHeld(_holdCountdown, (static_cast<long long>(_quietWindows) + 1) * window);
            break;
        }
        // A louder window starts a new attack from the current gain.
        [[fallthrough]];
    case kRelease:
        _lastLevel = level;
        _targetDb = target;
        _stepDb = rampStep(target - _gainDb, length);
        _rampCountdown = length;
        _holdCountdown = window - 1 - index;
        _state = kAttack;
        break;
    default:
        // The wait ends within the window that started it: not reached.
        break;
    }
    _quietWindows = 0;
}

float COMPLIMIT::gainStep(float x) {
    switch (_state) {
    case kIdle:
        return x;
    case kAttackWait:
        if (_triggerIndex > 0) {
            --_triggerIndex;
            return x;
        }
        _state = kAttack;
        [[fallthrough]];
    case kAttack: {
        const float y = x * gainFactor();
        if (_rampCountdown <= 0) {
            const float old = _targetDb;
            _gainDb = _targetDb;
            if (_nextTargetDb != 0.0f) {
                _targetDb = _nextTargetDb;
                _nextTargetDb = 0.0f;
                _rampCountdown = std::max(0, _nextRampLength - 1);
                _stepDb = rampStep(_targetDb - old, _rampCountdown);
            } else {
                _state = kSustain;
            }
        } else {
            _gainDb += _stepDb;
            --_rampCountdown;
        }
        return y;
    }
    case kSustain: {
        const float y = x * gainFactor();
        if (_holdCountdown <= 0) {
            _stepDb = rampStep(_gainDb, _releaseFrames);
            _rampCountdown = _releaseFrames;
            _state = kRelease;
        } else {
            --_holdCountdown;
        }
        return y;
    }
    default: {
        const float y = x * gainFactor();
        _gainDb -= _stepDb;
        if (_rampCountdown > 0) {
            --_rampCountdown;
        } else {
            _rampCountdown = -1;
            _state = kIdle;
        }
        return y;
    }
    }
}

int COMPLIMIT::run() {
    const int frames = framesToRun();
    const int ch = _inChannels;
    if (_firstRun) firstRun(frames);

    // Read through the input buffer and copy around the ring, so that a
    // chunk of any length lands whole.
    rtgetin(_in, this, frames * ch);
    const int samples = frames * ch;
    const int first = std::min(samples, _ringLength - _writePos);
    std::copy(_in, _in + first, _ring.begin() + _writePos);
    std::copy(_in + first, _in + samples, _ring.begin());
    const int w = first < samples ? samples - first : _writePos + first;

    int nextDetect = 0;
    renderSpans([this] { doupdate(); },
                [this, ch, &nextDetect](int offset, int count) {
                    float out[kSpanFrames];
                    const float *ring = _ring.data();
                    const int ringLength = _ringLength;
                    const float inGain = _inGain, outGain = _outGain;
                    const bool bypass = _bypass;
                    const int inchan = _inchan;
                    int outPos = _outPos;
                    for (int i = 0; i < count; ++i) {
                        if (offset + i == nextDetect) {
                            int index = 0;
                            const float level = measure(_currentWindow, index);
                            stepEnvelope(level, index);
                            _detectPos += _currentWindow * ch;
                            if (_detectPos >= ringLength) _detectPos = 0;
                            nextDetect = offset + i + _currentWindow;
                            _currentWindow = _windowSize;
                        }
                        const float raw = outPos < ringLength ? ring[outPos + inchan] : 0.0f;
                        const float y = gainStep(raw * inGain);
                        out[i] = bypass ? raw : y * outGain;
                        outPos += ch;
                        if (outPos >= ringLength) {
                            outPos = _wrapTarget;
                            _wrapTarget = 0;
                        }
                    }
                    _outPos = outPos;
                    emit(out, count, _pan);
                });
    _writePos = w == _ringLength ? 0 : w;
    _firstRun = false;
    return frames;
}

Instrument *makeCOMPLIMIT() {
    COMPLIMIT *inst = new COMPLIMIT;
    inst->set_bus_config("COMPLIMIT");
    return inst;
}
