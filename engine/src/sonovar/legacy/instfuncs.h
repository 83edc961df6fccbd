// The score functions that the instrument sets define, in the legacy calling
// form. Declared in the core so that the core registers them without using
// the instrument sets' parts, which use the core; an instrument's own header
// includes this one rather than declaring them again.
#pragma once

// Phase vocoder, rooms and the elliptical filter: their settings.
double set_filter(float *, int, double *);
double roomset(float *, int, double *);
double timeset(float *, int, double *);
double ellset(float *, int, double *);
// Random numbers, arithmetic and tunings.
double m_sin(float *, int, double *);
double m_cos(float *, int, double *);
double m_lowrand(float *, int, double *);
double m_highrand(float *, int, double *);
double m_trirand(float *, int, double *);
double m_gaussrand(float *, int, double *);
double m_prob(float *, int, double *);
double m_constrain(float *, int, double *);
double m_map(float *, int, double *);
double m_diapason(float *, int, double *);
double m_partch(float *, int, double *);
double m_young(float *, int, double *);
double m_just(float *, int, double *);
double m_pythag(float *, int, double *);
double m_meantone(float *, int, double *);
double m_eqtemp(float *, int, double *);
double m_create_scale(float *, int, double *);
double m_myscale(float *, int, double *);
// Linear prediction: data sets and settings.
double dataset(float *p, int n, double *pp);
double lpcstuff(float *p, int n, double *pp);
double set_thresh(float *p, int n, double *pp);
double set_hnfactor(float *p, int n, double *pp);
double freset(float *p, int n, double *pp);
double setdev(float *p, int n, double *pp);
double setdevfactor(float *p, int n, double *pp);
double use_autocorrect(float *p, int n, double *pp);
// Room simulation: room, microphones, matrix and source paths.
double m_oldmatrix(float *p, int n, double *pp);
double m_matrix(float *p, int n, double *pp);
double m_space(float *p, int n, double *pp);
double m_mikes(float *p, int n, double *pp);
double m_mikes_off(float *p, int n, double *pp);
double m_param(float *p, int n, double *pp);
double m_cparam(float *p, int n, double *pp);
double m_path(float *p, int n, double *pp);
double m_cpath(float *p, int n, double *pp);
double m_threshold(float *p, int n, double *pp);
