// In-place single-precision FFTs of the spectral processors.
//
// Both transforms use the e^(+i w t) kernel and scale on the forward pass,
// so a forward transform gives the usual spectrum divided by the length in
// floats with its imaginary parts negated; an inverse transform undoes a
// forward one exactly (up to rounding). Counts must be powers of two.
#pragma once

// nc complex values as (real, imaginary) pairs in x[0 .. 2nc - 1]; forward
// when `forward` is nonzero. Forward multiplies by 1 / (2nc), inverse by 2.
void QZcfft(float *x, int nc, int forward);

// 2nc real samples. Forward: x[0] bin 0, x[1] the real value of bin nc (the
// Nyquist bin), x[2k], x[2k + 1] the real and imaginary parts of bin k for
// k = 1 .. nc - 1, all divided by 2nc. Inverse: the reverse. nc = 0 (a
// single sample) leaves x[0] as it is and touches nothing else.
void QZrfft(float *x, int nc, int forward);
