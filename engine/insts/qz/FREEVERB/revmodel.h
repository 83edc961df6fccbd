// The room model of FREEVERB: per channel eight lowpass-feedback combs in
// parallel, four allpasses in series and a pre-delay line, all in single
// precision. Every delay buffer lives inside the one model object, so a note
// allocates it once and nothing while running. The lengths are fixed sample
// counts that do not follow the sample rate: they are what give the room
// its colour.
#pragma once

// The circular buffer under every line of the model: a stretch of the
// model's own memory and the position in it.
#include "BufferTally.h"

class fv_line {
public:
    void setbuffer(float *buf, int size) {
        _buf = buf;
        _size = size;
    }
    void mute() {
        for (int i = 0; i < _size; ++i) _buf[i] = 0.0f;
    }

protected:
    float *_buf = nullptr;
    int _size = 0;
    int _index = 0;
};

// A feedback comb with a one-pole lowpass in its loop.
class fv_comb : public fv_line {
public:
    // d: 0 (no damping) .. 0.4 (the model's largest).
    void setdamp(float d) {
        _damp1 = d;
        _damp2 = 1.0f - d;
    }
    // f: 0.7 .. 1 (1 never decays).
    void setfeedback(float f) { _feedback = f; }

    float process(float input) {
        const float y = _buf[_index] + _offset;
        _store = _store * _damp1 + _damp2 * y + _offset;
        // The offset flips sign every sample: a tiny square wave with no DC
        // that keeps the loop out of denormal numbers without a test.
        _offset = -_offset;
        _buf[_index] = _store * _feedback + input;
        if (++_index >= _size) _index = 0;
        return y;
    }

private:
    float _feedback = 0.0f;
    float _store = 0.0f;
    float _damp1 = 0.0f, _damp2 = 1.0f;
    float _offset = 1.0e-18f;
};

// A Schroeder allpass.
class fv_allpass : public fv_line {
public:
    void setfeedback(float f) { _feedback = f; }

    float process(float x) {
        const float b = _buf[_index] + _offset;
        _offset = -_offset;
        _buf[_index] = _feedback * b + x;
        if (++_index >= _size) _index = 0;
        return b - x;
    }

private:
    float _feedback = 0.0f;
    float _offset = 1.0e-18f;
};

// The pre-delay: a line of a fixed buffer whose delay may change during the
// note.
class fv_delay : public fv_line {
public:
    // n: 0 .. buffer length samples; other values keep the old delay.
    void setdelaysamps(int n) {
        if (n >= 0 && n <= _size) _delay = n;
    }
    int delaysamps() const { return _delay; }

    float process(float x) {
        const float out = _buf[_index];
        _buf[_index] = x;
        // At or past the delay, not only at it: a delay shortened during the
        // note leaves the index above the new delay, and it must come back
        // rather than walk off the buffer.
        if (++_index >= _delay) _index = 0;
        return out;
    }

private:
    int _delay = 0;
};

class revmodel : public Tallied {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;
    static constexpr int kMaxPredelay = 22050;         // samples
    static constexpr float kMaxRoomSize = 1.0714287f;  // where size x 0.28 + 0.7 reaches 1

    revmodel();

    // v: 0 .. kMaxRoomSize.
    void setroomsize(float v);
    // v: 0 .. 1.
    void setdamp(float v);
    void setwet(float v);
    void setdry(float v) { _dry = v * 2.0f; }
    void setwidth(float v);
    // n: 0 .. kMaxPredelay samples; a larger n keeps the old pre-delay.
    void setpredelay(int n);
    void mute();

    // Frames of input to output: `inStep` and `outStep` are the strides of
    // the interleaved buffers. The right output is written after the left,
    // so that when both point at one channel it carries the right result.
    void processreplace(const float *inL, const float *inR, float *outL, float *outR, int frames, int inStep,
                        int outStep);

private:
    void update();

    float _gain = 0.015f;
    float _roomsize = 0.84f, _feedback = 0.84f;
    float _damp = 0.2f, _dampEffective = 0.2f;
    float _wet = 1.0f, _wet1 = 0.0f, _wet2 = 0.0f;
    float _dry = 0.0f;
    float _width = 1.0f;
    int _predelay = 0;

    fv_comb _combL[kCombs], _combR[kCombs];
    fv_allpass _allpassL[kAllpasses], _allpassR[kAllpasses];
    fv_delay _delayL, _delayR;

    // The left lengths; each right one is 23 samples longer.
    static constexpr int kStereoSpread = 23;
    static constexpr int kCombLengths[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAllpassLengths[kAllpasses] = {556, 441, 341, 225};
    static constexpr int kCombTotal = 1116 + 1188 + 1277 + 1356 + 1422 + 1491 + 1557 + 1617;
    static constexpr int kAllpassTotal = 556 + 441 + 341 + 225;

    float _combMemory[2 * kCombTotal + 2 * kCombs * kStereoSpread];
    float _allpassMemory[2 * kAllpassTotal + 2 * kAllpasses * kStereoSpread];
    float _delayMemoryL[kMaxPredelay];
    float _delayMemoryR[kMaxPredelay];
};
