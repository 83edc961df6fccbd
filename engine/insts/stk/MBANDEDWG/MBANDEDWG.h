// Banded waveguide: a bar, a glass harmonica or a bowl, plucked or bowed.
//   p0 start (s), p1 duration (s), p2 amplitude (output scale 30 p2, times
//   legacy table 1 when it exists; re-read), p3 frequency (Hz, re-read),
//   p4 strike position 0..1, p5 pluck flag (overridden by p8), p6 strike
//   amplitude 0..1, p7 preset 0..3, p8 bow pressure (0 plucks; re-read),
//   p9 mode resonance 0..1 (re-read), p10 integration constant (re-read),
//   p11 pan 0..1 (0.5 when absent), p12 bow velocity when legacy table 2 is
//   absent (all ones when p12 is absent too).
#pragma once

#include <memory>

#include "Ooscil.h"
#include "PMInstrument.h"

class BandedWG;

class MBANDEDWG : public PMInstrument {
public:
    MBANDEDWG();
    int init(double p[], int n) override;
    // Builds and starts the model.
    int configure() override;
    int run() override;

protected:
    ~MBANDEDWG() override;

private:
    void doupdate();

    // The amplitude curve is the frame's envelope over legacy table 1.
    std::unique_ptr<Oenvelope> _velocityReader;
    std::unique_ptr<BandedWG> _model;
    double _allOnes[2] = {0.0, 0.0};
    int _preset = 0;
    float _velocity = 0.0f;
    double _freq = 0.0;
    double _pressure = 0.0;
    double _resonance = 0.0;
    double _integration = 0.0;
    double _strikePosition = 0.0;
    double _pluckFlag = 0.0;
    double _strikeAmp = 0.0;
};

Instrument *makeMBANDEDWG();
