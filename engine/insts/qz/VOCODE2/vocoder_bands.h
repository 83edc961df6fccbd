// The band layout shared by the channel vocoders with Butterworth bands
// (VOCODE2, VOCODESYNTH): centres spaced by a factor above a base, centres
// read from a table of pitches or frequencies, the limits that keep every
// band-pass section stable, and the window of the band level detectors.
#pragma once

#include <vector>

namespace vocoder {

// Most bands of any vocoder, VOCODE3's included.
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

// Every centre limited (a warning under `who` for each one lowered) and the
// widths, proportion x centre, limited too: one width a centre.
std::vector<double> limitBands(std::vector<double> &centres, double proportion, double rate, const char *who);

// A level detector's window in frames: at least 2, with a warning under
// `who` when `frames` was shorter.
int responseWindow(int frames, double rate, const char *who);

}  // namespace vocoder
