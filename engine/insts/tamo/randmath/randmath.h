// Random and mapping score functions, in the legacy calling form: the
// call's numbers as floats and as doubles, with their count.
#pragma once

double m_sin(float *p, int n, double *pp);
double m_cos(float *p, int n, double *pp);
double m_lowrand(float *p, int n, double *pp);
double m_highrand(float *p, int n, double *pp);
double m_trirand(float *p, int n, double *pp);
double m_gaussrand(float *p, int n, double *pp);
double m_prob(float *p, int n, double *pp);
double m_constrain(float *p, int n, double *pp);
double m_map(float *p, int n, double *pp);
