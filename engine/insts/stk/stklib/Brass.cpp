/*
 * Builds and tunes the lip-valve brass model. The constructor sizes the bore for the lowest
 * frequency, sets the lip filter's gain, zeroes the bore and both filters, and tunes to 220 Hz.
 * Notes tune the bore, setLip tunes the lip filter, and noteOn or startBlowing set the pressure
 * that tick scales the breath by.
 */
#include "Brass.h"

#include <cmath>

#include "Toolkit.h"
#include "windutil.h"

Brass::Brass(double lowestFrequency)
    : bore_(0.5 * windutil::boreLength(lowestFrequency), windutil::boreLength(lowestFrequency)),
      length_(windutil::boreLength(lowestFrequency)) {
    lipFilter_.setGain(0.03);
    dcBlock_.setBlockZero(0.99);
    bore_.clear();
    lipFilter_.clear();
    dcBlock_.clear();
    maxPressure_ = 0.0;
    setFrequency(220.0);
}

void Brass::noteOn(double frequency, double amplitude) {
    setFrequency(frequency);
    maxPressure_ = amplitude;
}

void Brass::setFrequency(double frequency) {
    if (!std::isfinite(frequency)) {
        Toolkit::advise("Brass", "setFrequency parameter is not a finite number!");
        return;
    }
    if (frequency <= 0.0) {
        Toolkit::advise("Brass", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    // This is twice the period plus 3 samples: at 44100 Hz and 220 Hz, 400.9 + 3 = 403.9. It is
    // not held to length_ here, so a delay past the line's end is limited by DelayA with advice.
    bore_.setDelay(Toolkit::sampleRate() / frequency * 2.0 + 3.0);
}

void Brass::setLip(double frequency) {
    // An infinite frequency would leave NaN in the lip filter for good.
    if (!std::isfinite(frequency)) {
        Toolkit::advise("Brass", "setLip parameter is not a finite number!");
        return;
    }
    if (frequency <= 0.0) {
        Toolkit::advise("Brass", "setLip parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    // Radius 0.997 without normalizing, so the lip filter's zeroes stay as they are.
    lipFilter_.setResonance(frequency, 0.997, false);
}

void Brass::startBlowing(double amplitude, double rate) {
    (void) rate;
    maxPressure_ = amplitude;
}

void Brass::controlChange(int number, double value) { windutil::checkControl("Brass", number, value); }
