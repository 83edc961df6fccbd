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
    // The p-fields both granulators lay out alike from `first`: amplitude,
    // grain rate (seconds per slot), then the ranges of rate variation,
    // grain duration and location. Also the phrase curve (slot 1) and the
    // grain envelope (slot `envSlot`) over dur. 0, or -1 after the refusal
    // of a rate not above 0, of a range, or of durations longer than the rate.
    int initGrains(const double p[], int first, float dur, int envSlot);
    // Draws the next grain's duration, then its offset in a slot of
    // `frames` frames, then its location, and sets the grain envelope over
    // the duration. A grain longer than the slot is cut to it (_cut set);
    // `cutOff` is the frames cut off, 0 when none. Returns the offset.
    int drawGrain(int frames, int &cutOff);
    // The slots for `frames` frames, given whether the last grain was cut;
    // 0 when the block plays no grain.
    int slotsFor(int frames, bool cut) const;
    // Silent frames through the output; the amplitude's countdown stays.
    void silence(int frames) {
        const float zeros[kSpanFrames] = {};
        for (int done = 0; done < frames; done += kSpanFrames)
            emit(zeros, frames - done < kSpanFrames ? frames - done : kSpanFrames, 0.0f);
    }
    // Plays `frames` frames at `pan`, frame i from sample(i) in order, the
    // amplitude (phrase curve times multiplier) read first on every frame
    // its countdown falls due.
    template <class Sample>
    void playFrames(int frames, float pan, Sample &&sample) {
        for (int done = 0; done < frames;) {
            if (updateDue()) _amp = _ampMult * phraseCurve();
            const int run = framesBeforeUpdate(frames - done < kSpanFrames ? frames - done : kSpanFrames);
            float x[kSpanFrames];
            for (int i = 0; i < run; ++i) x[i] = sample(done + i);
            emit(x, run, pan);
            done += run;
        }
    }
    // Plays `frames` frames as `slots` equal grain slots, each through
    // playSlot(slotFrames), then silence for what is left. A rate too fast
    // for a grain a frame leaves no room for any slot: all silence.
    template <class PlaySlot>
    void playSlots(int frames, int slots, PlaySlot playSlot) {
        const int slotFrames = slots > 0 ? frames / slots : 0;
        if (slotFrames == 0) {
            silence(frames);
            return;
        }
        for (int s = 0; s < slots; ++s) playSlot(slotFrames);
        silence(frames - slots * slotFrames);
    }

    float _rate = 0.0f;  // seconds per grain slot
    GrainRange _rateVariation, _duration, _location;
    float _location0 = 0.0f;  // the current grain's location
    int _grainLength = 0;
    bool _cut = false;
    int _grains = 0;
    SlotCurve _grainEnv;  // over each grain; absent: 1
    int _grainEnvLength = 0;

private:
    // Reads the grain rate (seconds per slot) from p[index]: 0, or -1 after
    // the refusal of a rate that is not above 0.
    int readRate(const double p[], int index);
    // The duration range must not go below 0 and must fit the rate: 0, or
    // -1 after the refusal.
    int checkDurations();
};
