// The tempo map: score times given in beats, with the tempo changing
// linearly in time between tempo points.
#pragma once

// Seconds of a beat, and the beat at a time in seconds; identities while no
// map is set.
float time_beat(float beat);
float beat_time(float time);

// Score functions: tbase(unit) sets the time units per tempo unit (60 gives
// tempos in beats per minute); tempo(beat, tempo, ...) sets the map, and
// tempo() clears it.
double tbase(float *p, int n, double *pp);
double tempo(float *p, int n, double *pp);
