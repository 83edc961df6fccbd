// The waveform, random and file-fed table types of maketable, and the
// waveform fill the oscillating fields share with them.
#pragma once

#include "Arg.h"

// Length of the table a waveform word makes for makeLFO.
constexpr int kLFOTableLength = 1000;

// A data value of a table type: lists are already expanded into numbers.
struct TableValue {
    Arg::Type type = Arg::None;
    double number = 0;
    const char *string = nullptr;
};

// Clears `table` and adds harmonics 1 .. count with amplitudes values[0 ..].
void fill_wave_table(const double *values, int count, double *table, int length);
// Fills `table` from a waveform word ("sine", "saw", "sawX", "sawdown",
// "sawup", "square", "squareX", "tri", "triX", "buzz", "buzzX"). Returns 0,
// or -1 after a fatal message under `category`.
int wavetable_from_string(const char *word, double *table, int length, const char *category);

// The table types. Each fills `table` of `length` slots (zeroed by the
// caller) from the data values a[0 .. n-1] and returns 0, or -1 after a
// fatal message. The types that may take their length from their data
// replace *table and *length (the old array is freed).
int wave_table(const TableValue *a, int n, double *table, int length);
int wave3_table(const TableValue *a, int n, double *table, int length);
int cheby_table(const TableValue *a, int n, double *table, int length);
int window_table(const TableValue *a, int n, double *table, int length);
int random_table(const TableValue *a, int n, double *table, int length);
int literal_table(const TableValue *a, int n, double **table, int *length);
int textfile_table(const TableValue *a, int n, double *table, int length);
int datafile_table(const TableValue *a, int n, double **table, int *length);
// Samples of a sound file; the table's length comes from the file. Frees the
// caller's array at once and hands over a new one only on success.
int soundfile_table(const TableValue *a, int n, double **table, int *length);
