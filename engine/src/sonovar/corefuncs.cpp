// Score functions of the engine's own set-up: audio parameters, options,
// the (inert) library loader and the host's argument vector.
#include <cstdlib>

#include "Sonovar.h"
#include "message.h"
#include "stringids.h"
#include "vocabulary.h"

namespace {
// The argument vector of the host program; the embedded engine has none.
int aargc = 0;
char **aargv = nullptr;

int argIndex(double v) {
    if (!(v >= 0) || v >= 2147483647.0) return -1;
    return static_cast<int>(v);
}
}  // namespace

double m_rtsetparams(float *, int, double *) { return 0; }

double m_set_option(float *, int n, double *pp) {
    if (n <= 0) return 0;
    const char *texts[kMaxLegacyArgs];
    for (int i = 0; i < n; ++i) {
        texts[i] = string_from_id(pp[i]);
        if (!texts[i]) return die("set_option", "Options must be given as strings.");
    }
    return Sonovar::set_option(n, texts);
}

double m_load(float *, int, double *) { return 1; }

double m_n_arg(float *, int, double *) { return aargc; }

double m_f_arg(float *, int n, double *pp) {
    const int i = n > 0 ? argIndex(pp[0]) : -1;
    return (i >= 0 && i < aargc) ? std::atof(aargv[i]) : 0;
}

double m_i_arg(float *, int n, double *pp) {
    const int i = n > 0 ? argIndex(pp[0]) : -1;
    return (i >= 0 && i < aargc) ? std::atoi(aargv[i]) : 0;
}

double m_s_arg(float *, int n, double *pp) {
    const int i = n > 0 ? argIndex(pp[0]) : -1;
    return (i >= 0 && i < aargc) ? string_to_id(aargv[i], "s_arg") : 0;
}
