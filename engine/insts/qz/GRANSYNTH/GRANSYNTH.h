// GRANSYNTH: a stream of wavetable grains without input, with jittered hop,
// duration, amplitude, pitch and pan, an optional collection of
// transpositions, and reproducible from its seed.
#pragma once

#include <memory>

#include "QzInstrument.h"
#include "synthgrainstream.h"

class GRANSYNTH : public QzInstrument {
public:
    GRANSYNTH();
    ~GRANSYNTH() override;
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

private:
    void doupdate();

    bool _stereo = false;
    double _noteAmp = 0.0;
    std::unique_ptr<SynthGrainStream> _stream;
    std::unique_ptr<float[]> _block;
};
