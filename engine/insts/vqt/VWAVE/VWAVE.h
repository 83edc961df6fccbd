// Vector wavetable: crossfades between any number of wavetables, all kept
// in phase, by a wave position (0: the first table; 1: the last; below 0
// the first). Its p-fields are declared in VWAVE.cpp.
#pragma once

#include <vector>

#include "Ooscil.h"
#include "StdInstrument.h"

class VWAVE : public StdInstrument {
public:
    VWAVE();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();
    float sample();

    int _waves = 0;
    std::vector<Ooscili> _osc;
    std::vector<Wavetable> _tables;
    std::vector<double> _position;  // where each wave is whole; one more for the end
    double _wavePos = 0.0;
};

Instrument *makeVWAVE();
