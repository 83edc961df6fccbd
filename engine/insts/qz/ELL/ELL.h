// ELL: one input channel, or every channel, through the elliptic filter
// last designed by `ellset`, copied at init, with an amplitude envelope, a
// ring-down and placement of a single filtered channel.
#pragma once

#include <vector>

#include "QzInstrument.h"

class ELL : public QzInstrument {
public:
    ELL();
    ~ELL() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    int _sections = 0;
    float _gain = 0.0f;
    int _channel = -1;       // -1: every channel
    float _pctleft = -1.0f;  // -1: no placement
    // One section array per filtered channel.
    std::vector<std::vector<float>> _filters;
};
