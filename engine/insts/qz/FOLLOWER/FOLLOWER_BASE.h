// The envelope followers' common frame: a stereo input whose left channel is
// a carrier and right channel a modulator; the modulator's level, taken by
// an RMS follower and smoothed by a one-pole, is handed with each carrier
// sample to the instrument, which returns the output sample.
//
// The instrument derives from FOLLOWER_BASE<itself> and provides
//   int preInit(double p[], int n);     checks before the output span; 0 or -1
//   int postInit(double p[], int n);    last checks and set-up; 0 or -1
//   void updateParams(const double p[]);  at each control update
//   float processSample(float carrier, float envelope);
// The calls are resolved at compile time, so the frame loop makes no
// virtual call.
#pragma once

#include <array>
#include <cmath>

#include "QzInstrument.h"
#include "message.h"
#include "objlib_filters.h"

template <class Derived>
class FOLLOWER_BASE : public QzInstrument {
private:
    static constexpr int kCommonFields = 7;
    static constexpr PFieldDecl kCommon[kCommonFields] = {
        {PRead::kAtStart, 0},  // p0 output start, s
        {PRead::kAtStart, 0},  // p1 input start, s
        {PRead::kAtStart, 0},  // p2 duration, s
        {PRead::kChanges, 0},  // p3 carrier amplitude
        {PRead::kChanges, 0},  // p4 modulator amplitude
        {PRead::kAtStart, 0},  // p5 RMS window, frames
        {PRead::kChanges, 0},  // p6 smoothness
    };

public:
    // Each follower declares its p-fields as Derived::kDeclared: the fields
    // all three read, then `own` from p7.
    FOLLOWER_BASE() { declare(Derived::kDeclared.data(), static_cast<int>(Derived::kDeclared.size())); }

    template <std::size_t N>
    static constexpr std::array<PFieldDecl, kCommonFields + N> withCommonFields(const PFieldDecl (&own)[N]) {
        std::array<PFieldDecl, kCommonFields + N> all{};
        for (int i = 0; i < kCommonFields; ++i) all[i] = kCommon[i];
        for (std::size_t i = 0; i < N; ++i) all[kCommonFields + i] = own[i];
        return all;
    }

    int init(double p[], int n) override {
        _nargs = n;
        _dur = p[2];
        const int window = toInt(p[5]);
        if (window < 1) return die(name(), "Window length must be at least 1 sample.");
        if (!(p[6] >= 0.0 && p[6] <= 1.0)) return die(name(), "Smoothness must be between 0 and 1.");
        _smoothCache = -1.0;
        if (self().preInit(p, n) != 0) return -1;
        if (rtsetoutput(p[0], p[2], this) == -1) return -1;
        if (outputChannels() > 2) return die(name(), "Output must be either mono or stereo.");
        if (attachInput(static_cast<float>(p[1])) == -1) return -1;
        if (_inChannels != 2)
            return die(name(), "Must use 2 input channels: 'left' for carrier; 'right' for modulator.");
        initAmpEnvelope(static_cast<float>(p[2]));
        _follower = new RMS(SR);
        _follower->setWindowSize(window);
        _smoother = new QZOnePole(SR);
        if (self().postInit(p, n) != 0) return -1;
        return static_cast<int>(nSamps());
    }

    int configure() override { return configureInput(); }

    int run() override {
        readInput();
        return renderSpans([this] { doupdate(); },
                           [this](int offset, int count) {
                               float out[kSpanFrames];
                               const float amp = _amp, modScale = _modScale;
                               RMS &follower = *_follower;
                               QZOnePole &smoother = *_smoother;
                               Derived &instrument = self();
                               for (int i = 0; i < count; ++i) {
                                   const float carrier = inputSample(offset + i, 0) * amp;
                                   const float envelope = static_cast<float>(
                                       smoother.tick(follower.tick(inputSample(offset + i, 1) * modScale)));
                                   out[i] = instrument.processSample(carrier, envelope);
                               }
                               emit(out, count, _pan);
                           });
    }

protected:
    ~FOLLOWER_BASE() override {
        delete _follower;
        delete _smoother;
    }

    static constexpr int kFields = 13;
    double _dur = 0.0;

private:
    Derived &self() { return static_cast<Derived &>(*this); }

    void doupdate() {
        double p[kFields];
        updateDeclared(p, kFields);
        _amp = formAmp(p[3]);
        if (changed(_modCache, p[4])) _modScale = static_cast<float>(p[4] * (1.0 / 32768.0));
        double smooth = p[6];
        if (!(smooth >= 0.0)) smooth = 0.0;
        if (smooth > 1.0) smooth = 1.0;
        if (changed(_smoothCache, smooth)) {
            float pole = static_cast<float>(std::log10(smooth * 99.0 + 1.0) * 0.5);
            if (pole > 0.9999f) pole = 0.9999f;
            _smoother->setPole(pole);
        }
        self().updateParams(p);
    }

    double _modCache = kLowestDouble;
    float _modScale = 0.0f;
    double _smoothCache = -1.0;
    RMS *_follower = nullptr;
    QZOnePole *_smoother = nullptr;
};
