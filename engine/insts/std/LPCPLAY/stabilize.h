// Stabilising the all-pole filter of a linear-prediction frame.
#pragma once

// frame: 4 values, then n coefficients (value 4 + k weights the output n - k
// samples back). Returns 0 when poles outside the unit circle were reflected
// inside and the coefficients rebuilt, else 1 with the frame left as it is:
// the filter was stable, or its poles could not be found. Keeps no state, so
// any thread may call it.
int stabilize(float *frame, int n);
