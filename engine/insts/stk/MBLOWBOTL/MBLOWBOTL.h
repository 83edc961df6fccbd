// Blown bottle: a resonator excited through a jet by the breath envelope.
//   p0 start (s), p1 duration (s), p2 amplitude (output scale p2, re-read),
//   p3 frequency (Hz, re-read), p4 noise amount 0..1 (re-read),
//   p5 blowing amplitude 0..1, p6 pan 0..1 (0.5 when absent), p7 breath
//   value when legacy table 1 is absent (1 when absent).
#pragma once

#include <memory>

#include "PMInstrument.h"

class BlowBotl;

class MBLOWBOTL : public PMInstrument {
public:
    MBLOWBOTL();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MBLOWBOTL() override;

private:
    void doupdate();

    std::unique_ptr<BlowBotl> _model;
    double _freq = 0.0;
    double _params[1] = {};  // the values last passed, by kParams row
    float _breath = 1.0f;
};

Instrument *makeMBLOWBOTL();
