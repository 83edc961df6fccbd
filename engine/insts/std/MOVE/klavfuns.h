// Slow random modulation and the one-pole filter setter of the room model.
#pragma once

#include "common.h"

// A line from one random value to the next over each period, times depth.
struct RandiRecord {
    double depth = 0.0;      // samples
    double increment = 0.0;  // table points per sample over a 512-point cycle
    double phase = 0.0;
    double offset = 0.0;
    double value = 0.0;  // the last random value, 0 to 1
    double slope = 0.0;
};

double randi(RandiRecord &r);
// One-pole low-pass with its -3 dB point near `cutoff` Hz.
void toneset(double rate, double cutoff, bool clear, PathFilter &f);
