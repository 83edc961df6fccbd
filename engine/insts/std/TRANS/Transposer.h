// What TRANS and TRANS3 share: the p-fields (start, inskip, dur, amp, trans,
// inchan, pan), the control update and the frame loop. They differ only in
// the interpolator, the usage line and how the amplitude is set up.
#pragma once

#include <cfloat>

#include "StdInstrument.h"
#include "TransReader.h"
#include "message.h"
#include "ugens.h"

// kCubic: the cubic through four input samples, else the quadratic through
// three. A template so that the frame loop calls neither through a pointer.
// The p-fields of both: p6 is read once under fast update, which reads no
// field at updates.
inline constexpr PFieldDecl kTransposerFields[] = {
    {PRead::kAtStart, 0},    // p0 output start, s
    {PRead::kAtStart, 0},    // p1 input start, s
    {PRead::kAtStart, 0},    // p2 duration, s (negative: an end time in the input)
    {PRead::kChanges, 0},    // p3 amplitude
    {PRead::kChanges, 0},    // p4 transposition, oct.pc
    {PRead::kAtStart, 0},    // p5 input channel
    {PRead::kChanges, 0.5},  // p6 pan
};

template <bool kCubic>
class Transposer : public StdInstrument {
public:
    int configure() override {
        configureInput();
        _reader.attach(this, _in, _inChannels, _inchan);
        return 0;
    }

    int run() override {
        return renderSpans([this] { doupdate(); },
                           [this](int, int count) {
                               float x[kSpanFrames];
                               TransReader &reader = _reader;
                               const float amp = _amp;
                               const double increment = _increment;
                               for (int i = 0; i < count; ++i) {
                                   reader.take();
                                   x[i] = (kCubic ? reader.cubic() : reader.quadratic()) * amp;
                                   reader.advance(increment);
                               }
                               emit(x, count, _pan);
                           });
    }

protected:
    Transposer() : _reader(kCubic ? 0.0 : 0.5) { declare(kTransposerFields); }

    // The output and the input: refuses fewer than five p-fields with
    // `usage`; a negative dur is an end time in the input. Sets dur to the
    // note's duration; 0, or -1 after the message.
    int initNote(double p[], int n, const char *usage, double &dur) {
        _nargs = n;
        if (n < 5) return die(name(), "%s", usage);
        dur = p[2];
        if (dur < 0.0) dur = -dur - p[1];
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        if (initInput(static_cast<float>(p[1]), channelOf(field(p, 5))) == -1) return -1;
        _oneOverCpsoct10 = 1.0 / cpsoct(10.0);
        return 0;
    }

    // Input frames per output frame for a transposition in octave.pitch-class.
    double incrementFor(double trans) {
        return _reader.limit(cpsoct(octpch(trans) + 10.0) * _oneOverCpsoct10, name());
    }

    double _increment = 1.0;

private:
    void doupdate() {
        if (fastUpdateAmp()) return;
        double p[7];
        updateDeclared(p, 7);
        _amp = formAmp(p[3]);
        _pan = static_cast<float>(field(p, 6));
        const float trans = static_cast<float>(p[4]);
        if (trans != _lastTrans) {
            _lastTrans = trans;
            _increment = incrementFor(p[4]);
        }
    }

    TransReader _reader;
    float _lastTrans = FLT_MAX;
    double _oneOverCpsoct10 = 0.0;
};
