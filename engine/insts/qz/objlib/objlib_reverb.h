// Stereo reverberators built from non-interpolating delay lines: `PRCRev`,
// `JCRev` and `NRev`, on `StereoReverb` on the abstract `Reverb`. Each takes
// one mono sample per tick, keeps a left and a right output and mixes the
// dry input in by the effect mix. The comb gains are fixed at construction
// from T60.
#pragma once

#include <memory>

#include "objlib_filters.h"

class Reverb {
public:
    explicit Reverb(double srate) : _sr(srate) {}
    virtual ~Reverb() {}
    Reverb(const Reverb &) = delete;
    Reverb &operator=(const Reverb &) = delete;

    // The base versions only warn on standard error; every reverberator
    // overrides them.
    virtual void setEffectMix(double mix);
    virtual double lastOutput();
    virtual double lastOutputL();
    virtual double lastOutputR();
    virtual double tick(double input);

    static bool isprime(int d);
    // A line designed as `designed` samples at `designRate`, scaled to `rate`
    // and moved up to the next odd prime so that no two lines share echoes.
    static int primeLength(double rate, double designRate, int designed);

protected:
    // Gain of a comb of `length` samples that falls by 60 dB in t60 seconds;
    // a T60 of 0 or below gives no recirculation.
    double combGain(int length, double t60) const;

    double _sr;
};

// The part the three reverberators share: the effect mix, the two stored
// sides and the dry/wet mix that makes them. The bare `Reverb` keeps its
// warning versions for anything that is not one of these.
class StereoReverb : public Reverb {
public:
    // mix: the wet share at construction; the dry share is 1 - mix.
    StereoReverb(double srate, double mix) : Reverb(srate), _mix(mix) {}

    void setEffectMix(double mix) final { _mix = mix; }
    double lastOutput() final { return (_lastL + _lastR) * 0.5; }
    double lastOutputL() final { return _lastL; }
    double lastOutputR() final { return _lastR; }

protected:
    // Stores dry + mix x wet for each side and returns their mean.
    double mixOut(double input, double wetL, double wetR) {
        const double dry = (1.0 - _mix) * input;
        _lastL = dry + _mix * wetL;
        _lastR = _mix * wetR + dry;
        return (_lastL + _lastR) * 0.5;
    }
    void clearOutputs() { _lastL = _lastR = 0.0; }

private:
    double _mix;
    double _lastL = 0.0, _lastR = 0.0;
};

class PRCRev final : public StereoReverb {
public:
    // t60: reverb time in seconds.
    PRCRev(double srate, double t60);

    double tick(double input) override;

    // Line lengths in samples after rescaling, for inspection.
    int allpassLength(int i) const { return _apLen[i]; }
    int combLength(int i) const { return _combLen[i]; }

private:
    std::unique_ptr<DLineN> _allpass[2];
    std::unique_ptr<DLineN> _comb[2];
    int _apLen[2];
    int _combLen[2];
    double _apCoeff = 0.7;
    double _combCoeff[2];
};

class JCRev final : public StereoReverb {
public:
    JCRev(double srate, double t60);

    double tick(double input) override;
    void clear();

    int allpassLength(int i) const { return _apLen[i]; }
    int combLength(int i) const { return _combLen[i]; }
    // 0 left, 1 right.
    int outLength(int i) const { return _outLen[i]; }

private:
    std::unique_ptr<DLineN> _allpass[3];
    std::unique_ptr<DLineN> _comb[4];
    std::unique_ptr<DLineN> _outLeft, _outRight;
    int _apLen[3];
    int _combLen[4];
    int _outLen[2];
    double _apCoeff = 0.7;
    double _combCoeff[4];
    double _sum = 0.0, _sumPrev = 0.0, _sumPrev2 = 0.0;
};

class NRev final : public StereoReverb {
public:
    NRev(double srate, double t60);

    double tick(double input) override;
    void clear();

    int allpassLength(int i) const { return _apLen[i]; }
    int combLength(int i) const { return _combLen[i]; }

private:
    std::unique_ptr<DLineN> _allpass[8];  // the last two are never built
    std::unique_ptr<DLineN> _comb[6];
    int _apLen[6];
    int _combLen[6];
    double _apCoeff = 0.7;
    double _combCoeff[6];
    double _lowpass = 0.0;
};
