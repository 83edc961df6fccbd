// The phase vocoder's transforms and frame tools, single precision:
// a real FFT with its own sign and scale, folding and overlap-add with
// power-of-two wrapping, the analysis/synthesis windows, and linear
// prediction for the spectral envelope.
#pragma once

// 2 pi as the vocoder uses it everywhere (single precision). A constant:
// notes are set up on the score thread while others transform on the
// render thread.
constexpr float TWOPI = 6.2831855f;

// In place on 2 x N2 floats. Forward: real samples in; out, bins 0..N2-1 as
// (real, imaginary) pairs with x[1] holding the real part of bin N2, where
// X[k] = (1/N) sum x[n] e^(+j 2 pi k n / N). Inverse undoes exactly that.
// N2 must be a power of two, at least 1.
void rfft(float *x, int N2, int forward);
// In place radix-2 complex FFT of N2 points (interleaved re, im), sign +
// forward; forward scales by 1 / (2 x N2), inverse by 2.
void cfft(float *x, int N2, int forward);

// out[0..N-1] = 0, then adds input[k] x window[k] at (t + k) mod N; N a
// power of two.
void fold(const float *input, const float *window, int Nw, float *out, int N, int t);
// Adds frame[(t + k) mod N] x window[k] into out[k] for k < Nw.
void overlapadd(const float *frame, int N, const float *window, float *out, int Nw, int t);

// Hamming, analysis and synthesis windows of Nw points for FFT size N and
// synthesis hop I.
void makewindows(float *plain, float *analysis, float *synthesis, int Nw, int N, int I);

// Autocorrelation linear prediction of order M over x[0..n-1]: coef[0] = 1,
// coef[1..M] the predictor; returns the residual energy.
float lpa(const float *x, int n, float *coef, int M);
// The same with the caller's scratch for the M + 2 autocorrelation lags.
float lpa(const float *x, int n, float *coef, int M, double *r);
// The all-pole envelope's magnitude at omega (radians per sample).
float lpamp(float omega, float energy, const float *coef, int M);
