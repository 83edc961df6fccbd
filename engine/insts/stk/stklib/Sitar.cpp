/*
 * Builds and tunes the sitar string. The constructor sizes the delay line from the lowest
 * frequency. setFrequency sets an exact target delay and a randomly detuned starting delay that
 * the header's tick glides from toward the target. noteOn and noteOff set the excitation gain and
 * the loop gain.
 */
#include "Sitar.h"

#include <cmath>

#include "Toolkit.h"

namespace {
// One sample more than the lowest pitch's period: 44100 Hz and 100 Hz give 442.
int stringLength(double lowestFrequency) {
    double n = Toolkit::sampleRate() / lowestFrequency + 1.0;
    // Held to what a line can be built with; a lowest frequency of 0 or
    // below (or not a number) gives the shortest line.
    if (!(n >= 2.0)) n = 2.0;
    // Caps the line at 2^24 samples for very low frequencies.
    if (n > 1 << 24) n = 1 << 24;
    return static_cast<int>(n);
}
}  // namespace

// The string starts at half its length, and the target matches, so there is no glide before the
// first retune.
Sitar::Sitar(double lowestFrequency)
    : delayLine_(0.5 * stringLength(lowestFrequency), stringLength(lowestFrequency)),
      length_(stringLength(lowestFrequency)),
      delay_(0.5 * length_),
      targetDelay_(0.5 * length_),
      lineDelay_(0.5 * length_) {
    loopFilter_.setZero(0.01);
    delayLine_.clear();
    loopFilter_.clear();
}

void Sitar::setFrequency(double frequency) {
    if (!std::isfinite(frequency)) {
        Toolkit::advise("Sitar", "setFrequency parameter is not a finite number!");
        return;
    }
    if (frequency <= 0.0) {
        Toolkit::advise("Sitar", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    }
    const double rate = Toolkit::sampleRate();
    targetDelay_ = rate / frequency;
    // The starting delay lies up to 5 % either side of the target, since the noise sample is in
    // [-1, 1).
    delay_ = rate / frequency * (1.0 + 0.05 * noise_.tick());
    lineDelay_ = -1.0;  // always hand a retune to the line
    passDelay();
    // Higher notes lose less per pass: 440 Hz gives 0.99522, and from 1000 Hz up the gain is
    // 0.9995.
    loopGain_ = std::fmin(0.9995, 0.995 + frequency * 0.0000005);
}

void Sitar::noteOn(double frequency, double amplitude) {
    setFrequency(frequency);
    amGain_ = 0.1 * amplitude;
}

void Sitar::noteOff(double amplitude) {
    // Amplitude 1 gives a loop gain of 0, which stops the string; amplitude 0 leaves a lossless
    // loop.
    loopGain_ = 1.0 - amplitude;
    if (loopGain_ < 0.0) {
        Toolkit::advise("Sitar", "Plucked, noteOff amplitude greater than 1.0!");
        loopGain_ = 0.0;
    } else if (loopGain_ > 1.0) {
        Toolkit::advise("Sitar", "Plucked: noteOff amplitude less than or zero!");
        loopGain_ = 0.99999;
    }
}
