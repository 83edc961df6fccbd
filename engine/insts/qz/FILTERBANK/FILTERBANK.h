// FILTERBANK: one input channel through any number of parallel two-pole
// resonators, each band with its own centre frequency, relative bandwidth
// and level, summed; the bands ring on for a ring-down after the input.
#pragma once

#include <vector>

#include "Ofilter.h"
#include "QzInstrument.h"

class FILTERBANK : public QzInstrument {
public:
    FILTERBANK();
    ~FILTERBANK() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    struct Band {
        Oreson filter;
        float freq;       // Hz
        float bandwidth;  // Hz
        float level;
    };
    std::vector<Band> _bands;
    std::vector<double> _p;  // the note's fields at the last update
};
