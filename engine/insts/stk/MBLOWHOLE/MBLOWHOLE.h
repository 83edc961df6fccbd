// Tone-hole clarinet: a reed model with a register vent and a tone hole,
// blown by the breath envelope.
//   p0 start (s), p1 duration (s), p2 amplitude (output scale 2 p2,
//   re-read), p3 frequency (Hz, re-read), p4 noise amount 0..1 (re-read),
//   p5 blowing amplitude 0..1, p6 reed stiffness 0..1 (re-read), p7 tone
//   hole 0 (closed) ..1 (open) (re-read), p8 vent 0 (closed) ..1 (open)
//   (re-read), p9 pan 0..1 (0.5 when absent), p10 breath value when legacy
//   table 1 is absent (1 when absent).
#pragma once

#include <memory>

#include "PMInstrument.h"

class BlowHole;

class MBLOWHOLE : public PMInstrument {
public:
    MBLOWHOLE();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MBLOWHOLE() override;

private:
    void doupdate();

    std::unique_ptr<BlowHole> _model;
    double _freq = 0.0;
    double _params[4] = {};  // the values last passed, by kParams row
    float _breath = 1.0f;
};

Instrument *makeMBLOWHOLE();
