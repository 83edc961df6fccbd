// QZRAN: one stream of grains played back to back, each a wavetable
// oscillator (optionally frequency-modulated by a second oscillator on the
// same waveform) under a grain envelope. Every grain draws its frequency,
// duration, intensity and, in stereo, pan within ranges given by p-fields or
// by curves from legacy slots read over the note. It takes no input.
#pragma once

#include "QzInstrument.h"
#include "objlib_generators.h"

class QZRAN : public QzInstrument {
public:
    QZRAN();
    ~QZRAN() override;
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();
    void render(int count);
    // The value of control p-field `index` (8 to 18): the field when present,
    // else its slot's curve at the cursor.
    double control(const double p[], int index);

    static constexpr int kFirstControl = 8;
    static constexpr int kLastControl = 18;
    static constexpr int kControls = kLastControl - kFirstControl + 1;

    bool _fm = false;
    bool _randomPhase = true;
    int _controlRate = 1000;
    int _ownPeriod = 0;  // this note's own update period, frames
    int _grainCountdown = 0;
    double _amplitude = 0.0;

    // Prepared by the last update.
    double _phase = 0.0;
    double _grainDur = 0.0;
    double _grainAmp = 0.0;
    double _carFreq = 0.0;
    double _modFreq = 0.0;
    double _modDepth = 0.0;
    double _grainPan = 0.5;
    // Taken at a grain start; the grain's frames use these.
    double _gDur = 0.0;
    double _gEnvFreq = 0.0;
    double _gAmp = 0.0;
    double _gCarFreq = 0.0;
    double _gModFreq = 0.0;
    double _gModDepth = 0.0;
    float _gains[2] = {1.0f, 0.0f};

    Wavetable _waveform;
    TableL *_ampTable = nullptr;
    OscilL *_envelope = nullptr;
    OscilL *_carrier = nullptr;
    OscilL *_modulator = nullptr;
    TableL *_curves[kControls] = {};
    NoiseStream _noise;  // the one stream all the note's sources draw from
    QZNoise *_speedNoise = nullptr;
    QZNoise *_freqNoise = nullptr;
    QZNoise *_panNoise = nullptr;
    QZNoise *_intensityNoise = nullptr;
    QZNoise *_phaseNoise = nullptr;
};
