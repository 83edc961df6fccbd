// The render frame under every instrument: its p-fields declared once, the
// control countdown, the run of frames between two control updates, and the
// writes of those frames into the note's output.
//
// An instrument's run() is
//
//     return renderSpans([this] { doupdate(); },
//                        [this](int offset, int count) { ...count frames... });
//
// renderSpans calls the update on every frame it falls due and hands the
// render the frames up to the next one, at most kSpanFrames at a time, so
// that the render keeps its state in locals over the whole span and writes
// it with one emit call. `offset` is the span's first frame within the
// chunk, for instruments that read the chunk's input.
//
// Thread contract: declare() and the optional-field readers run in init on
// the parsing thread; the rest on the render thread, where nothing here
// allocates, locks or writes a message.
#pragma once

#include <cstdint>

#include "Instrument.h"
#include "bus.h"

// How a note reads one of its p-fields: once, at its start, or again at
// every control update.
enum class PRead : uint8_t { kAtStart, kChanges };

// One p-field of an instrument: how it is read and the value it takes when
// the note does not give it.
struct PFieldDecl {
    PRead read;
    double absent;
};

class BlockInstrument : public Instrument {
public:
    // The instrument's declared p-fields in order from p0 (count 0 when it
    // has declared none). Further fields of a repeating group are not
    // declared.
    const PFieldDecl *declaredFields(int *count) const {
        *count = _declaredCount;
        return _declared;
    }
    // The fields re-read at updates, as bits for Instrument::update (bit i
    // mod 32 for field i).
    unsigned changingFields() const { return _changing; }

    // Frames a span holds at most: a local buffer of this many frames per
    // channel always takes one.
    static constexpr int kSpanFrames = 256;

protected:
    BlockInstrument();
    ~BlockInstrument() override;

    // ---- P-fields ------------------------------------------------------
    // Called once, in the constructor: the instrument's p-fields.
    template <int N>
    void declare(const PFieldDecl (&fields)[N]) {
        declare(fields, N);
    }
    void declare(const PFieldDecl *fields, int count);
    // Refreshes every declared field that changes (see Instrument::update).
    int updateDeclared(double p[], int n) { return update(p, n, _changing); }

    // Optional p-fields: init stores the note's field count in _nargs; an
    // absent field then reads as its default, both in init and at every
    // update.
    bool has(int index) const { return _nargs > index; }
    // The field, or its declared default when the note does not give it.
    double field(const double p[], int index) const {
        return _nargs > index ? p[index] : (index < _declaredCount ? _declared[index].absent : 0.0);
    }

    // ---- Control rate --------------------------------------------------
    // True when the control update is due on this frame. Call once per frame
    // before computing it: the countdown is 0 when the note is made, so the
    // first frame updates, and it runs on across blocks.
    bool updateDue() { return updateDue(_controlPeriod); }
    // The same countdown over the note's own update period instead of the
    // core's control period (0 or less: every frame).
    bool updateDue(int period) {
        if (_updateCountdown-- <= 1) {
            _updateCountdown = period;
            return true;
        }
        return false;
    }
    // Call after updateDue() on the current frame: the frames from this one
    // on (at least 1, at most limit) that render before the next update is
    // due. The countdown moves over the further frames of the run as
    // updateDue() on each of them would have moved it.
    int framesBeforeUpdate(int limit) {
        const int run = _updateCountdown > 1 ? (_updateCountdown < limit ? _updateCountdown : limit) : 1;
        _updateCountdown -= run - 1;
        return run;
    }

    // Renders the chunk: update() on every frame the countdown (over
    // `period`) falls due, and render(offset, count) for the frames between,
    // count at most kSpanFrames. The render writes its frames with the emit
    // calls below, which move the note's frame on. Returns the chunk's
    // frame count.
    template <class Update, class Render>
    int renderSpans(int period, Update &&update, Render &&render) {
        const int frames = framesToRun();
        for (int done = 0; done < frames;) {
            if (updateDue(period)) update();
            const int run = framesBeforeUpdate(frames - done);
            for (int k = 0; k < run;) {
                const int n = run - k < kSpanFrames ? run - k : kSpanFrames;
                render(done + k, n);
                k += n;
            }
            done += run;
        }
        return frames;
    }
    template <class Update, class Render>
    int renderSpans(Update &&update, Render &&render) {
        return renderSpans(_controlPeriod, update, render);
    }

    // ---- Output ----------------------------------------------------------
    // One output frame from one signal: x x pan on channel 0 and
    // x x (1 - pan) on channel 1 (not clamped), or x alone on one channel.
    // Channels past the second take what frameBuffer() holds there.
    void emit(float x, float pan) {
        if (_outputChannels == 1) {
            _frame[0] = x;
        } else {
            _frame[0] = x * pan;
            _frame[1] = x * (1.0f - pan);
        }
        rtaddout(_frame);
        increment();
    }
    // count frames as emit(x[i], pan) writes them.
    void emit(const float *x, int count, float pan);
    // One output frame as given (outputChannels() values).
    void emitFrame(const float *frame) {
        rtaddout(frame);
        increment();
    }
    // count frames as given, interleaved (outputChannels() values each).
    void emitFrames(const float *frames, int count);
    // count frames of mono signal x: x[i] on channel 0 and frameBuffer()'s
    // values on the others.
    void emitMono(const float *x, int count);
    // count frames, each from one model sample y[i] scaled by _amp in double
    // precision: (float)(_amp x y) x _pan and x (1 - _pan) on two channels,
    // else on channel 0 alone with silence on any further channel.
    void emitScaled(const double *y, int count);
    // The frame written by emit, for instruments that fill it themselves.
    float *frameBuffer() { return _frame; }

    int _nargs = 0;
    int _updateCountdown = 0;
    float _amp = 0.0f;
    float _pan = 0.5f;

private:
    const PFieldDecl *_declared = nullptr;
    int _declaredCount = 0;
    unsigned _changing = 0;
    float _frame[MAXBUS] = {};
};
