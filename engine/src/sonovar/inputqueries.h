// Score functions about sound files by name and about parameter fields
// (argument-record shape). The current-input queries are members of
// Sonovar.
#pragma once

class Arg;

double filedur(const Arg args[], int nargs);
double filechans(const Arg args[], int nargs);
double filesr(const Arg args[], int nargs);
double filepeak(const Arg args[], int nargs);
double filerms(const Arg args[], int nargs);
double filedc(const Arg args[], int nargs);
double getPFval(const Arg args[], int nargs);
