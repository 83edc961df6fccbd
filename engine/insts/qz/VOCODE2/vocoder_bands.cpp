/*
 * Lays out vocoder bands. It builds centres from a base and a spacing factor or from table values,
 * clamps centres to half the rate and widths to 0.45 of the rate, and enforces a minimum balancer
 * window. limitBands applies limitCentre and limitWidth to every band and warns once for each
 * centre it moves.
 */
#include "vocoder_bands.h"

#include <cmath>

#include "message.h"
#include "ugens.h"

namespace vocoder {

// A base below 15 is read as octave.pitch-class and anything else as Hz. For example, 200 with
// factor 2 and count 4 gives 200, 400, 800 and 1600, and a count of 0 or less gives an empty list.
std::vector<double> spacedCentres(int count, double base, double factor) {
    const double hz = base < 15.0 ? cpspch(base) : base;
    std::vector<double> centres(count > 0 ? count : 0);
    for (int k = 0; k < count; ++k) centres[k] = hz * std::pow(factor, k);
    return centres;
}

// Values of 15 or more are Hz. Lower values are pitch-class or linear octave, depending on `low`.
// A nonzero transposition shifts the result by octpch(transposition) octaves.
double tableCentre(double value, double transposition, LowValues low) {
    const bool shift = transposition != 0.0;
    const double by = shift ? octpch(transposition) : 0.0;
    if (value >= 15.0) return shift ? cpsoct(octcps(value) + by) : value;
    if (low == LowValues::kLinearOctave) return cpsoct(value + by);
    return shift ? cpsoct(octpch(value) + by) : cpspch(value);
}

// Returns true only when the centre was moved. For example, 32000 at a rate of 44100 becomes
// 22050.
bool limitCentre(double &centre, double rate) {
    if (centre <= rate * 0.5) return false;
    centre = rate * 0.5;
    return true;
}

// Capped below half the rate so that a wide band still blocks 0 Hz.
double limitWidth(double bandwidth, double rate) {
    const double widest = rate * 0.45;
    return bandwidth <= widest ? bandwidth : widest;
}

std::vector<double> limitBands(std::vector<double> &centres, double proportion, double rate,
                               const char *who) {
    std::vector<double> widths(centres.size());
    for (size_t i = 0; i < centres.size(); ++i) {
        if (limitCentre(centres[i], rate)) sonovar_warn(who, "A cf was above Nyquist. Correcting...");
        widths[i] = limitWidth(proportion * centres[i], rate);
    }
    return widths;
}

// For example, at 44100 Hz the warning reports 2 frames as 0.00004535 s.
int responseWindow(int frames, double rate, const char *who) {
    if (frames > 1) return frames;
    sonovar_warn(who, "Response time too short ... changing to %.8f.", 2.0 / rate);
    return 2;
}

}  // namespace vocoder
