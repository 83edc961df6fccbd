// Two-oscillator frequency modulation whose index moves between two
// bounds along a guide curve.
//   p0 start (s), p1 duration (s), p2 amplitude, p3 carrier frequency and
//   p4 modulator frequency (Hz, or octave.pitch-class below 15), p5 and p6
//   index bounds, p7 pan, p8 wavetable of both oscillators (table p-field;
//   else legacy slot 2, required), p9 index guide 0..1 (else the curve in
//   slot 3, required). All but p8 change during the note.
// A fast-update instrument: with fast_update on only the amplitude and the
// guide curve move.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class FMINST : public StdInstrument {
public:
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();

    std::unique_ptr<Ooscili> _carrier, _modulator;
    Wavetable _wavetable;
    SlotCurve _guide;
    float _rawCarFreq = 0.0f, _carFreq = 0.0f;
    float _rawModFreq = 0.0f, _modFreq = 0.0f;
    float _minIndex = 0.0f, _indexSpan = 0.0f;  // fast update
    float _startGuide = 0.0f;                   // fast update with a guide field
    float _deviation = 0.0f;                    // Hz
};

Instrument *makeFMINST();
