// MAXBANG(time): a zero-length note that raises the end signal the host polls
// with check_bang, so that a score can tell the host it has played out.
#pragma once

#include "Instrument.h"

class MAXBANG : public Instrument {
public:
    MAXBANG() = default;
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MAXBANG() override = default;
};

Instrument *makeMAXBANG();
