// Tuning and scale score functions, in the legacy calling form: a pitch as
// octave.degree in, Hz out, relative to a reference the score may move.
#pragma once

double m_diapason(float *p, int n, double *pp);
double m_partch(float *p, int n, double *pp);
double m_young(float *p, int n, double *pp);
double m_just(float *p, int n, double *pp);
double m_pythag(float *p, int n, double *pp);
double m_meantone(float *p, int n, double *pp);
double m_eqtemp(float *p, int n, double *pp);
double m_create_scale(float *p, int n, double *pp);
double m_myscale(float *p, int n, double *pp);
