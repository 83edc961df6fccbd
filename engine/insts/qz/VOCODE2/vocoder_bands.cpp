#include "vocoder_bands.h"

#include <cmath>

#include "ugens.h"

namespace vocoder {

std::vector<double> spacedCentres(int count, double base, double factor) {
    const double hz = base < 15.0 ? cpspch(base) : base;
    std::vector<double> centres(count > 0 ? count : 0);
    for (int k = 0; k < count; ++k) centres[k] = hz * std::pow(factor, k);
    return centres;
}

double tableCentre(double value, double transposition, LowValues low) {
    const bool shift = transposition != 0.0;
    const double by = shift ? octpch(transposition) : 0.0;
    if (value >= 15.0) return shift ? cpsoct(octcps(value) + by) : value;
    if (low == LowValues::kLinearOctave) return cpsoct(value + by);
    return shift ? cpsoct(octpch(value) + by) : cpspch(value);
}

bool limitCentre(double &centre, double rate) {
    if (centre <= rate * 0.5) return false;
    centre = rate * 0.5;
    return true;
}

double limitWidth(double bandwidth, double rate) {
    const double widest = rate * 0.45;
    return bandwidth <= widest ? bandwidth : widest;
}

}  // namespace vocoder
