// Struck bar: a modal bar model hit by a short filtered-noise strike.
//   p0 start (s), p1 duration (s), p2 amplitude (16-bit units, re-read),
//   p3 frequency (Hz, re-read: retunes without a new strike),
//   p4 stick hardness 0..1 (limited with advice), p5 strike position 0..1,
//   p6 preset (truncated, modulo 9), p7 pan 0..1 (0.5 when absent),
//   p8 envelope value when legacy table 1 is absent (1 when absent).
#pragma once

#include <memory>

#include "PMInstrument.h"

class ModalBar;
class Orand;
class BiQuad;

class MMODALBAR : public PMInstrument {
public:
    MMODALBAR();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MMODALBAR() override;

private:
    void doupdate();

    static constexpr int kStrikeLength = 256;

    std::unique_ptr<ModalBar> _model;
    float _excitation[kStrikeLength] = {};
    std::unique_ptr<Orand> _noise;
    std::unique_ptr<BiQuad> _strikeFilter;
    double _freq = 0.0;
    double _envelope = 1.0;
};

Instrument *makeMMODALBAR();
