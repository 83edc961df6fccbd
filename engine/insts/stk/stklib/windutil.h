// What the waveguide wind models share: the bore's line length and the
// range check of their control changes.
#pragma once

namespace windutil {

// Samples the bore line holds for its lowest frequency (Hz):
// (int)(rate / lowest + 1). A lowest frequency that gives no usable length
// (0, negative, not finite, or beyond a million samples) gives the length
// for 50 Hz.
int boreLength(double lowestFrequency);

// The models' control change: value 0 to 128, checked with advice under the
// model's name; nothing is controlled.
void checkControl(const char *model, int number, double value);

}  // namespace windutil
