// Pitch and level conversions.
#include "ugens.h"

#include <cmath>
#include <cstdint>

#include "genlib_report.h"

namespace {
// Frequency of oct 0.0: 440 / 2^8.75.
constexpr double kOctZeroHz = 1.0219748644554636;
constexpr double kLn2 = 0.6931471805599453;
// 100/12: scales a pitch-class fraction (0.00 .. 0.11) to an octave fraction.
constexpr double kPchToOct = 8.333333333333334;
constexpr double kOneTwelfth = 0.08333333333333333;

// Reads the cents of a note name: an optional sign and decimal digits filling
// the rest of the text. False when anything else is there or it is out of
// -100..100 (32-bit overflow is a subset of that).
bool readcents(const char *s, int *cents) {
    bool neg = false;
    if (*s == '+' || *s == '-') {
        neg = (*s == '-');
        ++s;
    }
    if (*s < '0' || *s > '9') return false;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > 1000)  // already out of range; stop before any overflow
            v = 1000;
    }
    if (*s != '\0') return false;
    if (neg) v = -v;
    if (v < -100 || v > 100) return false;
    *cents = static_cast<int>(v);
    return true;
}

bool parsenote(const char *name, double *oct) {
    constexpr int kUnset = -9999;
    int state = 0;
    int pc = kUnset;
    int octave = kUnset;
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ' ') continue;
        switch (state) {
        case 0:
            switch (c) {
            case 'A':
                pc = 9;
                break;
            case 'B':
                pc = 11;
                break;
            case 'C':
                pc = 0;
                break;
            case 'D':
                pc = 2;
                break;
            case 'E':
                pc = 4;
                break;
            case 'F':
                pc = 5;
                break;
            case 'G':
                pc = 7;
                break;
            default:
                return false;
            }
            state = 1;
            break;
        case 1:
            state = 2;
            if (c == 'x') {
                pc += 2;
                break;
            }
            if (c == 'b') {
                pc -= 1;
                break;
            }
            if (c == '#') {
                pc += 1;
                break;
            }
            --p;  // not an accidental: the next state looks at it
            break;
        case 2:
            state = 3;
            if (c == 'b') {
                pc -= 1;
                break;
            }
            --p;
            break;
        case 3:
            if (c < '0' || c > '9') return false;
            octave = (c - '0') + 4;
            state = 4;
            break;
        case 4: {
            int cents = 0;
            if (!readcents(p, &cents)) return false;
            double r = octave + pc / 12.0;
            if (cents != 0) r += cents / 1200.0;
            *oct = r;
            return true;
        }
        }
    }
    if (pc == kUnset || octave == kUnset) return false;
    *oct = octave + pc * kOneTwelfth;
    return true;
}
}  // namespace

extern "C" {

double cpsoct(double oct) { return std::exp2(oct) * kOctZeroHz; }

double octcps(double cps) { return std::log(cps / kOctZeroHz) / kLn2; }

// std::trunc rather than a cast to int: the same toward zero for every
// ordinary pitch, and defined for any number a score can pass.
double octpch(double pch) {
    const double i = std::trunc(pch);
    return i + (pch - i) * kPchToOct;
}

double cpspch(double pch) { return std::exp2(octpch(pch)) * kOctZeroHz; }

double pchoct(double oct) {
    const double i = std::trunc(oct);
    return i + (oct - i) * 0.12;
}

double pchcps(double cps) { return pchoct(octcps(cps)); }

double midipch(double pch) { return std::trunc((octpch(pch) - 3.0) * 12.0 + 0.5); }

double octmidi(unsigned char note) { return note / 12.0 + 3.0; }

double pchmidi(unsigned char note) { return pchoct(octmidi(note)); }

double octlet(const char *name) {
    double oct = 8.0;
    if (name == nullptr || !parsenote(name, &oct)) {
        genlib_warn("pitch conversion", "Invalid pitch representation \"%s\".", name ? name : "");
        return 8.0;
    }
    return oct;
}

double cpslet(const char *name) { return std::exp2(octlet(name)) * kOctZeroHz; }

double pchlet(const char *name) { return pchoct(octlet(name)); }

double ampdb(float db) { return std::pow(10.0, static_cast<double>(db) / 20.0); }

double dbamp(float amp) { return 20.0 * std::log10(static_cast<double>(std::fabs(amp))); }

float boost(float pan) {
    const double q = 1.0 - static_cast<double>(pan);
    const double sum = q * q + static_cast<double>(pan * pan);
    return static_cast<float>(1.0 / std::sqrt(sum));
}

}  // extern "C"
