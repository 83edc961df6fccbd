// Split-period oscillator: one wavetable sounds during the first part of
// every period, a second during the rest, each playing one whole cycle in
// its part. Its p-fields are declared in HALFWAVE.cpp.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class HALFWAVE : public StdInstrument {
public:
    HALFWAVE();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _osc[2];
    Wavetable _table[2];
    double _period = 0.0;   // samples
    double _split = 0.0;    // samples into the period where the second table starts
    double _counter = 0.0;  // samples into the current period
    int _sounding = 0;      // which table sounds
};

Instrument *makeHALFWAVE();
