// The plain-function unit generators: pitch and level conversions, table
// readers and oscillators, envelopes and line segments, delays, combs and the
// small reverberator, resonators and all-pole filters, and random numbers.
//
// They keep no state of their own: every phase, record and delay array lives
// in memory the caller owns and passes in, so they may be called from any
// thread on the caller's own state. Samples, phases and records are floats and
// the arithmetic is single precision unless a function says double; tables
// are arrays of doubles. Nothing here allocates.
#pragma once

#include <cstdint>

extern "C" {

// ---- Pitch and level conversions -----------------------------------------
// oct: octave-point-decimal (8.0 middle C, 8.75 A 440).
// pch: octave-point-pitch-class (8.00 middle C, 8.09 A 440; 8.12 == 9.00).
// MIDI notes: 60 middle C; only the low 8 bits count.

double cpsoct(double oct);           // oct -> Hz
double octcps(double cps);           // Hz (> 0) -> oct
double octpch(double pch);           // pch -> oct
double cpspch(double pch);           // pch -> Hz
double pchoct(double oct);           // oct -> pch
double pchcps(double cps);           // Hz (> 0) -> pch
double midipch(double pch);          // pch -> MIDI note, a whole number
double octmidi(unsigned char note);  // MIDI note -> oct
double pchmidi(unsigned char note);  // MIDI note -> pch
// Note names such as "A4", "Bb3", "D#4 -25", "F x 5": letter A..G, up to two
// accidentals (x, b, #, then a second b), octave digit, optional cents
// -100..100. An invalid name warns (genlib_report.h) and gives middle C
// (oct 8.0).
double octlet(const char *name);
double cpslet(const char *name);
double pchlet(const char *name);
double ampdb(float db);   // decibels -> linear amplitude
double dbamp(float amp);  // linear amplitude -> decibels (0 gives -inf)
float boost(float pan);   // pan 0..1 -> constant-power boost, 1..sqrt(2)

// ---- Table readers, oscillators, envelopes, line segments ------------------

// Caller-owned phase in table points; kept in 0 <= phase < length whatever the
// sign or size of the increment. length > 0.
float oscil(float amp, float si, double *table, int length, float *phase);
float oscili(float amp, float si, double *table, int length, float *phase);

// Once-per-note readers: record[0] the note's last sample number, record[1]
// the table's last index. Reads before the note give the first point, after
// it the last.
void tableset(float rate, float duration, int size, float *record);
float sonovar_table(int nsample, double *table, float *record);
float tablei(int nsample, double *table, float *record);

// Transfer-function lookup: x in -1..1 spans the whole table; inputs beyond
// either end read that end's point.
float wshape(float x, double *table, int length);

// Band-limited pulse of `harmonics` harmonics from a 1,024-point sine table;
// the phase is in table points. Harmonics of 0 or fewer give silence.
float buzz(float amp, float si, float harmonics, double *sinetable, float *phase);
float *bbuzz(float amp, float si, float harmonics, double *sinetable, float *phase, float *out, int count);

// Rise/steady/decay envelope. rise and decay in seconds, or when negative a
// fraction of the duration; `length` is the points of the rise and decay
// tables (below 1: evp reads silence). record: 5 floats.
void evset(float rate, float duration, float rise, float decay, int length, float *record);
float evp(int nsample, double *risetable, double *decaytable, float *record);

// Straight-line segments through (time, value) pairs into `length` doubles.
// Returns 0, or -1 with a message on standard error.
int setline(float *pairs, short count, int length, double *array);

// ---- Delay, comb and reverb ------------------------------------------------

// state: 3 ints (write index, integer rate, length). `buffer` holds at least
// the length delset computes: (int)(rate x maxdelay + 0.5).
void delset(float rate, float *buffer, int *state, float maxdelay);
void delput(float sample, float *buffer, int *state);
// Delay in seconds; a delay outside 0..length samples, or not a number,
// reads 0.0.
float delget(float *buffer, float delay, int *state);

// Packed comb/all-pass unit: [0] total size (delay samples + 3), [1] gain,
// [2] position, [3..] samples. keep != 0 retunes without clearing. Whatever
// the rate, a unit keeps at least 1 delay sample and at most 268,435,421.
void combset(float rate, float looptime, float rvbtime, int keep, float *unit);
// Four combs and two all-passes back to back; 7,000 floats at 44,100 Hz.
void rvbset(float rate, float rvbtime, int keep, float *array);
// Floats the array of rvbset needs at `rate` (the six units with their
// headers, as rvbset sizes them), never fewer than the customary
// (int)(rate x 0.1583 + 20).
int rvbsize(float rate);
float reverb(float sample, float *array);

// ---- Resonators and all-pole filters ---------------------------------------

// record: 9 floats. cf and bw in Hz. keep == 0 clears the history.
void rszset(float rate, float cf, float bw, float keep, float *record);
void bresonz(float *in, float *record, float *out, int count);
// All-pole filter of `order` poles; history: 2 x order floats, *position in
// 0 .. order - 1. An order below 1 passes the input through unchanged.
float *ballpole(float *in, int *position, int order, float *history, float *coefs, float *out, int count);

// ---- Random numbers --------------------------------------------------------

void srrand(uint32_t seed);
float rrand(void);  // -1 .. 0.99993896484375, steps of 2^-14
void sbrrand(uint32_t seed);
// Spray record: 514 ints. Returns 0, or -1 (record untouched) for n below 1.
// Sizes above 512 are cut to 512.
int sprayinit(int *record, int n, int seed);
// A slot 0 .. n - 1, each once per cycle; 0 for a record never initialised.
int spray(int *record);
float crandom(float x);  // x in [0, 1) -> [0, 1)

}  // extern "C"
