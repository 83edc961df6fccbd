// What the two stochastic granulators share: the ranged draw and the checks
// of a range, and the division of each block into grain slots.
#pragma once

#include <cmath>

#include "StdInstrument.h"

// A value drawn at random between low and high, gathered around middle by
// the tightness exponent (1 spreads evenly, larger gathers, smaller pushes
// to the edges).
struct GrainRange {
    double low = 0, middle = 0, high = 0, tightness = 0;

    // Reads four p-fields from `first`, raising middle to low and high to
    // middle. Refuses (-1 after the message under `name`) a negative
    // tightness or values whose spread is not a finite number, either of
    // which could make a draw not a number.
    int read(const double p[], int first, const char *name);
    // The refusals of read, for values converted since.
    int check(const char *name) const;
    // Orders the range again after its values were converted.
    void order() {
        if (middle < low) middle = low;
        if (high < middle) high = middle;
    }
    // Draws with the unit generators' rrand, trying again until the value
    // lies within low and high (at least one try in two does).
    double draw() const;
};

// The grain slots of one block: `slots` slots of `slotFrames` frames each,
// then silence; or, when the grain rate is slower than the block, one slot
// played by chance.
class GrainInstrument : public StdInstrument {
protected:
    // Reads the grain rate (seconds per slot) from p[index]: 0, or -1 after
    // the refusal of a rate that is not above 0.
    int readRate(const double p[], int index);
    // The duration range must fit the rate: 0, or -1 after the refusal.
    int checkDurations();
    // The slots for `frames` frames, given whether the last grain was cut;
    // 0 when the block plays no grain.
    int slotsFor(int frames, bool cut) const;
    // Silent frames through the output.
    void silence(int frames) {
        for (int i = 0; i < frames; ++i) emit(0.0f, 0.0f);
    }

    float _rate = 0.0f;  // seconds per grain slot
    GrainRange _rateVariation, _duration, _location;
    float _location0 = 0.0f;  // the current grain's location
    int _grainLength = 0;
    bool _cut = false;
    int _grains = 0;
    SlotCurve _grainEnv;  // over each grain; absent: 1
};
