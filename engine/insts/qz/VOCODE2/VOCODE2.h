// VOCODE2: a channel vocoder. The left input channel (the carrier) and the
// right (the modulator) are split into matching bands of Butterworth
// band-pass sections; each carrier band is brought to its modulator band's
// level by a gain balancer and the bands are summed. Optional noise is added
// to the carrier and an optional high-passed modulator to the output.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"
#include "objlib_generators.h"
#include "vocoder_bands.h"

class VOCODE2 : public QzInstrument {
public:
    VOCODE2();
    ~VOCODE2() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    int _period = 0;  // frames between updates
    int _bands = 0;
    float _noiseAmount = 0.0f;
    float _hipassMix = 0.0f;
    SubNoiseL *_noise = nullptr;
    Butter *_modFilt[vocoder::kMaxBands] = {};
    Butter *_carFilt[vocoder::kMaxBands] = {};
    Butter *_hipass = nullptr;
    Balance *_balancer[vocoder::kMaxBands] = {};
};
