// Sizes and helpers shared by the linear-prediction data sets and the two
// linear-prediction instruments.
#pragma once

// Most all-pole coefficients a frame may hold.
constexpr int MAXPOLES = 64;
// A frame's values before its coefficients: amplitude, level, error, pitch.
constexpr int kFrameHeadValues = 4;

// Fills n samples with noise of amplitude `amp` from the instruments' own
// generator, whose state runs on for the whole process (render thread only).
void l_brrand(float amp, float *out, int n);
// Multiplies n samples by `factor`.
void bmultf(float *array, float factor, int n);
// The warp coefficient that moves a frame analysed at pitch f1 to pitch f2 at
// sample rate `rate`; 0 when no root of the warp equation lies inside the
// unit circle.
float shift(float f1, float f2, float rate);
