// The frame shared by every physical-model instrument: the engine rate
// handed to the toolkit, the output set-up, the optional amplitude envelope
// from legacy function table 1, the control-rate countdown, the panned
// output frame and the note's record of its models' advice, on top of the
// render frame every instrument shares (BlockInstrument). A model
// instrument only maps its parameters onto its model.
#pragma once

#include <cmath>
#include <memory>

#include "BlockInstrument.h"
#include "Toolkit.h"

class Oenvelope;

// A model parameter a p-field sets: at init, and again at every update
// where the field has changed (PMInstrument::takeChange).
template <class Model>
struct ModelParam {
    int field;
    void (Model::*set)(double);
};

class PMInstrument : public BlockInstrument {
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

    // Sets every parameter of `params` from its field, in order, keeping the
    // values in `stored`.
    template <class Model, int N>
    static void setParams(Model &model, const ModelParam<Model> (&params)[N], const double p[],
                          double (&stored)[N]) {
        double *value = stored;
        for (const ModelParam<Model> &row : params) {
            *value = p[row.field];
            (model.*row.set)(*value++);
        }
    }
    // Passes on, in order, every parameter whose field has changed.
    template <class Model, int N>
    static void updateParams(Model &model, const ModelParam<Model> (&params)[N], const double p[],
                             double (&stored)[N]) {
        double *last = stored;
        for (const ModelParam<Model> &row : params) {
            const double value = p[row.field];
            if (takeChange(value, *last++)) (model.*row.set)(value);
        }
    }

    // Renders the chunk: update() on every frame the control countdown falls
    // due, and between updates render(y, count) fills count model samples
    // that go out through emitScaled; the models' advice is the note's.
    // Returns the chunk's frame count.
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

    double *_envTable = nullptr;
    // Read by position, so table 1 may have any number of points.
    std::unique_ptr<Oenvelope> _envReader;
    // The advice of this note's models, named after the instrument and said
    // once per note: open a Toolkit::AdviceScope over it wherever the note
    // asks something of its models outside guarded and renderChunk.
    Toolkit::AdviceLog _adviceLog;
};

#include "message.h"

template <class Update, class Render>
int PMInstrument::renderChunk(Update &&update, Render &&render) {
    Toolkit::AdviceScope advice(_adviceLog);
    double y[kSpanFrames];
    return renderSpans(update, [&](int, int count) {
        render(y, count);
        emitScaled(y, count);
    });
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
