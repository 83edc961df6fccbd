// One grain of GRANSYNTH: a wavetable oscillator at the grain's pitch
// shaped by one pass of the grain envelope, at a fixed amplitude and pan.
#pragma once

#include <memory>

#include "BufferTally.h"
#include "Ooscil.h"

class SynthGrainVoice : public Tallied {
public:
    // rate: Hz (> 0). waveTable: `waveLength` points (2 .. Ooscili::kMaxLength),
    // not copied; outChans: 1 or 2.
    SynthGrainVoice(double rate, double *waveTable, int waveLength, int outChans);

    // envTable: `length` points (1 .. Ooscili::kMaxLength), not copied.
    void setGrainEnvelopeTable(double *envTable, int length);

    bool inUse() const { return _active; }
    // offset: frames into the current block; duration: seconds (> 0, at least
    // one frame); pitch: linear octaves; pan: 0 .. 1, fraction to channel 0.
    void startGrain(int offset, double phase, double duration, float amp, double pitch, float pan);
    // Adds the grain into `buffer` (frames x output channels) from its start
    // offset; the grain goes idle after its last frame.
    void next(float *buffer, int frames, float amp);

    // Frames a grain of `duration` seconds lasts, clamped into int range.
    static int grainFrames(double rate, double duration);

private:
    double _rate;
    int _outChans;
    Ooscili _wave;
    std::unique_ptr<Ooscili> _env;
    bool _active = false;
    int _startOffset = 0;
    int _length = 0;
    int _played = 0;
    float _amp = 0.0f;
    float _left = 1.0f, _right = 0.0f;  // the pan's gains (stereo)
};
