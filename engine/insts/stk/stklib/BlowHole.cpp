/*
 * Builds the tone-hole clarinet's three bore sections and two side-branch filters, and maps notes
 * and settings onto them. The constructor sizes the middle section for the lowest frequency and
 * designs the tone hole and vent filters in closed form from the sample rate. setTonehole and
 * setVent later blend those values toward closed. setFrequency reads back the reed and end
 * sections' fixed delays so the whole bore adds up to the note.
 */
#include "BlowHole.h"

#include <cmath>

#include "Toolkit.h"
#include "windutil.h"

namespace {
// Speed of sound (m/s) and the tone hole's and vent's dimensions (m) the
// branch coefficients are designed with.
constexpr double kSoundSpeed = 347.23;
constexpr double kToneholeRadius = 0.0084;
constexpr double kVentLength = 0.105;
}  // namespace

BlowHole::BlowHole(double lowestFrequency)
    : reed_(5.0 * Toolkit::sampleRate() / 22050.0, 100),
      middle_(windutil::boreLength(lowestFrequency) / 2, windutil::boreLength(lowestFrequency)),
      end_(4.0 * Toolkit::sampleRate() / 22050.0, 100),
      length_(windutil::boreLength(lowestFrequency)) {
    const double rate = Toolkit::sampleRate();
    reedTable_.setOffset(0.7);
    reedTable_.setSlope(-0.3);

    // Three equal branches meet at the tone hole.
    scatter_ = -2.0 / 27.0;

    // At 44100 Hz, rate times radius is 370.44, so the coefficient is 23.21 / 717.67, about
    // 0.0323.
    thCoeff_ = (rate * kToneholeRadius - kSoundSpeed) / (rate * kToneholeRadius + kSoundSpeed);
    tonehole_.setA1(-thCoeff_);
    tonehole_.setB0(thCoeff_);
    tonehole_.setB1(-1.0);

    // At 44100 Hz, 2 rate vent length is 9261. The coefficient is -8913.77 / 9608.23, about
    // -0.928, and the open gain is -347.23 / 9608.23, about -0.0361.
    rhCoeff_ = (kSoundSpeed - 2.0 * rate * kVentLength) / (kSoundSpeed + 2.0 * rate * kVentLength);
    rhGain_ = -kSoundSpeed / (2.0 * rate * kVentLength + kSoundSpeed);
    vent_.setA1(rhCoeff_);
    vent_.setB0(1.0);
    vent_.setB1(1.0);
    vent_.setGain(0.0);  // closed
}

void BlowHole::noteOn(double frequency, double amplitude) {
    setFrequency(frequency);
    maxPressure_ = 0.55 + 0.3 * amplitude;
    outputGain_ = amplitude + 0.001;
}

void BlowHole::setFrequency(double frequency) {
    if (!std::isfinite(frequency)) {
        Toolkit::advise("BlowHole", "setFrequency parameter is not a finite number!");
        return;
    }
    if (frequency <= 0.0) {
        Toolkit::advise("BlowHole", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    // For example, at 44100 Hz and 220 Hz this is 100.227 - 3.5 - 18 = 78.73 samples.
    double delay = (Toolkit::sampleRate() / frequency) * 0.5 - 3.5 - (reed_.getDelay() + end_.getDelay());
    if (delay <= 0.0)
        delay = 0.3;
    else if (delay > length_)
        delay = length_;
    middle_.setDelay(delay);
}

void BlowHole::setTonehole(double setting) {
    if (std::isnan(setting)) return;
    double c;
    // Setting 0 gives 0.9995, the closed coefficient, and settings in between blend linearly
    // toward thCoeff_. At 44100 Hz, 0.5 gives 0.9995 + 0.5 (0.0323 - 0.9995), about 0.516.
    if (setting <= 0.0)
        c = 0.9995;
    else if (setting >= 1.0)
        c = thCoeff_;
    else
        c = 0.9995 + setting * (thCoeff_ - 0.9995);
    // Only A1 and B0 follow the setting; B1 keeps the constructor's -1.
    tonehole_.setA1(-c);
    tonehole_.setB0(c);
}

void BlowHole::setVent(double setting) {
    if (std::isnan(setting)) return;
    double gain;
    // The gain rises linearly from 0 (closed) to the full open gain rhGain_.
    if (setting <= 0.0)
        gain = 0.0;
    else if (setting >= 1.0)
        gain = rhGain_;
    else
        gain = setting * rhGain_;
    vent_.setGain(gain);
}

void BlowHole::setReedStiffness(double stiffness) {
    if (!std::isnan(stiffness)) reedTable_.setSlope(0.26 * stiffness - 0.44);
}

void BlowHole::setNoise(double amount) {
    if (!std::isnan(amount)) noiseGain_ = 0.4 * amount;
}

void BlowHole::controlChange(int number, double value) { windutil::checkControl("BlowHole", number, value); }
