/*
 * Builds and tunes the bowed string. The constructor sizes the neck and bridge lines for the
 * lowest frequency, sets the string loss pole and body resonance, and tunes to 220 Hz so the lines
 * hold a valid split before any note. setFrequency and setBowPosition both end in setLengths,
 * which divides the one base delay between the two lines by ratio_.
 */
#include "Bowed.h"

#include <cmath>

#include "Toolkit.h"
#include "windutil.h"

Bowed::Bowed(double lowestFrequency)
    : neck_(100.0, windutil::boreLength(lowestFrequency)),
      bridge_(29.0, windutil::boreLength(lowestFrequency) / 2) {
    bowTable_.setSlope(3.0);
    // Below about 1,380 Hz the formula's pole would leave the unit circle.
    double pole = 0.6 - 2205.0 / Toolkit::sampleRate();
    if (pole < -0.99) pole = -0.99;
    stringFilter_.setPole(pole);
    stringFilter_.setGain(0.95);
    bodyFilter_.setResonance(500.0, 0.85, true);
    bodyFilter_.setGain(0.2);
    setFrequency(220.0);
}

void Bowed::noteOn(double frequency, double amplitude) {
    maxVelocity_ = 0.03 + 0.2 * amplitude;
    setFrequency(frequency);
}

void Bowed::setFrequency(double frequency) {
    // Called on every frame by a vibrato: a NaN is dropped without a word.
    if (std::isnan(frequency)) return;
    if (frequency <= 0.0) {
        Toolkit::advise("Bowed", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    baseDelay_ = Toolkit::sampleRate() / frequency - 4.0;
    // Any result that is not positive becomes 0.3, such as the -4 that an infinite frequency
    // gives.
    if (!(baseDelay_ > 0.0)) baseDelay_ = 0.3;
    setLengths();
}

void Bowed::setLengths() {
    // At 44100 Hz and 220 Hz the base is 196.45 samples. The bridge line then gets 196.45 times
    // 0.127236, about 25.0, and the neck about 171.5.
    bridge_.setDelay(baseDelay_ * ratio_);
    neck_.setDelay(baseDelay_ * (1.0 - ratio_));
}

void Bowed::setBowPressure(double pressure) {
    if (!std::isnan(pressure)) bowTable_.setSlope(5.0 - 4.0 * pressure);
}

void Bowed::setBowPosition(double position) {
    if (std::isnan(position)) return;
    ratio_ = 0.027236 + 0.2 * position;
    setLengths();
}

void Bowed::controlChange(int number, double value) { windutil::checkControl("Bowed", number, value); }
