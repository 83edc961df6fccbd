// MULTIWAVE: a sum of partials, each an interpolating oscillator on one
// shared wavetable with its own frequency, amplitude, starting phase and
// pan. It takes no input.
#pragma once

#include <vector>

#include "QzInstrument.h"

class Ooscili;

class MULTIWAVE : public QzInstrument {
public:
    MULTIWAVE();
    ~MULTIWAVE() override;
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();
    void render(int count);

    double _overallAmp = 0.0;
    int _partials = 0;
    std::vector<Ooscili *> _oscil;
    std::vector<double> _partialAmp;  // 0 until the first update
    std::vector<double> _partialPan;
    std::vector<double> _fields;  // the update's p-field values, sized in init
    Wavetable _wavetable;
};
