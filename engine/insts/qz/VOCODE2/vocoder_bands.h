// The band centres shared by the channel vocoders with Butterworth bands
// (VOCODE2, VOCODESYNTH): centres spaced by a factor above a base, centres
// read from a table of pitches or frequencies, and the limits that keep
// every band-pass section stable.
#pragma once

#include <vector>

namespace vocoder {

constexpr int kMaxBands = 200;

// How a table value below 15 is read.
enum class LowValues { kOctavePitchClass, kLinearOctave };

// `count` centres base x factor^k, the base in Hz or (below 15)
// octave.pitch-class.
std::vector<double> spacedCentres(int count, double base, double factor);

// One centre from a table value: below 15 a pitch in the form `low`, from
// 15 up Hz; shifted by `transposition` (octave.pitch-class, 0 for none).
double tableCentre(double value, double transposition, LowValues low);

// A Butter band-pass whose bandwidth reaches half the rate has its poles on
// the unit circle: every centre is kept to at most half the rate and every
// bandwidth to at most 0.45 of it.
// True when the centre was lowered (NaN counts as above).
bool limitCentre(double &centre, double rate);
double limitWidth(double bandwidth, double rate);

}  // namespace vocoder
