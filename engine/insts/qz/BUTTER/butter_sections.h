// The filter types of the instruments built on a cascade of identical Butter
// sections (BUTTER, FOLLOWBUTTER): the names their type p-field takes, and
// the design of every section for one type, frequency and bandwidth.
#pragma once

#include "QzInstrument.h"
#include "objlib_filters.h"

namespace butter_sections {

enum Type { kLowPass = 0, kHighPass = 1, kBandPass = 2, kBandReject = 3 };
inline bool isBand(int type) { return type == kBandPass || type == kBandReject; }

inline const char *const kTypeNames[] = {"lowpass", "highpass", "bandpass", "bandreject"};
inline const QzInstrument::TypeList kTypes = {kTypeNames, 4, 1};

// Sets the first `count` sections to `type`; freq and bandwidth in Hz, the
// bandwidth read by the band types only.
inline void design(Butter *const filt[], int count, int type, float freq, float bandwidth) {
    for (int i = 0; i < count; ++i) {
        switch (type) {
        case kLowPass:
            filt[i]->setLowPass(freq);
            break;
        case kHighPass:
            filt[i]->setHighPass(freq);
            break;
        case kBandPass:
            filt[i]->setBandPass(freq, bandwidth);
            break;
        default:
            filt[i]->setBandReject(freq, bandwidth);
            break;
        }
    }
}

}  // namespace butter_sections
