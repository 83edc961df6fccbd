// Score functions of the engine core, in the shapes the registry calls.
#pragma once

#include "Arg.h"

int rt_ug_intro();
int ug_intro();
int profile();

// Audio parameters come only from the host: the score form does nothing.
double m_rtsetparams(float *p, int n, double *pp);
// Applies option strings: key = value texts or on/off words.
double m_set_option(float *p, int n, double *pp);
// Function libraries are never loaded in this engine.
double m_load(float *p, int n, double *pp);
// The host program's argument vector, which nothing fills.
double m_f_arg(float *p, int n, double *pp);
double m_i_arg(float *p, int n, double *pp);
double m_s_arg(float *p, int n, double *pp);
double m_n_arg(float *p, int n, double *pp);
