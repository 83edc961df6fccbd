// Stochastic wavetable granulator: grains of the slot-2 waveform, one per
// slot of each block, at random offsets, lengths, places and pitches.
//   p0 start (s), p1 duration (s), p2 amplitude, p3 grain rate (s per
//   slot, above 0), p4-p7 rate variation, p8-p11 grain duration (s),
//   p12-p15 location (share to channel 0), p16-p19 pitch (Hz, or
//   octave.pitch-class below 15), each low, middle, high, tightness;
//   p20 unused, p21 seed. Legacy slots: 1 phrase curve, 2 waveform,
//   3 grain envelope.
#pragma once

#include "grains.h"

class SGRANR : public GrainInstrument {
public:
    SGRANR();
    int init(double p[], int n) override;
    int run() override;

private:
    // Plays `frames` frames of one grain slot.
    void slot(int frames);
    // The next sample of the current grain, at envelope index `index`.
    float grainSample(int index);

    GrainRange _pitch;
    double *_wave = nullptr;
    int _waveLength = 0;
    float _phase = 0.0f;
    float _increment = 0.0f;
    // What is left of a grain cut at its slot's end, played at the start of
    // the following block or blocks.
    int _restFrames = 0;
    int _restIndex = 0;
};

Instrument *makeSGRANR();
