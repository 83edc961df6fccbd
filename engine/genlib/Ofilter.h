// Small single-precision processing classes: one-pole filter and lag
// smoother, two-pole resonator, biquad equaliser, DC blocker, RMS tracker,
// gain balancer, block collector and distortion curves.
//
// Constructors and setters compute every coefficient; the per-sample next()
// calls touch only members. Frequencies are in Hz, rates in Hz (> 0).
#pragma once

#include <cfloat>
#include <cmath>

class Oonepole {
public:
    // freq: cutoff in Hz; >= 0 a lowpass, < 0 a highpass at |freq|.
    Oonepole(float rate, float freq);

    float next(float x) { return _last = _b * _last + _a * x; }
    float last() const { return _last; }
    void setlast(float v) { _last = v; }

protected:
    Oonepole(float rate, float a, float b) : _rate(rate), _last(0.0f), _a(a), _b(b) {}
    void setfreq(float freq);

    float _rate;
    float _last;
    float _a;  // input gain, 1 - |b|
    float _b;  // feedback
};

class OonepoleTrack : public Oonepole {
public:
    explicit OonepoleTrack(float rate) : Oonepole(rate, 0.1f, 0.9f), _lag(-FLT_MAX) {}

    // lag: 0 (500 Hz) .. 1 (0.122 Hz), each 1/12 one octave lower; a repeated
    // lag costs one comparison. NaN is ignored.
    void setlag(float lag) {
        if (lag == _lag || lag != lag) return;
        setlagfreq(lag);
    }

private:
    void setlagfreq(float lag);
    float _lag;  // the lag last applied
};

class Oreson {
public:
    enum Scale { kNoScale = 0, kPeakResponse = 1, kRMSResponse = 2 };

    // cf: centre frequency in Hz; bw: bandwidth in Hz (>= 0). kPeakResponse
    // gives gain 1 at cf.
    Oreson(float rate, float cf, float bw, Scale scale);
    // Retunes with the stored scale; the history is kept.
    void setparams(float cf, float bw);

    float next(float x) {
        const float y = (_c1 * _y1 + _c0 * x) - _c2 * _y2;
        _y2 = _y1;
        _y1 = y;
        _last = y;
        return y;
    }
    float last() const { return _last; }

    // Adds next(x[k]) x gain to sum[k] for count samples, as count calls of
    // next() give them: one resonator of a bank over a run, its history in
    // registers.
    void accumulate(const float *x, float gain, float *sum, int count) {
        const float c0 = _c0, c1 = _c1, c2 = _c2;
        float y1 = _y1, y2 = _y2;
        for (int k = 0; k < count; ++k) {
            const float y = (c1 * y1 + c0 * x[k]) - c2 * y2;
            y2 = y1;
            y1 = y;
            sum[k] += y * gain;
        }
        _y1 = y1;
        _y2 = y2;
        if (count > 0) _last = y1;
    }

private:
    float _rate;
    Scale _scale;
    float _c0, _c1, _c2;
    float _y1, _y2;
    float _last;
};

enum OeqType : int {  // fixed type: any int (a score value) is representable
    OeqLowPass = 0,
    OeqHighPass = 1,
    OeqBandPassCSG = 2,  // constant skirt gain, peak gain Q
    OeqBandPassCPG = 3,  // 0 dB peak
    OeqNotch = 4,
    OeqAllPass = 5,
    OeqPeaking = 6,
    OeqLowShelf = 7,
    OeqHighShelf = 8,
    OeqInvalid = 9
};

class Oequalizer {
public:
    // All coefficients 0 until setparams() succeeds.
    Oequalizer(float rate, OeqType type);

    // Takes effect at the next setparams().
    void settype(OeqType type) { _type = type; }
    OeqType type() const { return _type; }

    // freq: Hz (finite); Q: > 0; gain: dB, used by peaking and shelves only.
    // Refused (false, coefficients unchanged) for a type outside 0..8, a Q not
    // above 0, a value that is not finite, or settings whose coefficients
    // overflow. The history is kept.
    bool setparams(float freq, float Q, float gain);

    float next(float x) {
        const float y = (((_b0 * x + _b1 * _x1) + _b2 * _x2) - _a1 * _y1) - _a2 * _y2 + _offset;
        // The flipping offset keeps a silent input from sinking into denormals.
        _offset = -_offset;
        _x2 = _x1;
        _x1 = x;
        _y2 = _y1;
        _y1 = y;
        return y;
    }

private:
    float _rate;
    OeqType _type;
    float _b0, _b1, _b2, _a1, _a2;  // already divided by a0
    float _x1, _x2, _y1, _y2;
    float _offset;
};

class Odcblock {
public:
    Odcblock() : _x1(0.0f), _y1(0.0f), _coef(0.99f) {}
    float next(float x) {
        const float y = _coef * _y1 + (x - _x1);
        _x1 = x;
        _y1 = y;
        return y;
    }

private:
    float _x1, _y1;
    float _coef;
};

class Orms {
public:
    // window: samples between updates of the value, less one (>= 0).
    Orms(float rate, int window);

    // The current RMS value of a 10 Hz lowpass of the squared input.
    float next(float x) {
        const float xo = x + _offset;
        _offset = -_offset;
        const float s = _filter.next(xo * xo);
        if (_count-- <= 0) {
            _value = std::sqrt(s);
            _count = _window;
        }
        return _value;
    }

    // Restarts with a new window: the next call takes a fresh value.
    void setwindow(int window) {
        _window = window;
        _count = 0;
    }

private:
    int _count;
    int _window;
    float _value;
    float _offset;
    Oonepole _filter;
};

class Obalance {
public:
    // window: samples over which the gain glides to a new target (>= 1;
    // smaller values give 1).
    Obalance(float rate, int window);
    void setwindow(int window);

    // The signal times a gain that makes its RMS level follow the comparator's.
    float next(float sig, float comp) {
        const float r = _sigrms.next(sig);
        const float q = _comprms.next(comp);
        if (_count-- <= 0) {
            const float target = (r == 0.0f) ? q : q / r;
            _step = (target - _gain) / static_cast<float>(_window);
            _count = _window;
        }
        const float out = sig * _gain;
        _last = out;
        _gain += _step;
        return out;
    }

private:
    int _count;
    int _window;
    float _step;
    float _last;
    float _gain;
    Orms _sigrms;
    Orms _comprms;
};

class Obucket {
public:
    typedef void (*Callback)(float const *buf, int len, void *context);
    // length: samples per block (>= 1; smaller values give 1).
    Obucket(int length, Callback callback, void *context);
    ~Obucket();
    Obucket(const Obucket &) = delete;
    Obucket &operator=(const Obucket &) = delete;

    // Adds one sample; a full block goes to the callback.
    void drop(float x) {
        _buf[_pos] = x;
        if (++_pos == _len) {
            _callback(_buf, _len, _context);
            _pos = 0;
        }
    }
    // Pads a partial block with `pad` and hands it on; nothing pending, nothing done.
    void flush(float pad);

private:
    int _len;
    int _pos;
    Callback _callback;
    void *_context;
    float *_buf;
};

class Odistort {
public:
    typedef float (*Curve)(float x, float gain);
    explicit Odistort(Curve curve) : _curve(curve) {}
    float next(float x, float gain) { return _curve(x, gain); }

    static float SoftClip(float x, float gain);      // cubic soft clip, +-2/3 at +-1
    static float SimpleTube(float x, float gain);    // x^2 + x
    static float VariableClip(float x, float gain);  // gain: hardness (> 0)
    static float WaveShape(float x, float gain);     // gain: drive

private:
    Curve _curve;
};
