/*
 * The distortion: a cubic soft clip, flat at ±2/3 beyond ±1.
 */
#include "Ofilter.h"
#include "strum.h"

float dist(float x) { return Odistort::SoftClip(x, 1.0f); }
