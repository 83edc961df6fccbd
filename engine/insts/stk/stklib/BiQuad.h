// Second-order filter: the resonator of the modal models.
#pragma once

#include "Filter.h"

class BiQuad final : protected Filter {
public:
  // Passes its input through until its coefficients are set.
  BiQuad();
  ~BiQuad() override = default;

  using Filter::clear;
  using Filter::getGain;
  using Filter::lastOut;
  using Filter::setGain;
  using Filter::tick;

  // A pole pair at frequency (Hz, at the toolkit rate of this call) and
  // radius (0 to 1). With normalize the zeroes are set for a peak gain of
  // about 1; without it the zeroes are left as they are.
  void setResonance(double frequency, double radius, bool normalize = false);
  // Zeroes at 0 Hz and at the Nyquist frequency: b = {1, 0, -1}.
  void setEqualGainZeroes();

  double tick(double sample) override {
    inputs_[0] = gain_ * sample;
    const double y = b_[0] * inputs_[0] + b_[1] * inputs_[1] + b_[2] * inputs_[2] -
                     (a_[1] * outputs_[1] + a_[2] * outputs_[2]);
    outputs_[0] = y;
    inputs_[2] = inputs_[1];
    inputs_[1] = inputs_[0];
    outputs_[2] = outputs_[1];
    outputs_[1] = outputs_[0];
    return y;
  }
};
