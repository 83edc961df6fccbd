/*
 * Sets up and tunes the blown bottle. The constructor tunes the resonator to 500 Hz at radius
 * 0.999 with normalized zeroes and sets the DC blocker's zero. Each note then retunes the
 * resonator and sets the pressure and output gain that tick scales by.
 */
#include "BlowBotl.h"

#include <cmath>

#include "Toolkit.h"
#include "windutil.h"

BlowBotl::BlowBotl() {
    resonator_.setResonance(500.0, 0.999, true);
    dcBlock_.setBlockZero(0.99);
}

void BlowBotl::noteOn(double frequency, double amplitude) {
    setFrequency(frequency);
    // Amplitude 0 to 1 gives a maximum pressure of 1.1 to 1.3. The added 0.001 keeps the output
    // gain above zero even at amplitude 0.
    maxPressure_ = 1.1 + 0.2 * amplitude;
    outputGain_ = amplitude + 0.001;
}

void BlowBotl::setFrequency(double frequency) {
    // An infinite frequency would leave NaN in the resonator for good.
    if (!std::isfinite(frequency)) {
        Toolkit::advise("BlowBotl", "setFrequency parameter is not a finite number!");
        return;
    }
    if (frequency <= 0.0) {
        Toolkit::advise("BlowBotl", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    // This uses the constructor's radius, and normalizing keeps the peak gain near 1 whatever the
    // frequency.
    resonator_.setResonance(frequency, 0.999, true);
}

void BlowBotl::setNoise(double amount) {
    if (!std::isnan(amount)) noiseGain_ = 30.0 * amount;
}

void BlowBotl::controlChange(int number, double value) { windutil::checkControl("BlowBotl", number, value); }
