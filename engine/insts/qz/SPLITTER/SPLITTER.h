// SPLITTER: one input channel sent to every output channel, each with its
// own amplitude multiplier; the multipliers and the overall amplitude are
// read again at every control update. No ring-down.
#pragma once

#include <vector>

#include "QzInstrument.h"

class SPLITTER : public QzInstrument {
public:
    SPLITTER();
    ~SPLITTER() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    std::vector<float> _multipliers;  // one per output channel
};
