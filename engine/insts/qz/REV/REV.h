// REV: one input channel through one of the three stereo reverberators
// (PRCRev, JCRev, NRev), with a reverb time that is also the ring-down and
// a wet/dry mix that may move during the note. Mono or stereo output.
#pragma once

#include "QzInstrument.h"

class Reverb;

class REV : public QzInstrument {
public:
    REV();
    ~REV() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    // The frame loop over the concrete reverberator, so that its tick is
    // not a virtual call per sample.
    template <class R>
    int render(R *reverb);

    enum Kind { kPRC = 1, kJC = 2, kN = 3 };
    Kind _kind = kPRC;
    Reverb *_reverb = nullptr;
};
