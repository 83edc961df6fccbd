// The reference and the user scale are process-wide and unlocked: score
// lines set them in the order they are parsed, and every later call sees
// them.
#include "tuning.h"

#include <cmath>

#include "message.h"
#include "ugens.h"

namespace {

// Each table holds its steps' ratios from 1 upward, then the octave ratio at
// index = step count.
const double partchScale[] = {
    1.0,      81.0 / 80, 33.0 / 32, 21.0 / 20, 16.0 / 15, 12.0 / 11, 11.0 / 10,  10.0 / 9, 9.0 / 8,
    8.0 / 7,  7.0 / 6,   32.0 / 27, 6.0 / 5,   11.0 / 9,  5.0 / 4,   14.0 / 11,  9.0 / 7,  21.0 / 16,
    4.0 / 3,  27.0 / 20, 11.0 / 8,  7.0 / 5,   10.0 / 7,  16.0 / 11, 40.0 / 27,  3.0 / 2,  32.0 / 21,
    14.0 / 9, 11.0 / 7,  8.0 / 5,   18.0 / 11, 5.0 / 3,   27.0 / 16, 12.0 / 7,   7.0 / 4,  16.0 / 9,
    9.0 / 5,  20.0 / 11, 11.0 / 6,  15.0 / 8,  40.0 / 21, 64.0 / 33, 160.0 / 81, 2.0};
const double justScale[] = {1.0,     16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4,  4.0 / 3, 45.0 / 32,
                            3.0 / 2, 8.0 / 5,   5.0 / 3, 9.0 / 5, 15.0 / 8, 2.0};
const double pythagScale[] = {1.0, 9.0 / 8, 81.0 / 64, 4.0 / 3, 3.0 / 2, 27.0 / 16, 243.0 / 128, 2.0};
const double youngScale[] = {1.0,       567.0 / 512, 9.0 / 8, 147.0 / 128, 1323.0 / 1024,
                             21.0 / 16, 189.0 / 128, 3.0 / 2, 49.0 / 32,   441.0 / 256,
                             7.0 / 4,   63.0 / 32,   2.0};
// Quarter-comma meantone, to six decimals.
const double meanScale[] = {1.0,      1.069984, 1.118034, 1.196279, 1.25,     1.337481, 1.397542,
                            1.495349, 1.5625,   1.671851, 1.746928, 1.869186, 2.0};

template <std::size_t N>
constexpr int steps(const double (&)[N]) {
    return static_cast<int>(N) - 1;
}

constexpr int kMaxScale = 64;

double diap = 261.625565301;
double octaveOffset = 8.0;
double myScale[kMaxScale];
int myScaleLength = 0;

double pitchArg(int n, const double *pp) { return n > 0 ? pp[0] : 0.0; }

// A negative (or non-finite) pitch would give a degree before the table's
// start.
bool validPitch(const char *name, double x) {
    if (x >= 0.0 && std::isfinite(x)) return true;
    die(name, "Pitch %g must be a finite octave.degree of 0 or more.", x);
    return false;
}

// Hz of octave.degree pitch x in a table of n steps; hundredths beyond a
// degree interpolate the ratio towards the next step.
double parse(double x, const double *table, int n) {
    double octave = std::floor(x);
    const double d = std::fmod(x, 1.0) * 100.0;
    const double fraction = std::fmod(d, 1.0);
    const double base = table[n];
    const double reference = diap / std::pow(base, octaveOffset);
    // A pitch such as 8.9999999 is the next octave's first degree.
    if (std::fabs(d - 100.0) < 0.000001) return reference * std::pow(base, octave + 1.0);
    int degree = static_cast<int>(std::floor(d));
    while (degree >= n) {
        degree -= n;
        octave += 1.0;
    }
    return reference * std::pow(base, octave) *
           (table[degree] + fraction * (table[degree + 1] - table[degree]));
}

double tableLookup(const char *name, int n, const double *pp, const double *table, int tableSteps) {
    const double x = pitchArg(n, pp);
    if (!validPitch(name, x)) return -1;
    return parse(x, table, tableSteps);
}

}  // namespace

double m_diapason(float *, int n, double *pp) {
    double reference = pitchArg(n, pp);
    // Below 18 it can only be an octave.pitch-class.
    if (reference < 18.0) reference = cpspch(reference);
    diap = reference;
    octaveOffset = n >= 2 ? pp[1] : 8.0;
    return 0;
}

double m_partch(float *, int n, double *pp) {
    return tableLookup("partch", n, pp, partchScale, steps(partchScale));
}

double m_young(float *, int n, double *pp) {
    return tableLookup("young", n, pp, youngScale, steps(youngScale));
}

double m_just(float *, int n, double *pp) { return tableLookup("just", n, pp, justScale, steps(justScale)); }

double m_pythag(float *, int n, double *pp) {
    return tableLookup("pythag", n, pp, pythagScale, steps(pythagScale));
}

double m_meantone(float *, int n, double *pp) {
    return tableLookup("meantone", n, pp, meanScale, steps(meanScale));
}

double m_eqtemp(float *, int n, double *pp) {
    const double x = pitchArg(n, pp);
    double octave = std::floor(x);
    double d = std::fmod(x, 1.0) * 100.0;
    const double reference = diap / std::pow(2.0, octaveOffset);
    if (std::fabs(d - 100.0) < 0.000001) return reference * std::pow(2.0, octave + 1.0);
    while (d >= 12.0) {
        d -= 12.0;
        octave += 1.0;
    }
    return reference * std::pow(2.0, octave) * std::pow(2.0, d / 12.0);
}

double m_create_scale(float *, int n, double *pp) {
    // The last value is the octave ratio, so a scale needs at least one step
    // besides it.
    if (n < 2 || n > kMaxScale)
        return die("create_scale",
                   "A scale needs 2 to %d values (its steps, then the octave ratio); %d given.", kMaxScale,
                   n);
    for (int i = 0; i < n; ++i) myScale[i] = pp[i];
    myScaleLength = n - 1;
    return 0;
}

double m_myscale(float *, int n, double *pp) {
    if (myScaleLength < 1) return die("myscale", "No scale has been made: call create_scale first.");
    return tableLookup("myscale", n, pp, myScale, myScaleLength);
}
