// Sitar: a plucked string whose pitch glides home after every retune.
//   p0 start (s), p1 duration (s), p2 amplitude (sample units; re-read), p3
//   frequency (Hz; re-read, each change retunes with a new glide), p4 pluck
//   amplitude (excitation gain 0.1 p4), p5 pan 0..1 (0.5 when absent;
//   re-read), p6 excitation when legacy table 1 is absent (1 when absent;
//   re-read). Legacy table 1, when it exists, is the excitation curve.
#pragma once

#include <memory>

#include "PMInstrument.h"

class Sitar;

class MSITAR : public PMInstrument {
public:
    MSITAR();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MSITAR() override;

private:
    std::unique_ptr<Sitar> _model;
    float _excitation = 1.0f;
    double _freq = 0.0;
};

Instrument *makeMSITAR();
