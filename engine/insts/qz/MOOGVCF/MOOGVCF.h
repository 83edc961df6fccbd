// MOOGVCF: one input channel through a resonant four-pole lowpass ladder
// whose last stage saturates softly (a cubic), with cutoff and resonance that
// may move during the note, placed on one or two output channels. The note
// lasts 0.2 s past its input duration and keeps reading input in that time.
#pragma once

#include "QzInstrument.h"

class MOOGVCF : public QzInstrument {
public:
    MOOGVCF();
    ~MOOGVCF() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
    // count samples in place through the ladder.
    void ladder(float *y, int count);

    bool _bypass = false;
    // The cutoff and resonance the coefficients were made for.
    float _cutoff = kLowestFloat;
    float _resonance = kLowestFloat;
    float _p = 0.0f, _k = 0.0f, _r = 0.0f;
    // Ladder state: the previous scaled input and the four stage outputs.
    float _prevIn = 0.0f;
    float _stage[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Control _cutoffControl;
    Control _resonanceControl;
};
