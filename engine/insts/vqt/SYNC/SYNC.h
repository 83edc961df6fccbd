// Hard-synced oscillator: its phase restarts at every period of a separate
// sync frequency.
//   p0 start (s), p1 duration (s), p2 sync frequency (Hz, or
//   octave.pitch-class below 15), p3 amplitude, p4 oscillator frequency
//   (Hz), p5 wavetable (table p-field), p6 pan. All but the table change
//   during the note.
#pragma once

#include <memory>

#include "Ooscil.h"
#include "StdInstrument.h"

class SYNC : public StdInstrument {
public:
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
