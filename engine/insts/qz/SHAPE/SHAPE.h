// SHAPE: one input channel through a waveshaping transfer function, driven
// by a distortion index that moves between a minimum and a maximum along a
// guide curve, with an optional loudness normalisation looked up at the
// current index and a DC blocker on the result. Mono or stereo output.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"
#include "objlib_generators.h"

class SHAPE : public QzInstrument {
public:
    SHAPE();
    ~SHAPE() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    float _minIndex = 0.0f;
    float _maxIndex = 0.0f;
    float _index = 0.0f;
    float _normPosition = 0.0f;  // -1 .. 1 across the normalisation table
    TableL *_ampTable = nullptr;
    TableL *_guideTable = nullptr;
    WavShape *_shaper = nullptr;
    WavShape *_normShaper = nullptr;
    DCBlock *_blocker = nullptr;
    int _period = 0;
};
