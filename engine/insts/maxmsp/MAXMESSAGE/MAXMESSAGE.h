// MAXMESSAGE(time, value, ...): a zero-length note that publishes its values
// at its time.
#pragma once

#include <atomic>

#include "BlockInstrument.h"

constexpr int kMaxMessageValues = 1024;

// The last published values and their count.
extern float maxmsp_vals[kMaxMessageValues];
extern std::atomic<int> vals_ready;

class MAXMESSAGE : public BlockInstrument {
public:
    MAXMESSAGE();
    int init(double p[], int n) override;
    int run() override;

protected:
    ~MAXMESSAGE() override = default;

private:
    float _vals[kMaxMessageValues];
    int _nvals = 0;
};

Instrument *makeMAXMESSAGE();
