// Stochastic granulator of recorded input: grains cut from the input read
// as a stream transposed by the grain's interval, one per slot of each
// block, at random offsets, lengths and places.
//   p0 output start (s), p1 input start (s), p2 duration (s; negative: an
//   end time in the input), p3 amplitude, p4 grain rate (s per slot, above
//   0), p5-p8 rate variation, p9-p12 grain duration (s), p13-p16 location
//   (share to channel 0), p17-p20 transposition (octave.pitch-class
//   interval), each low, middle, high, tightness; p21 unused, p22 seed.
//   Legacy slots: 1 phrase curve, 2 grain envelope. Reads input channel 0.
#pragma once

#include <cstdint>

#include "grains.h"

class STGRANR : public GrainInstrument {
public:
    STGRANR();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void slot(int frames);
    // Reads the stream on until its newest sample is the one the position
    // needs.
    void advanceInput();

    GrainRange _transposition;
    // The input buffer holds whole blocks; _filled frames of it are read and
    // _index of those used.
    int _index = 0;
    int _filled = 0;
    double _position = 0.0;  // the stream's read position, input frames
    int64_t _count = 1;      // input frames taken into the history, plus 1
    bool _needInput = true;
    double _increment = 1.0;  // input frames per output frame
    float _oldest = 0.0f, _middle = 0.0f, _newest = 0.0f;
};

Instrument *makeSTGRANR();
