// The small legacy score functions: pitch and level conversions, random
// numbers, arithmetic, numbered number arrays, printing, the control rate,
// and shortcuts that fill function table 1 from breakpoints. Strings arrive
// as string ids (stringids.h).
#pragma once

#include "Arg.h"

// Table length used by setline and setexp (1000 at start).
extern int line_array_size;

#define LEGACY_FUNCTION(name) double m_##name(float *p, int n, double *pp)

LEGACY_FUNCTION(cpspch);
LEGACY_FUNCTION(pchcps);
LEGACY_FUNCTION(pchoct);
LEGACY_FUNCTION(octpch);
LEGACY_FUNCTION(octlet);
LEGACY_FUNCTION(cpslet);
LEGACY_FUNCTION(pchlet);
LEGACY_FUNCTION(pchadd);
LEGACY_FUNCTION(translen);
LEGACY_FUNCTION(dbamp);
LEGACY_FUNCTION(octcps);
LEGACY_FUNCTION(cpsoct);
LEGACY_FUNCTION(random);
LEGACY_FUNCTION(rand);
LEGACY_FUNCTION(srand);
LEGACY_FUNCTION(tb);
LEGACY_FUNCTION(bt);
LEGACY_FUNCTION(trunc);
LEGACY_FUNCTION(ampdb);
LEGACY_FUNCTION(boost);
LEGACY_FUNCTION(load_array);
LEGACY_FUNCTION(get_array);
LEGACY_FUNCTION(get_sum);
LEGACY_FUNCTION(mod);
LEGACY_FUNCTION(put_array);
LEGACY_FUNCTION(get_size);
LEGACY_FUNCTION(max);
LEGACY_FUNCTION(min);
LEGACY_FUNCTION(exit);
LEGACY_FUNCTION(getpch);
LEGACY_FUNCTION(getamp);
LEGACY_FUNCTION(stringify);
LEGACY_FUNCTION(log);
LEGACY_FUNCTION(ln);
LEGACY_FUNCTION(pow);
LEGACY_FUNCTION(round);
LEGACY_FUNCTION(print);
LEGACY_FUNCTION(wrap);
LEGACY_FUNCTION(abs);
LEGACY_FUNCTION(print_on);
LEGACY_FUNCTION(print_off);
LEGACY_FUNCTION(str_num);
LEGACY_FUNCTION(get_spray);
LEGACY_FUNCTION(spray_init);
LEGACY_FUNCTION(pchmidi);
LEGACY_FUNCTION(cpsmidi);
LEGACY_FUNCTION(octmidi);
LEGACY_FUNCTION(midipch);
LEGACY_FUNCTION(setline_size);
LEGACY_FUNCTION(setline);
// Registered as both "reset" and "control_rate".
LEGACY_FUNCTION(control_rate);
LEGACY_FUNCTION(irand);
LEGACY_FUNCTION(trand);
LEGACY_FUNCTION(setexp);

#undef LEGACY_FUNCTION

// Argument-record forms.
double m_pickrand(const Arg args[], int nargs);
double m_pickwrand(const Arg args[], int nargs);
double m_get_time(const Arg args[], int nargs);

// Legacy table tools.
double m_addgens(float *p, int n, double *pp);
double m_multgens(float *p, int n, double *pp);
double m_copygen(float *p, int n, double *pp);
double m_offsetgen(float *p, int n, double *pp);
double m_scalegen(float *p, int n, double *pp);
double m_invertgen(float *p, int n, double *pp);
double m_reversegen(float *p, int n, double *pp);
double m_shiftgen(float *p, int n, double *pp);
double m_quantizegen(float *p, int n, double *pp);
double m_fdump(float *p, int n, double *pp);
double m_fplot(float *p, int n, double *pp);

// Table store helpers also used by instruments.
enum { NO_INTERP = 0, LINEAR_INTERP = 1 };
enum { ADD_GENS = 0, MULT_GENS = 1 };
// A new array of `newlen` values resampled from `array`, owned by the
// caller; null when it cannot be made. Each value of `array` is read whole:
// it may be a table that a sounding note draws into.
double *resample_gen(const double *array, int len, int newlen, int interp);
double combine_gens(int newslot, int slotA, int slotB, int normalize, int mode, const char *name);
