// Clarinet: a single-reed model blown by the breath envelope.
//   p0 start (s), p1 duration (s), p2 amplitude (output scale 5 p2,
//   re-read), p3 frequency (Hz, re-read), p4 noise amount 0..1 (re-read),
//   p5 blowing amplitude 0..1, p6 reed stiffness 0..1 (re-read),
//   p7 pan 0..1 (0.5 when absent), p8 breath value when legacy table 1 is
//   absent (1 when absent).
#pragma once

#include <memory>

#include "PMInstrument.h"

class Clarinet;

class MCLAR : public PMInstrument {
public:
    MCLAR();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MCLAR() override;

private:
    void doupdate();

    std::unique_ptr<Clarinet> _model;
    double _freq = 0.0;
    double _params[2] = {};  // the values last passed, by kParams row
    float _breath = 1.0f;
};

Instrument *makeMCLAR();
