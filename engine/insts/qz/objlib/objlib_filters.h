// The double-precision filter classes of the signal-processing instruments:
// the `QZFilter` family, delay lines and combs, a waveshaper and a biquad
// equaliser. Setters compute coefficients and may run at any time (they
// keep the history); every `tick` is short, inline and non-virtual.
#pragma once

#include <cmath>

#include "BufferTally.h"

// Root of the family: rate, gain, history and the last output. Tallied
// whole: the spectral instruments make one line per bin.
class QZFilter : public Tallied {
public:
    explicit QZFilter(double srate) : _sr(srate) {}
    virtual ~QZFilter() {}
    QZFilter(const QZFilter &) = delete;
    QZFilter &operator=(const QZFilter &) = delete;

    double lastOut() const { return _lastOutput; }

protected:
    double _sr;  // sampling rate, Hz
    double _gain = 1.0;
    double *_outputs = nullptr;  // unused by this family
    double *_inputs = nullptr;   // the subclass's history, owned by it
    double _lastOutput = 0.0;
};

// One-pole lowpass (or highpass for a negative pole).
class QZOnePole : public QZFilter {
public:
    explicit QZOnePole(double srate) : QZFilter(srate) {}

    // p: the pole, -1 < p < 1; the input gain keeps unity gain at DC (p > 0).
    void setPole(double p);
    // f: cutoff in Hz; a negative f gives the mirrored highpass.
    void setFreq(double f);

    double tick(double x) {
        _lastOutput = _pole * _lastOutput + _inGain * x;
        return _lastOutput;
    }

private:
    double _pole = 0.9;
    double _inGain = 0.1;
};

// Linear-phase FIR designed by frequency sampling from a magnitude table.
// Until the first design every coefficient is 0 (silence).
class NZero : public QZFilter {
public:
    // ntaps: 1 or more; fewer makes an invalid filter whose tick returns 0.
    NZero(double srate, int ntaps);
    ~NZero() override;

    bool valid() const { return _ntaps > 0; }
    int taps() const { return _ntaps; }

    // table: `size` magnitudes (size >= 2) spread evenly over low .. high Hz
    // (high 0 meaning Nyquist); below low the first value holds, above high
    // the last. Bad arguments leave the design unchanged. Each value is read
    // whole, so another thread may write the table meanwhile.
    void designFromFunctionTable(const double *table, int size, double low, double high);

    // y = sum of coefficient[i] x input i samples back.
    double tick(double x) {
        if (_ntaps <= 0) return 0.0;
        double y = 0.0;
        for (int i = _ntaps - 1; i > 0; --i) {
            _inputs[i] = _inputs[i - 1];
            y += _coeffs[i] * _inputs[i];
        }
        _inputs[0] = x;
        _lastOutput = y + _coeffs[0] * x;
        return _lastOutput;
    }

private:
    int _ntaps;
    double *_coeffs;
};

// Two-pole resonator with zeros at DC offset by the radius.
class QZBiQuad : public QZFilter {
public:
    explicit QZBiQuad(double srate);
    ~QZBiQuad() override;

    // f: centre in Hz; bw: bandwidth in Hz; gain: linear output scale.
    void setFreqBandwidthAndGain(double f, double bw, double gain);

    double tick(double x) {
        const double w0 = _poleCoeffs[1] * _inputs[1] + (_poleCoeffs[0] * _inputs[0] + _gain * x);
        _lastOutput = (w0 + _zeroCoeffs[0] * _inputs[0]) + _zeroCoeffs[1] * _inputs[1];
        _inputs[1] = _inputs[0];
        _inputs[0] = w0;
        return _lastOutput;
    }
    // count samples in place, as count calls of tick(x[i]) give them.
    void tick(double *x, int count) {
        const double p0 = _poleCoeffs[0], p1 = _poleCoeffs[1], z0 = _zeroCoeffs[0], z1 = _zeroCoeffs[1];
        const double g = _gain;
        double s0 = _inputs[0], s1 = _inputs[1], y = _lastOutput;
        for (int i = 0; i < count; ++i) {
            const double w0 = p1 * s1 + (p0 * s0 + g * x[i]);
            y = (w0 + z0 * s0) + z1 * s1;
            s1 = s0;
            s0 = w0;
            x[i] = y;
        }
        _inputs[0] = s0;
        _inputs[1] = s1;
        _lastOutput = y;
    }

private:
    double _poleCoeffs[2] = {0.0, 0.0};
    double _zeroCoeffs[2] = {0.0, 0.0};
};

// Second-order Butterworth section by the bilinear transform. Until a
// design is set it passes its input through.
class Butter : public QZFilter {
public:
    enum Kind { LowPass = 0, HighPass = 1, BandPass = 2, BandReject = 3 };

    explicit Butter(double srate);
    ~Butter() override;

    // Cutoff in Hz; 0 or below is taken as 0.001 Hz.
    void setLowPass(double cutoff);
    // Cutoff in Hz.
    void setHighPass(double cutoff);
    // Centre and -3 dB bandwidth in Hz; a bandwidth of 0 or below is taken as
    // 0.001 Hz and one above Nyquist as Nyquist.
    void setBandPass(double centre, double bandwidth);
    // Centre and bandwidth in Hz, limited like setBandPass.
    void setBandReject(double centre, double bandwidth);

    double tick(double x) {
        const double w0 = x - _b1 * _inputs[0] - _b2 * _inputs[1];
        _lastOutput = _a2 * _inputs[1] + (_a1 * _inputs[0] + _gain * w0);
        _inputs[1] = _inputs[0];
        _inputs[0] = w0;
        return _lastOutput;
    }
    // count samples in place, as count calls of tick(x[i]) give them.
    void tick(double *x, int count) {
        const double b1 = _b1, b2 = _b2, a1 = _a1, a2 = _a2, g = _gain;
        double s0 = _inputs[0], s1 = _inputs[1], y = _lastOutput;
        for (int i = 0; i < count; ++i) {
            const double w0 = x[i] - b1 * s0 - b2 * s1;
            y = a2 * s1 + (a1 * s0 + g * w0);
            s1 = s0;
            s0 = w0;
            x[i] = y;
        }
        _inputs[0] = s0;
        _inputs[1] = s1;
        _lastOutput = y;
    }
    // The same for single-precision samples, each filtered in double and
    // rounded back.
    void tick(float *x, int count) {
        double v[256];
        for (int done = 0; done < count; done += 256) {
            const int n = count - done < 256 ? count - done : 256;
            for (int i = 0; i < n; ++i) v[i] = x[done + i];
            tick(v, n);
            for (int i = 0; i < n; ++i) x[done + i] = static_cast<float>(v[i]);
        }
    }

private:
    double bandwidthInRange(double bw) const;

    double _c = 0.0, _d = 0.0;
    int _kind = LowPass;
    double _b1 = 0.0, _b2 = 0.0;
    double _a1 = 0.0, _a2 = 0.0;  // a0 lives in _gain
};

// DC blocker: y = x - previous x + 0.99 previous y.
class DCBlock : public QZFilter {
public:
    DCBlock();
    ~DCBlock() override;

    double tick(double x) {
        _lastOutput = 0.99 * _lastOutput + (x - _inputs[0]);
        _inputs[0] = x;
        return _lastOutput;
    }
};

// Level follower: the square root of a 10 Hz smoothing of the squared
// input, taken every window + 1 samples and held in between.
class RMS : public QZFilter {
public:
    explicit RMS(double srate);

    // n: samples between new values (below 0 acts as 0: every sample).
    void setWindowSize(int n) {
        _window = n > 0 ? n : 0;
        _countdown = 0;
    }

    double tick(double x) {
        const double s = _smoother.tick(x * x);
        if (_countdown-- > 0) return _lastOutput;
        _lastOutput = std::sqrt(s > 0.0 ? s : 0.0);
        _countdown = _window;
        return _lastOutput;
    }

private:
    int _countdown = 0;
    int _window = 200;
    QZOnePole _smoother;
};

// Gain balancer: scales its input so that its level follows a comparator,
// the gain ramping linearly once per window toward the level ratio.
class Balance : public QZFilter {
public:
    explicit Balance(double srate);

    // g: the gain before the first window ends.
    void setInitialGain(double g) { _gain = g; }
    // n: window in samples, 1 or more (0 or below is taken as 1).
    void setWindowSize(int n);

    double tick(double x, double comparator) {
        const double r = _inputRMS.tick(x);
        const double q = _compRMS.tick(comparator);
        if (_countdown-- <= 0) {
            const double target = (r == 0.0) ? q : q / r;
            _step = (target - _gain) / _window;
            _countdown = _window;
        }
        _lastOutput = x * _gain;
        _gain += _step;
        return _lastOutput;
    }
    // count samples in place against their comparators, as count calls of
    // tick(x[i], comparator[i]) give them.
    void tick(double *x, const float *comparator, int count) {
        for (int i = 0; i < count; ++i) x[i] = tick(x[i], comparator[i]);
    }

private:
    int _countdown = 201;
    double _step = 0.0;
    int _window = 200;
    RMS _inputRMS;
    RMS _compRMS;
};

// A balancer as the signal-processing instruments set theirs up: a window of
// 10 frames.
inline void initBalance(Balance &b) { b.setWindowSize(10); }

// Non-interpolating delay line holding up to `maxDelay` samples of delay.
class DLineN : public QZFilter {
public:
    // maxDelay: samples, 0 or more (below 0 is taken as 0).
    explicit DLineN(long maxDelay);
    ~DLineN() override;

    long length() const { return _length; }

    // d: delay in samples; below 0 is taken as 0, and delays past the line
    // wrap around it.
    void setDelay(double d);
    // Zeroes the samples and the last output; the positions stay.
    void clear();

    double tick(double x) {
        _inputs[_write] = x;
        if (++_write >= _length) _write = 0;
        _lastOutput = _inputs[_read];
        if (++_read >= _length) _read = 0;
        return _lastOutput;
    }
    void putSample(double x) {
        _inputs[_write] = x;
        if (++_write >= _length) _write = 0;
    }
    // The sample put n writes back (1 the newest), wrapped around the line.
    double getSample(long n);

private:
    int _write;
    int _read = 0;
    int _length;
};

// Delay line with linear interpolation between samples. Until setDelay is
// called the delay is half the line, a whole number of samples.
class DLineL : public QZFilter {
public:
    // maxDelay: samples, 0 or more (below 0 is taken as 0).
    explicit DLineL(long maxDelay);
    ~DLineL() override;

    long length() const { return _length; }

    // d: delay in samples, fractional; below 0 is taken as 0, and delays past
    // the line wrap around it.
    void setDelay(double d);
    void clear();

    double tick(double x) {
        _inputs[_write] = x;
        if (++_write >= _length) _write = 0;
        const int next = (_read + 1 < _length) ? _read + 1 : 0;
        _lastOutput = _inputs[_read] * _omAlpha + _inputs[next] * _alpha;
        _read = next;
        return _lastOutput;
    }

private:
    int _write;
    int _read = 0;
    int _length;
    double _alpha = 0.0;
    double _omAlpha = 1.0;
};

// Feedback comb with its delay given per sample.
class ZComb : public QZFilter {
public:
    // loopTime: seconds, the longest delay is twice it; reverbTime: seconds to
    // fall by 60 dB at the loop time (negative: inverted feedback).
    ZComb(double srate, double loopTime, double reverbTime);

    void setReverbTime(double t);

    // delay: samples.
    double tick(double x, double delay) {
        if (delay != _currentDelay) {
            _line.setDelay(delay);
            _currentDelay = delay;
        }
        _lastOutput = _line.tick(_gain * _line.lastOut() + x);
        return _lastOutput;
    }

private:
    DLineL _line;
    double _loopTime;
    double _currentDelay = -1.0;
};

// Feed-forward comb with its delay given per sample: y = x + s x(n - delay).
class ZNotch : public QZFilter {
public:
    // maxLoopTime: seconds, the longest delay is twice it; scaler: s.
    ZNotch(double srate, double maxLoopTime, double scaler);

    void setScaler(double s) { _scaler = s; }

    // delay: samples.
    double tick(double x, double delay) {
        if (delay != _currentDelay) {
            _line.setDelay(delay);
            _currentDelay = delay;
        }
        _lastOutput = _line.tick(x) * _scaler + x;
        return _lastOutput;
    }

private:
    DLineL _line;
    double _scaler;
    double _currentDelay = -1.0;
};

// Table waveshaper: input -1 .. 1 indexes the transfer table; without a
// table the input passes through.
class WavShape : public QZFilter {
public:
    WavShape();

    // table: `size` points (not copied, must outlive the shaper); a null
    // table or a size below 1 removes the table.
    void setTransferFunc(double *table, int size);

    double tick(double x) {
        if (!_table) {
            _lastOutput = x;
            return x;
        }
        double e = _halfWidth * (x + 1.0);
        if (!(e > 0.0)) e = 0.0;  // also catches NaN
        if (e < _lastIndex) {
            const int i = static_cast<int>(e);
            const double f = e - i;
            _lastOutput = _table[i] + f * (_table[i + 1] - _table[i]);
        } else {
            _lastOutput = _table[_lastIndex];
        }
        return _lastOutput;
    }

private:
    int _lastIndex = 0;
    int _halfWidth = 0;
    double *_table = nullptr;
};

enum EQType {
    EQLowPass = 0,
    EQHighPass = 1,
    EQBandPassCSG = 2,  // bandpass, peak gain Q
    EQBandPassCPG = 3,  // bandpass, 0 dB peak
    EQNotch = 4,
    EQAllPass = 5,
    EQPeaking = 6,
    EQLowShelf = 7,
    EQHighShelf = 8,
    EQInvalid = 9
};

// Biquad equaliser after the Audio EQ Cookbook. Callers may step it inline
// on its public fields.
class Equalizer {
public:
    Equalizer(double srate, EQType type) : _sr(srate), _type(type) {}

    // f: frequency in Hz (finite); Q: above 0 (finite); dB: gain (finite),
    // used by peaking and shelves only. A bad type or setting is reported and
    // refused (false): the coefficients stay as they were, so a filter never
    // designed stays silent. The history is kept.
    bool setCoeffs(double f, double Q, double dB);
    void setType(EQType type) { _type = type; }
    EQType type() const { return _type; }

    double tick(double x) {
        const double y = (b2 * x2 + (b1 * x1 + b0 * x)) - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    // count samples in place, as count calls of tick(x[i]) give them.
    void tick(double *x, int count) {
        double u1 = x1, u2 = x2, v1 = y1, v2 = y2;
        for (int i = 0; i < count; ++i) {
            const double y = (b2 * u2 + (b1 * u1 + b0 * x[i])) - a1 * v1 - a2 * v2;
            u2 = u1;
            u1 = x[i];
            v2 = v1;
            v1 = y;
            x[i] = y;
        }
        x1 = u1;
        x2 = u2;
        y1 = v1;
        y2 = v2;
    }
    double lastOut() const { return y1; }

private:
    double _sr;
    EQType _type;

public:
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;  // divided by a0
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};
