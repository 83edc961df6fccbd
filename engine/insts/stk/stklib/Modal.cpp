#include "Modal.h"

#include <cmath>
#include <cstdio>

#include "message.h"

Modal::Modal(int modes) : modeCount_(modes) {
  if (modes <= 0) {
    char text[128];
    std::snprintf(text, sizeof text, "Modal: Invalid number of modes (%d) argument to constructor!", modes);
    handleError(text, ToolkitError::FUNCTION_ARGUMENT);
  }
  modes_.reset(new BiQuad[modes]);
  // Filled by the first setRatioAndRadius of each mode; zero until then so
  // that an early strike tunes to 0 Hz instead of reading garbage.
  ratios_.reset(new double[modes]());
  radii_.reset(new double[modes]());
  const int n = modes > 0 ? modes : 0;
  bankStorage_.reset(new double[10 * static_cast<std::size_t>(n) + 1]());
  double *p = bankStorage_.get();
  bank_.b0 = p;
  bank_.b1 = p += n;
  bank_.b2 = p += n;
  bank_.a1 = p += n;
  bank_.a2 = p += n;
  bank_.gain = p += n;
  bank_.x1 = p += n;
  bank_.x2 = p += n;
  bank_.y1 = p += n;
  bank_.y2 = p += n;
  for (int i = 0; i < modes; ++i) {
    modes_[i].setEqualGainZeroes();
    modes_[i].clear();
    syncMode(i);
  }
  stick_.clear();
}

void Modal::syncMode(int index) {
  double b[3], a[3];
  modes_[index].getCoefficients(b, a);
  bank_.b0[index] = b[0];
  bank_.b1[index] = b[1];
  bank_.b2[index] = b[2];
  bank_.a1[index] = a[1];
  bank_.a2[index] = a[2];
  bank_.gain[index] = modes_[index].getGain();
}

double Modal::modeFrequency(int index) const {
  const double ratio = ratios_[index];
  return ratio < 0.0 ? -ratio : ratio * baseFrequency_;
}

void Modal::setFrequency(double frequency) {
  // A frequency that is not finite would never end the halving in
  // setRatioAndRadius and would leave NaN in the resonators for good.
  bool usable = std::isfinite(frequency);
  for (int i = 0; usable && i < modeCount_; ++i)
    usable = std::isfinite(ratios_[i] * frequency);
  if (!usable) {
    sonovar_advise("Modal", "setFrequency parameter is not a finite number!");
    return;
  }
  baseFrequency_ = frequency;
  for (int i = 0; i < modeCount_; ++i)
    setRatioAndRadius(i, ratios_[i], radii_[i]);
}

void Modal::setRatioAndRadius(int index, double ratio, double radius) {
  if (index < 0) {
    sonovar_advise("Modal", "setRatioAndRadius modeIndex parameter is less than zero!");
    return;
  }
  if (index >= modeCount_) {
    sonovar_advise("Modal", "setRatioAndRadius modeIndex parameter is greater than the number of operators!");
    return;
  }
  if (!std::isfinite(ratio) || !std::isfinite(radius) || !std::isfinite(ratio * baseFrequency_)) {
    sonovar_advise("Modal", "setRatioAndRadius parameter is not a finite number!");
    return;
  }

  // A mode above the Nyquist frequency is kept for later tunings at the
  // first octave down that fits; this tuning still uses the given ratio.
  const double nyquist = 0.5 * Toolkit::sampleRate();
  double stored = ratio;
  if (!(nyquist > ratio * baseFrequency_)) {
    while (stored * baseFrequency_ > nyquist)
      stored *= 0.5;
  }
  ratios_[index] = stored;
  radii_[index] = radius;

  const double frequency = ratio < 0.0 ? -ratio : ratio * baseFrequency_;
  modes_[index].setResonance(frequency, radius, false);
  syncMode(index);
}

void Modal::setModeGain(int index, double gain) {
  if (index < 0) {
    sonovar_advise("Modal", "setModeGain modeIndex parameter is less than zero!");
    return;
  }
  if (index >= modeCount_) {
    sonovar_advise("Modal", "setModeGain modeIndex parameter is greater than the number of operators!");
    return;
  }
  modes_[index].setGain(gain);
  syncMode(index);
}

void Modal::strike(double amplitude) {
  double a = amplitude;
  if (a < 0.0) {
    sonovar_advise("Modal", "strike amplitude is less than zero!");
    a = 0.0;
  } else if (a > 1.0) {
    sonovar_advise("Modal", "strike amplitude is greater than 1.0!");
    a = 1.0;
  } else if (std::isnan(a)) {
    // NaN in the stick filter would never leave it: strike silently instead.
    sonovar_advise("Modal", "strike amplitude is not a number!");
    a = 0.0;
  }
  stick_.setPole(1.0 - a);
  for (int i = 0; i < modeCount_; ++i) {
    modes_[i].setResonance(modeFrequency(i), radii_[i], false);
    syncMode(i);
  }
}

void Modal::noteOn(double frequency, double amplitude) {
  strike(amplitude);
  setFrequency(frequency);
}

void Modal::noteOff(double amplitude) {
  for (int i = 0; i < modeCount_; ++i) {
    modes_[i].setResonance(modeFrequency(i), radii_[i] * (1.0 - 0.03 * amplitude), false);
    syncMode(i);
  }
}
