// The resonator bank shared by BUZZ, PULSE, IINOISE and INPUTSIG: a filter
// description written by the score function `setup` and copied into each
// note when it starts, so a later `setup` changes only later notes.
#pragma once

#include <vector>

#include "Ofilter.h"
#include "StdInstrument.h"

constexpr int kMaxIIRFilters = 64;

// setup(cf, bw, amp, cf, bw, amp, ...): the number of filters described, or
// -1 after a fatal message.
double m_setup(float *p, int n, double *pp);

// Copies the current description; returns the filter count.
int get_iir_filter_specs(float cf[kMaxIIRFilters], float bw[kMaxIIRFilters], float amp[kMaxIIRFilters]);

// The p-fields of BUZZ and PULSE: start, duration, amplitude, pitch and
// pan.
extern const PFieldDecl kPitchedBankFields[5];

class IIRBankInstrument : public StdInstrument {
protected:
    // Builds the note's resonators from the current description; -1 after
    // the message when none has been described.
    int initBank();

    // The control update of every bank instrument: with fast update the
    // amplitude alone (false); else the note's changing p-fields into p,
    // the amplitude formed from p[ampIndex] and the pan taken from
    // p[panIndex] (true), for the caller to read the rest.
    bool updateAmpPan(double p[], int n, int ampIndex, int panIndex) {
        if (fastUpdateAmp()) return false;
        updateDeclared(p, n);
        _amp = formAmp(p[ampIndex]);
        _pan = static_cast<float>(p[panIndex]);
        return true;
    }

    // The render of every bank instrument: count frames of the bank's
    // response to the excitation x (the resonators' outputs weighted by
    // their relative amplitudes, summed in order), times the amplitude,
    // written at the pan.
    void emitBank(const float *x, int count) {
        float y[kSpanFrames];
        for (int k = 0; k < count; ++k) y[k] = 0.0f;
        const int n = static_cast<int>(_filters.size());
        for (int i = 0; i < n; ++i) _filters[i].accumulate(x, _gains[i], y, count);
        const float amp = _amp;
        for (int k = 0; k < count; ++k) y[k] *= amp;
        emit(y, count, _pan);
    }

private:
    std::vector<Oreson> _filters;
    std::vector<float> _gains;
};
