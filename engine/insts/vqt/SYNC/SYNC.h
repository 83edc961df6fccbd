// Hard-synced oscillator: its phase restarts at every period of a separate
// sync frequency. Its p-fields are declared in SYNC.cpp.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class SYNC : public StdInstrument {
public:
    SYNC();
    int init(double p[], int n) override;
    int run() override;

private:
    void doupdate();
    void setSyncPeriod(double pitch) { _syncPeriod = SR * (1.0f / static_cast<float>(pitchHz(pitch))); }

    std::unique_ptr<Ooscili> _osc;
    Wavetable _table;
    double _syncPeriod = 0.0;  // samples
    double _counter = 0.0;     // samples since the last restart
};

Instrument *makeSYNC();
