// Split-period oscillator: one wavetable sounds during the first part of
// every period, a second during the rest, each playing one whole cycle in
// its part.
//   p0 start (s), p1 duration (s), p2 frequency (Hz, or octave.pitch-class
//   below 15), p3 amplitude, p4 first wavetable, p5 second wavetable (table
//   p-fields), p6 fraction of the period given to the first table
//   (0.0001..0.9999), p7 pan. All but the tables change during the note.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class HALFWAVE : public StdInstrument {
public:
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
