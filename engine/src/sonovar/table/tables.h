// table/: score tables, their types, queries and modification, plots and data files.
//
// Score tables: `maketable` and its table types, the table queries, and the
// helpers other engine code uses to recognise and measure tables.
#pragma once

#include "Arg.h"

class PField;

// Type names by type code; empty slots hold null. The codes follow the
// numbered generators, so PFSCHED turns a stored code back into a name here.
constexpr int kTableTypeSlots = 27;
extern const char *const _table_name[kTableTypeSlots];

// Longest table `maketable` makes from its length argument.
constexpr int kMaxTableLength = 1000000;
// Longest table a sound file fills (`maketable("soundfile")`, generator 1):
// ten minutes of stereo at 48 kHz, counted in the values read.
constexpr int kMaxSoundTableLength = 57600000;
// Records of the data buffer; at most one fewer data values fit.
constexpr int kMaxTableArgs = 1024;
// Marks the slot of a dynamic record and each string argument stored in it.
constexpr double kDynamicTableMarker = 0.787878;

// Score functions (registered by name).
Handle maketable(const Arg args[], int nargs);
double tablelen(const Arg args[], int nargs);
double tablemin(const Arg args[], int nargs);
double tablemax(const Arg args[], int nargs);
double samptable(const Arg args[], int nargs);
Handle copytable(const Arg args[], int nargs);
double dumptable(const Arg args[], int nargs);
double plottable(const Arg args[], int nargs);

// Fills *table (of *length doubles, zeroed by the caller) by the table type
// in args[0] from the data arguments args[startarg ..]. Types that take their
// values from files may replace the array and its length. Returns 0, or -1
// after a fatal message.
int _dispatch_table(const Arg args[], int nargs, int startarg, double **table, int *length);
inline int dispatch_table(const Arg args[], int nargs, int startarg, double **table, int *length) {
    return _dispatch_table(args, nargs, startarg, table, length);
}

// A first value, then <count, value> pairs: straight segments. Counts past
// the table's end are dropped with a warning; the rest of the table gets the
// last value. Returns 0, or -1 after a fatal message.
int fill_linebrk_table(const double *values, int nvalues, double *table, int length);

// True when `field` is given, has a table array and at least one value.
bool is_table(const PField *field);
// The smallest and largest of `count` values; with none they stay at the
// largest finite double and its negative.
void get_table_bounds(const double *array, int count, double &min, double &max);
