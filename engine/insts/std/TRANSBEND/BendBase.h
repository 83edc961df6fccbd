// What TRANSBEND and MOCKBEND share: input transposed along a pitch curve
// in octaves held in a legacy slot, read with the quadratic interpolator.
#pragma once

#include <algorithm>

#include "StdInstrument.h"
#include "TransReader.h"
#include "message.h"
#include "ugens.h"

// Every p-field is read once: the amplitude and the pitch move only along
// their curves.
inline constexpr PFieldDecl kBendFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s (negative: an end time in the input)
    {PRead::kAtStart, 0},    // p3 amplitude
    {PRead::kAtStart, 0},    // p4 legacy slot of the pitch curve
    {PRead::kAtStart, 0},    // p5 input channel
    {PRead::kAtStart, 0.5},  // p6 pan
};

class BendBase : public StdInstrument {
protected:
    BendBase() : _reader(0.5) { declare(kBendFields); }

    // Reads the p-fields, attaches the input and opens the curves; 0, or -1
    // after the message. `noCurve` is the refusal for an empty curve slot,
    // a format that may hold the slot number.
    int initBend(double p[], int n, const char *noCurve) {
        _nargs = n;
        if (n < 5) return die(name(), "Wrong number of args.");
        double dur = p[2];
        if (dur < 0.0) dur = -dur - p[1];
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        if (initInput(static_cast<float>(p[1]), channelOf(field(p, 5))) == -1) return -1;
        _pan = static_cast<float>(field(p, 6));
        const int slot = saturate_int(p[4]);
        if (openSlotCurve(_pitch, slot, static_cast<float>(dur), noCurve) == -1) return -1;
        initPhraseCurve(static_cast<float>(dur));
        _gain = static_cast<float>(p[3]);
        _period = std::max(1, static_cast<int>(SR / resetval));
        return 0;
    }

    int configure() override {
        configureInput();
        _reader.attach(this, _in, _inChannels, _inchan);
        return 0;
    }

    static int sampleIndex(FRAMETYPE frame) {
        return static_cast<int>(std::min<FRAMETYPE>(frame, 0x7fffffff));
    }

    // The amplitude at the frames done: p3 times the slot-1 curve, unread
    // between its points.
    float amplitudeNow() {
        if (!_ampEnv.present()) return _gain;
        return _gain * sonovar_table(sampleIndex(_currentFrame), _ampEnv.table, _ampEnv.record);
    }

    // The increment at the frames done: the curve's value v, in octaves, as
    // 2^v input frames per output frame.
    void readPitch() {
        const float v = sonovar_table(sampleIndex(_currentFrame), _pitch.table, _pitch.record);
        _increment = _reader.limit(cpsoct(v + 10.0) / cpsoct(10.0), name());
    }

    // Renders the block: the pitch read at its start and after every
    // pitchPeriod frames of it; ampRun(limit) sets the amplitude when due
    // and returns the frames (at least 1, at most limit) before it is due
    // again; render(x, count) fills count frames, written at the pan.
    template <class AmpRun, class Render>
    int renderBend(int pitchPeriod, AmpRun &&ampRun, Render &&render) {
        const int frames = framesToRun();
        readPitch();
        for (int f = 0; f < frames;) {
            int limit = pitchPeriod - f % pitchPeriod;
            if (limit > frames - f) limit = frames - f;
            if (limit > kSpanFrames) limit = kSpanFrames;
            const int run = ampRun(limit);
            float x[kSpanFrames];
            render(x, run);
            emit(x, run, _pan);
            f += run;
            if (f % pitchPeriod == 0) readPitch();
        }
        return frames;
    }

    TransReader _reader;
    SlotCurve _pitch;
    float _gain = 0.0f;
    int _period = 1;
    double _increment = 1.0;
};
