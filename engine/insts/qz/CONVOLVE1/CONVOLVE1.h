// CONVOLVE1: one input channel convolved with an impulse response held in a
// table, by fast convolution. The input is cut into blocks as long as the
// impulse, each block multiplied in the frequency domain by the impulse's
// spectrum and overlap-added; the output mixes that wet signal with the dry
// input, both one block late.
#pragma once

#include "Ofilter.h"
#include "Ooscil.h"
#include "QzInstrument.h"
#include "objlib_fft.h"

class CONVOLVE1 : public QzInstrument {
public:
    // The largest half FFT length: longer impulses would overrun the
    // transform and the rings.
    static constexpr int kMaxHalfLength = 262144;

    CONVOLVE1();
    ~CONVOLVE1() override;
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

private:
    static void processBlock(const float *block, int count, void *context);
    void process(const float *block, int count);
    void convolve();
    int prepareImpulse();
    void doupdate();

    const double *_impulse = nullptr;
    int _impulseLength = 0;
    int _impulseStart = 0;
    int _frames = 0;  // L, the impulse's frames and the block length
    int _half = 0;    // H
    int _fftLength = 0;
    double _impulseGain = 0.0;

    Ooscili *_window = nullptr;
    Obucket *_bucket = nullptr;
    Offt *_fft = nullptr;
    float *_fftBuf = nullptr;
    float *_spectrum = nullptr;
    float *_overlap = nullptr;
    float *_wetRing = nullptr;
    float *_dryRing = nullptr;
    int _ringLength = 0;
    int _write = 0;
    int _read = 0;

    float _wet = 0.0f;
};
