// The short delay lines of the wind models: a line of floats and its
// three-int record {write index, sample rate as an int (unused), length}.
// Writing goes through the unit generators' delput; these read.
//
// Delays are in samples and must not be negative: callers hold computed
// lengths at 0 and above. A delay longer than the line reads 0 whenever the
// wrapped index stays negative.
#pragma once

// Write index 0, the rate and the length; zeroes `length` floats of `line`.
void mdelset(float rate, float *line, int *record, int length);
// The sample `delay` writes back (0 reads the oldest sample, the one the
// next write replaces).
float mdelget(const float *line, int delay, const int *record);
// As mdelget at the integer part of `delay` and one sample older,
// interpolated linearly by the fraction.
float mdliget(const float *line, float delay, const int *record);
