// Bowed string with a random-rate vibrato that retunes the string on every
// frame.
//   p0 start (s), p1 duration (s), p2 amplitude (output scale 3 p2,
//   re-read), p3 frequency (Hz, re-read), p4 and p5 lowest and highest
//   vibrato rate (Hz; p5 also the bowing amplitude 0..1), p6 vibrato depth
//   (share of p3, re-read), p7 pan 0..1 (0.5 when absent), p8 bow velocity
//   0..1 when legacy table 1 is absent (1 when absent), p9 bow pressure 0..1
//   (legacy table 2 when absent), p10 bow position 0..1 (legacy table 3 when
//   absent), p11 vibrato waveform table (legacy table 4 when absent).
#pragma once

#include <memory>

#include "Ooscil.h"
#include "PMInstrument.h"

class Bowed;

class MBOWED : public PMInstrument {
public:
    MBOWED();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MBOWED() override;

private:
    void doupdate();
    // Draws the next vibrato rate and the frames it lasts.
    void drawVibratoRate();

    // The bow velocity curve is the frame's envelope over legacy table 1.
    std::unique_ptr<Oenvelope> _pressureReader;
    std::unique_ptr<Oenvelope> _positionReader;
    std::unique_ptr<Ooscili> _vibrato;
    std::unique_ptr<Bowed> _model;
    Orand _rates;
    int _vibratoCountdown = 0;
    bool _vibratoFrozen = false;
    float _vibratoBase = 0.0f;
    float _vibratoWidth = 0.0f;
    float _lowestRate = 0.0f;
    float _highestRate = 0.0f;
    double _bowVelocity = 1.0;
};

Instrument *makeMBOWED();
