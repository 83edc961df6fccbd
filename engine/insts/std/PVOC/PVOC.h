// Phase vocoder: analyses one input channel with a short-time Fourier
// transform and resynthesises it on one output channel, by inverse FFT and
// overlap-add (pitch kept, time scaled by I / D) or by a bank of table
// oscillators (every frequency times P, amplitudes optionally from a
// linear-prediction envelope).
#pragma once

#include <vector>

#include "StdInstrument.h"

class PVFilter;

class PVOC : public StdInstrument {
public:
    PVOC();
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

    // Largest FFT size (p5), window (p6) and prediction order (p10).
    static constexpr int kMaxFFTSize = 65536;
    static constexpr int kMaxWindowSize = 131072;
    static constexpr int kMaxPoles = 256;

protected:
    ~PVOC() override;

private:
    void shiftIn();
    void analyse();
    void overlapAddSynthesis();
    void oscillatorBank();
    // Writes up to `count` frames of the output ring; the count consumed.
    int writeOut(int count);
    // The next `count` output frames, computing hops as they are needed.
    void render(int count);

    int _R = 0, _N = 0, _N2 = 0, _Nw = 0, _D = 0, _I = 0, _Np = 0;
    float _P = 0.0f, _threshold = 0.0f, _gain = 0.0f;
    int _inputChannel = 0;

    float _binSpacing = 0.0f, _analysisFactor = 0.0f, _synthesisFactor = 0.0f;
    float _inverseI = 0.0f, _tableFactor = 0.0f, _envelopeFactor = 0.0f;
    int _oscillators = 0;

    std::vector<float> _analysisPhase, _synthesisPhase;
    std::vector<float> _oscAmp, _oscFreq, _oscPos, _cosTable;
    std::vector<float> _analysisWindow, _synthesisWindow, _hamming;
    std::vector<float> _inputFrame, _windowed, _predictor, _fftBuffer, _channel;
    std::vector<float> _accumulator, _outRing, _inRing;
    std::vector<double> _lags;

    int _inTime = 0, _outTime = 0;
    int _inRead = 0, _inHeld = 0;
    int _outRead = 0, _outWrite = 0;
    int _inChans = 0;
    bool _broken = false;
    PVFilter *_filter = nullptr;
};
