// MULTEQ: every input channel through its own cascade of up to eight
// biquad equaliser bands, each with a type, frequency, Q, gain and bypass
// that may change during the note; channel c goes to output channel c.
#pragma once

#include <vector>

#include "Ofilter.h"
#include "QzInstrument.h"

class MULTEQ : public QzInstrument {
public:
    static constexpr int kMaxBands = 8;
    static constexpr int kMaxChannels = 8;

    MULTEQ();
    ~MULTEQ() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();
    void render(int offset, int count);

    struct Band {
        Oequalizer *eq = nullptr;
        int type = 0;  // the instrument's code, 0 .. 5
        float freq = 0.0f, q = 0.0f, gain = 0.0f;
        bool bypass = false;
    };

    int _bands = 0;
    int _channels = 0;
    bool _bypassAll = false;
    int _period = 0;
    Band _band[kMaxBands][kMaxChannels];
    std::vector<double> _fields;  // the update's p-field values, sized in init
};
