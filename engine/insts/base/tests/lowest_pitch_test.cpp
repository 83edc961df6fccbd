// The lowest frequency a pitch p-field can give over a range of values, as
// the string and feedback lines are sized from it: below 15 a value is
// octave.pitch-class (8.00 is middle C, 261.626 Hz, and each hundredth a
// semitone up), from 15 up Hz. Checked against a fine sweep of the range.
#include <gtest/gtest.h>

#include <cmath>

#include "StdInstrument.h"

namespace {

struct Probe : StdInstrument {
    using StdInstrument::lowestPitchHz;
};

// The notation's own rule, written out: the octave is the whole part
// (toward 0), the hundredths are semitones.
double hz(double v) {
    if (v >= 15.0) return v;
    const double octave = std::trunc(v);
    return 261.6255653 * std::exp2(octave - 8.0 + (v - octave) * 100.0 / 12.0);
}

TEST(LowestPitch, IsTheLowestOfEveryValueInTheRange) {
    const struct {
        double lo, hi;
    } cases[] = {
        {7.07, 7.07}, {6.99, 7.01},  // across an octave's start: 7.00 is lowest
        {7.11, 7.5},  {6.5, 8.2},    {0.5, 0.7},   {-0.5, 0.5},
        {-1.5, -0.9}, {-2.5, 3.0},   {14.5, 20.0},  // octave 14's top, then Hz from 15
        {20.0, 30.0}, {8.00, 14.99},
    };
    for (const auto &c : cases) {
        double lowest = hz(c.lo);
        const int steps = 200000;
        for (int i = 0; i <= steps; ++i) lowest = std::fmin(lowest, hz(c.lo + (c.hi - c.lo) * i / steps));
        const double got = Probe::lowestPitchHz(c.lo, c.hi);
        // Never above a value the range gives; below one only by what the
        // sweep's step misses of a stretch that falls without end toward a
        // whole number.
        EXPECT_LE(got, lowest * (1.0 + 1e-8)) << c.lo << " .. " << c.hi;
        EXPECT_GE(got, lowest * 0.99) << c.lo << " .. " << c.hi;
    }
}

}  // namespace
