/*
 * Sets up and tunes the saxophone whose per-sample loop lives in the header. The constructor sizes
 * both delay sections from the lowest frequency. setFrequency turns a pitch into a total bore
 * delay and splits it by the blowing position. The setters map 0-to-1 controls onto the reed
 * slope, the reed offset, the noise gain and that split.
 */
#include "Saxofony.h"

#include <cmath>

#include "Toolkit.h"
#include "windutil.h"

namespace {
// The blowing position a new model starts at.
constexpr double kStartPosition = 0.2;
}  // namespace

// Each section can reach the whole bore length but starts with half of it, split by the start
// position. A bore of 1000 samples starts the sections at 400 and 100.
Saxofony::Saxofony(double lowestFrequency)
    : first_((1.0 - kStartPosition) * (windutil::boreLength(lowestFrequency) / 2),
             windutil::boreLength(lowestFrequency)),
      second_(kStartPosition * (windutil::boreLength(lowestFrequency) / 2),
              windutil::boreLength(lowestFrequency)),
      length_(windutil::boreLength(lowestFrequency)),
      position_(kStartPosition) {
    // A positive slope with offset 0.7 replaces ReedTabl's defaults of 0.6 and -0.8.
    reed_.setOffset(0.7);
    reed_.setSlope(0.3);
}

void Saxofony::noteOn(double frequency, double amplitude) {
    setFrequency(frequency);
    maxPressure_ = 0.55 + 0.3 * amplitude;
    outputGain_ = amplitude + 0.001;
}

void Saxofony::setFrequency(double frequency) {
    if (!std::isfinite(frequency)) {
        Toolkit::advise("Saxofony", "setFrequency parameter is not a finite number!");
        return;
    }
    if (frequency <= 0.0) {
        Toolkit::advise("Saxofony", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    // At 44100 Hz, 441 Hz gives 97 samples; with position 0.2 the sections get 77.6 and 19.4.
    double delay = Toolkit::sampleRate() / frequency - 3.0;
    if (delay <= 0.0)
        delay = 0.3;
    else if (delay > length_)
        delay = length_;
    first_.setDelay((1.0 - position_) * delay);
    second_.setDelay(position_ * delay);
}

void Saxofony::setBlowPosition(double position) {
    if (position == position_ || std::isnan(position)) return;
    if (position < 0.0)
        position_ = 0.0;
    else if (position > 1.0)
        position_ = 1.0;
    else
        position_ = position;
    // Keeps the current total and only re-splits it, so the pitch stays as it was.
    const double total = first_.getDelay() + second_.getDelay();
    first_.setDelay((1.0 - position_) * total);
    second_.setDelay(position_ * total);
}

void Saxofony::setReedStiffness(double stiffness) {
    if (!std::isnan(stiffness)) reed_.setSlope(0.4 * stiffness + 0.1);
}

void Saxofony::setReedAperture(double aperture) {
    if (!std::isnan(aperture)) reed_.setOffset(0.6 * aperture + 0.4);
}

void Saxofony::setNoise(double amount) {
    if (!std::isnan(amount)) noiseGain_ = 0.4 * amount;
}

void Saxofony::controlChange(int number, double value) { windutil::checkControl("Saxofony", number, value); }
