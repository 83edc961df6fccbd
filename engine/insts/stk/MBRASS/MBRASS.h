// Brass: a lip-valve model blown by the breath envelope.
//   p0 start (s), p1 duration (s), p2 amplitude (output scale 10 p2,
//   re-read), p3 frequency (Hz, re-read: sets the bore to 2 rate / p3 + 3
//   samples), p4 slide (bore length in samples, truncated, re-read; applied
//   after p3, so it sets the bore at the start), p5 lip frequency (Hz,
//   re-read), p6 maximum pressure 0..1, p7 pan 0..1 (0.5 when absent),
//   p8 breath value when legacy table 1 is absent (1 when absent).
#pragma once

#include <memory>

#include "PMInstrument.h"

class Brass;

class MBRASS : public PMInstrument {
public:
    MBRASS();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MBRASS() override;

private:
    void doupdate();
    void slide(double samples);

    std::unique_ptr<Brass> _model;
    double _freq = 0.0;
    double _slide = 0.0;
    double _lip = 0.0;
    float _breath = 1.0f;
};

Instrument *makeMBRASS();
