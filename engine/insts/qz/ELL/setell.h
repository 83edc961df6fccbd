// The elliptic (Cauer) filter designer behind the score function `ellset`
// and the instrument ELL: one design at a time, held process-wide, as a
// cascade of second-order sections and one normalising gain. Notes copy the
// design at init, so a later design never changes a sounding note.
//
// Thread contract: the designer and the copying run on the parsing thread
// only (score functions and note init); the render thread reads nothing
// here.
#pragma once

#include "instfuncs.h"

// Section arrays hold, per section, the four coefficients (zero 1, pole 1,
// zero 2, pole 2) and then the previous input, the input before it, the
// previous output and the output before it.
constexpr int kEllSectionFloats = 8;
constexpr int kEllMaxSections = 12;

// The score function ellset(f1, f2, f3, ripple dB, attenuation dB), declared
// in instfuncs.h: f3 0 designs a lowpass (f2 above f1) or highpass (f2 below
// f1) with pass-band edge f1 and stop-band edge f2; f3 above 0 a bandpass
// with pass band f1 .. f2 and stop-band edge f3. Returns 0; a design the
// sections cannot hold is reported and leaves the design in force.

// Designs at `rate` and, when the design fits, exports it: 4 coefficients
// per section then the gain into `coeffs` (room for kEllMaxSections x 4 + 1)
// and the section count into `nsections`. Returns false after the failure
// message when it does not fit, with nothing changed.
bool setell(double rate, double f1, double f2, double f3, double ripple, double atten, double *coeffs,
            int *nsections);

// The stored design: its section count (0 until a design exists), and a
// copy into `sections` (get_nsections() x kEllSectionFloats floats, state
// zeroed) with its gain.
int get_nsections();
void ellpset(float *sections, float *gain);

// One sample through `nsections` sections; gain x the last section's output.
inline float ellipse(float x, int nsections, float *s, float gain) {
    for (int i = 0; i < nsections; ++i, s += kEllSectionFloats) {
        const float y = x + s[0] * s[4] + s[2] * s[5] - s[1] * s[6] - s[3] * s[7];
        s[5] = s[4];
        s[4] = x;
        s[7] = s[6];
        s[6] = y;
        x = y;
    }
    return gain * x;
}
