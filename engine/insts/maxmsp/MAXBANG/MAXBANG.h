// MAXBANG(time): a zero-length note that raises the end signal the host polls
// with check_bang, so that a score can tell the host it has played out.
#pragma once

#include "BlockInstrument.h"

class MAXBANG : public BlockInstrument {
public:
    MAXBANG();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MAXBANG() override = default;
};

Instrument *makeMAXBANG();
