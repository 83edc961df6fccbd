/*
 * Builds and tunes the clarinet. The constructor sizes the bore for the lowest frequency and
 * shapes the reed table. Notes tune the bore and set pressure and output gain, and the reed and
 * noise setters map 0-to-1 controls onto the reed slope and noise gain.
 */
#include "Clarinet.h"

#include <cmath>

#include "Toolkit.h"
#include "windutil.h"

Clarinet::Clarinet(double lowestFrequency)
    : bore_(0.5 * windutil::boreLength(lowestFrequency), windutil::boreLength(lowestFrequency)),
      length_(windutil::boreLength(lowestFrequency)) {
    reed_.setOffset(0.7);
    // This is the starting reed slope until setReedStiffness replaces it; stiffness 0.5, for
    // example, gives 0.13 - 0.44 = -0.31.
    reed_.setSlope(-0.3);
}

void Clarinet::noteOn(double frequency, double amplitude) {
    setFrequency(frequency);
    maxPressure_ = 0.55 + 0.3 * amplitude;
    outputGain_ = amplitude + 0.001;
}

void Clarinet::setFrequency(double frequency) {
    if (!std::isfinite(frequency)) {
        Toolkit::advise("Clarinet", "setFrequency parameter is not a finite number!");
        return;
    }
    if (frequency <= 0.0) {
        Toolkit::advise("Clarinet", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    // At 44100 Hz and 220 Hz this is 100.227 - 1.5 = 98.73 samples. Notes too high fall to 0.3,
    // and notes too low are held to the bore's length.
    double delay = (Toolkit::sampleRate() / frequency) * 0.5 - 1.5;
    if (delay <= 0.0)
        delay = 0.3;
    else if (delay > length_)
        delay = length_;
    bore_.setDelay(delay);
}

void Clarinet::setReedStiffness(double stiffness) {
    if (!std::isnan(stiffness)) reed_.setSlope(0.26 * stiffness - 0.44);
}

void Clarinet::setNoise(double amount) {
    if (!std::isnan(amount)) noiseGain_ = 0.4 * amount;
}

void Clarinet::controlChange(int number, double value) { windutil::checkControl("Clarinet", number, value); }
