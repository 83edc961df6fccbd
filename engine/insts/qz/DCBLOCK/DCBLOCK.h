// DCBLOCK: removes the DC offset from every channel of its input, one
// first-order DC blocker per channel, input channel c to output channel c.
#pragma once

#include <vector>

#include "Ofilter.h"
#include "QzInstrument.h"

class DCBLOCK : public QzInstrument {
public:
    DCBLOCK();
    ~DCBLOCK() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    std::vector<Odcblock> _blockers;
};
