// The frame shared by every physical-model instrument: the engine rate
// handed to the toolkit, the output set-up, the optional amplitude envelope
// from legacy function table 1, the control-rate countdown, the panned
// output frame and the note's record of its models' advice. A model
// instrument only maps its parameters onto its model.
#pragma once

#include <cmath>
#include <memory>

#include "Instrument.h"
#include "Toolkit.h"

class Oenvelope;

class PMInstrument : public Instrument {
protected:
    PMInstrument();
    ~PMInstrument() override;

    // Stores n, sets the toolkit rate, opens the output (p[0] start, p[1]
    // duration) and the envelope reader over table 1 when it exists.
    // 0, or -1 when the note is refused.
    int initFrame(const double p[], int n);

    // Envelope value at the current frame: table 1 when it existed at init,
    // else p[envIndex] when the note has that field, else 1.
    double frameEnvelope(const double p[], int envIndex) const;

    // True when the control-rate update is due on this frame; carries over
    // between chunks.
    bool updateDue() {
        if (_updateCountdown-- <= 1) {
            _updateCountdown = _controlPeriod;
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

    // Adds one output frame: pan on two channels, else the sample alone on
    // channel 0 and silence on any further channel.
    void emit(float x) {
        if (_outputChannels == 2) {
            _frame[0] = _pan * x;
            _frame[1] = (1.0f - _pan) * x;
        } else {
            _frame[0] = x;  // further channels stay silent
        }
        rtaddout(_frame);
        increment();
    }

    // Adds count frames, each from one model sample y[i] scaled by the
    // amplitude and panned as emit(float) does, written straight into the
    // chunk's output.
    void emit(const double *y, int count);

    // Runs a model's init, turning the toolkit's error into a refused note;
    // the models' advice is the note's (_adviceLog).
    template <class F>
    int guarded(F &&body);

    // For a re-read model parameter: true when value must be passed to the
    // model because it differs from the value last passed (stored). A value
    // that is not a number is never passed on: the model keeps its setting
    // until a number comes. Stores value either way.
    static bool takeChange(double value, double &stored) {
        const bool pass = !std::isnan(value) && !(value == stored);
        stored = value;
        return pass;
    }

    // Renders the chunk: update() on every frame the control countdown falls
    // due, and between updates render(y, count) fills count model samples
    // that go out through emit; the models' advice is the note's. Returns
    // the chunk's frame count.
    template <class Update, class Render>
    int renderChunk(Update &&update, Render &&render);

    // renderChunk for a model driven by one input value: each sample is
    // model.tick(input), with input read afresh after every update.
    template <class Model, class Update>
    int renderTicks(Model &model, const float &input, Update &&update) {
        return renderChunk(update, [&model, &input](double *__restrict y, int count) {
            const float x = input;
            for (int i = 0; i < count; ++i) y[i] = model.tick(x);
        });
    }

    static constexpr int kMaxFrameChannels = 64;

    int _nargs = 0;
    int _updateCountdown = 0;
    float _amp = 0.0f;
    float _pan = 0.5f;
    double *_envTable = nullptr;
    // Read by position, so table 1 may have any number of points.
    std::unique_ptr<Oenvelope> _envReader;
    // The advice of this note's models, named after the instrument and said
    // once per note: open a Toolkit::AdviceScope over it wherever the note
    // asks something of its models outside guarded and renderChunk.
    Toolkit::AdviceLog _adviceLog;

private:
    float _frame[kMaxFrameChannels] = {};
};

#include "message.h"

template <class Update, class Render>
int PMInstrument::renderChunk(Update &&update, Render &&render) {
    constexpr int kRun = 64;  // more than a control period at usual rates
    Toolkit::AdviceScope advice(_adviceLog);
    const int frames = framesToRun();
    double y[kRun];
    for (int done = 0; done < frames;) {
        if (updateDue()) update();
        // Amplitude, envelope value and pan hold until the next update.
        const int run = framesBeforeUpdate(frames - done);
        for (int k = 0; k < run;) {
            const int n = run - k < kRun ? run - k : kRun;
            render(y, n);
            emit(y, n);
            k += n;
        }
        done += run;
    }
    return frames;
}

template <class F>
int PMInstrument::guarded(F &&body) {
    Toolkit::AdviceScope advice(_adviceLog);
    try {
        return body();
    } catch (ToolkitError &e) {
        return die(name(), "%s", e.getMessage());
    }
}
