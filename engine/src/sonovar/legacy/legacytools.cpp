// Legacy tools over the numbered function tables: sums, products, resized
// copies, offsets, scaling, inversion, reversal, rotation, quantisation, a
// dump and a plot.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Option.h"
#include "PField.h"
#include "fileopen.h"
#include "ftable.h"
#include "gen/gen.h"
#include "legacyfuncs.h"
#include "message.h"
#include "plot.h"
#include "stringids.h"
#include "ugens.h"

namespace {

// Sums and products refuse slot 0; every other tool takes it, as makegen
// fills it.
bool slotInRange(int slot) { return slot >= 1 && slot < kMaxGenSlots; }
bool anySlot(int slot) { return slot >= 0 && slot < kMaxGenSlots; }

// A slot argument as an int, or false once refused. As an int NaN would be
// slot 0, so a tool given a slot that is not a number would read or replace
// slot 0: it is refused as makegen refuses it. Other numbers past the slots
// become ints that each tool's own range check refuses.
bool slotArg(const char *name, float v, int *slot) {
    if (std::isnan(v)) {
        refuse_gen_slot(name);
        return false;
    }
    *slot = gen_int(v);
    return true;
}

// The table of a slot the tools may read, or null.
double *sourceTable(int slot) { return anySlot(slot) ? floc(slot) : nullptr; }
int sourceLength(int slot) { return anySlot(slot) && floc(slot) ? fsize(slot) : 0; }

// Maps `slot` to `array`, or releases it and reports a full store.
double installOrDie(const char *name, int slot, int length, double *array) {
    if (!install_gen(slot, length, array)) {
        delete[] array;
        return die(name, "No more function tables available.");
    }
    return length;
}

typedef void (*Transform)(const double *old, double *out, int length, double arg);

// Builds a changed copy of the slot's table and maps the slot to it; the old
// table lives on while a note reads it.
double transformGen(const char *name, float *p, int n, Transform fn) {
    int slot = 0;
    if (n > 0 && !slotArg(name, p[0], &slot)) return -1;
    const double *old = sourceTable(slot);
    if (!old) return die(name, "No function table defined for slot %d.", slot);
    if (!gen_store_has_room()) return die(name, "No more function tables available.");
    const int length = sourceLength(slot);
    double *array = new (std::nothrow) double[length];
    if (!array) return die(name, "No memory for new function table.");
    fn(old, array, length, n > 1 ? p[1] : 0.0);
    return installOrDie(name, slot, length, array);
}

void normalizeArray(double *a, int length) {
    double peak = 0;
    for (int i = 0; i < length; ++i)
        if (std::fabs(a[i]) > peak) peak = std::fabs(a[i]);
    if (peak != 0)
        for (int i = 0; i < length; ++i) a[i] /= peak;
}

int fdumpLine(FILE *f, int index, double value) { return std::fprintf(f, "%d %.6f\n", index, value); }

struct GenPlot {
    const double *table;
    int length;
};

int writeGen(FILE *f, const void *context) {
    const GenPlot *g = static_cast<const GenPlot *>(context);
    int chars = 0;
    for (int i = 0; i < g->length; ++i) chars += fdumpLine(f, i, g->table[i]);
    return chars;
}

int gFplotNumber = 0;

// 23 lines of 79 columns, from 1 down to -1, written to standard output.
void textPlot(double *table, int length) {
    float samples[80];
    float phase = 0;
    const float increment = static_cast<float>(length) / 79.0f;
    for (int i = 0; i < 80; ++i) samples[i] = oscil(1.0f, increment, table, length, &phase);
    const float step = 0.09090909f;
    float lo = 1.0f;
    for (int r = 0; r < 23; ++r, lo -= step) {
        const float hi = lo + step;
        char line[80];
        int end = 0;
        if (lo <= 0 && 0 < hi) {
            std::memset(line, '-', 79);
            end = 79;
        } else {
            for (int m = 0; m < 79; ++m) {
                const float v = samples[m], w = samples[m + 1];
                char mark = ' ';
                if (lo <= v && v < hi)
                    mark = w >= hi ? '/' : (w < lo ? '\\' : '-');
                else if ((v < lo && w > hi) || (v > hi && w < lo))
                    mark = '|';
                line[m] = mark;
                if (mark != ' ') end = m + 1;
            }
        }
        line[end] = '\0';
        std::printf("%s\n", line);
    }
    std::fflush(stdout);
}

}  // namespace

double *resample_gen(const double *array, int len, int newlen, int interp) {
    if (len < 1 || newlen < 1) return nullptr;
    double *out = new (std::nothrow) double[newlen];
    if (!out) return nullptr;
    if (newlen == len) {
        copyTableValues(array, len, out);
        return out;
    }
    const double step = static_cast<double>(len) / newlen;
    double p = 0;
    for (int i = 0; i < newlen; ++i, p += step) {
        int j = static_cast<int>(p);
        if (j > len - 1) j = len - 1;
        const double a = loadTableValue(array, j);
        if (interp == NO_INTERP) {
            out[i] = a;
        } else {
            const double f = p - j;
            const int j1 = j + 1 < len ? j + 1 : len - 1;
            out[i] = f == 0 ? a : a + f * (loadTableValue(array, j1) - a);
        }
    }
    return out;
}

double combine_gens(int newslot, int slotA, int slotB, int normalize, int mode, const char *name) {
    if (newslot == 0 || slotA == 0 || slotB == 0) return die(name, "Gen number pfields cannot be zero.");
    if (!slotInRange(slotA)) return die(name, "Gen number %d out of range.", slotA);
    if (!slotInRange(slotB)) return die(name, "Gen number %d out of range.", slotB);
    if (!slotInRange(newslot)) return die(name, "No more simultaneous function tables available.");
    const double *a = floc(slotA);
    if (!a) return die(name, "Gen number %d doesn't exist.", slotA);
    const double *b = floc(slotB);
    if (!b) return die(name, "Gen number %d doesn't exist.", slotB);
    const int lenA = fsize(slotA), lenB = fsize(slotB);
    // The shorter table is stretched over the longer one; a sound file's
    // table longer than the limit of every other table is first resampled
    // to that limit, as its copy would be.
    const int length = gen_length(name, lenA > lenB ? lenA : lenB);

    double *stretchedA = nullptr, *stretchedB = nullptr;
    if (lenA != length) {
        stretchedA = resample_gen(a, lenA, length, LINEAR_INTERP);
        if (!stretchedA) return die(name, "Not enough memory for temporary function table.");
        a = stretchedA;
    }
    if (lenB != length) {
        stretchedB = resample_gen(b, lenB, length, LINEAR_INTERP);
        if (!stretchedB) {
            delete[] stretchedA;
            return die(name, "Not enough memory for temporary function table.");
        }
        b = stretchedB;
    }
    double *array = new (std::nothrow) double[length];
    if (!array) {
        delete[] stretchedA;
        delete[] stretchedB;
        return die(name, "Not enough memory for new function table.");
    }
    for (int i = 0; i < length; ++i) array[i] = mode == MULT_GENS ? a[i] * b[i] : a[i] + b[i];
    delete[] stretchedA;
    delete[] stretchedB;
    if (normalize) normalizeArray(array, length);
    return installOrDie(name, newslot, length, array);
}

namespace {

// addgens and multgens as the score calls them: the new slot, slots A and B,
// and the normalising flag.
double combineCall(float *p, int n, int mode, const char *name) {
    int slots[3];
    for (int i = 0; i < 3; ++i)
        if (!slotArg(name, p[i], &slots[i])) return -1;
    return combine_gens(slots[0], slots[1], slots[2], n > 3 ? gen_int(p[3]) : 0, mode, name);
}

}  // namespace

double m_addgens(float *p, int n, double *) {
    if (n < 3) return die("addgens", "Usage: addgens(new slot, slot A, slot B [, normalize])");
    return combineCall(p, n, ADD_GENS, "addgens");
}

double m_multgens(float *p, int n, double *) {
    if (n < 3) return die("multgens", "Usage: multgens(new slot, slot A, slot B [, normalize])");
    return combineCall(p, n, MULT_GENS, "multgens");
}

double m_copygen(float *p, int n, double *) {
    if (n < 2) return die("copygen", "Usage: copygen(new slot, source slot [, new length [, interp]])");
    int newslot, source;
    if (!slotArg("copygen", p[0], &newslot) || !slotArg("copygen", p[1], &source)) return -1;
    const double *old = sourceTable(source);
    if (!old) return die("copygen", "No function table defined for slot %d.", source);
    if (!anySlot(newslot)) return die("copygen", "Gen number %d out of range.", newslot);
    const int oldLength = sourceLength(source);
    const int asked = n > 2 ? gen_int(p[2]) : oldLength;
    if (asked < 1) return die("copygen", "The new length must be at least 1.");
    const int length = gen_length("copygen", asked);
    const int interp = n > 3 ? gen_int(p[3]) : LINEAR_INTERP;
    if (interp != NO_INTERP && interp != LINEAR_INTERP)
        return die("copygen", "Interpolation must be 0 (none) or 1 (linear).");
    if (!gen_store_has_room()) return die("copygen", "No more function tables available.");
    double *array = resample_gen(old, oldLength, length, interp);
    if (!array) return die("copygen", "No memory to copy the gen in slot %d.", source);
    return installOrDie("copygen", newslot, length, array);
}

double m_offsetgen(float *p, int n, double *) {
    return transformGen("offsetgen", p, n, [](const double *o, double *a, int len, double x) {
        for (int i = 0; i < len; ++i) a[i] = o[i] + x;
    });
}

double m_scalegen(float *p, int n, double *) {
    return transformGen("scalegen", p, n, [](const double *o, double *a, int len, double x) {
        for (int i = 0; i < len; ++i) a[i] = o[i] * x;
    });
}

double m_invertgen(float *p, int n, double *) {
    return transformGen("invertgen", p, n, [](const double *o, double *a, int len, double) {
        double lo = o[0], hi = o[0];
        for (int i = 1; i < len; ++i) {
            if (o[i] < lo) lo = o[i];
            if (o[i] > hi) hi = o[i];
        }
        const double centre = lo + (hi - lo) / 2;
        for (int i = 0; i < len; ++i) a[i] = centre - (o[i] - centre);
    });
}

double m_reversegen(float *p, int n, double *) {
    return transformGen("reversegen", p, n, [](const double *o, double *a, int len, double) {
        for (int i = 0; i < len; ++i) a[i] = o[len - 1 - i];
    });
}

double m_shiftgen(float *p, int n, double *) {
    int slot = 0;
    if (n > 0 && !slotArg("shiftgen", p[0], &slot)) return -1;
    if (!sourceTable(slot)) return die("shiftgen", "No function table defined for slot %d.", slot);
    const int length = sourceLength(slot);
    const int shift = n > 1 ? gen_int(p[1]) : 0;
    const long long magnitude = shift < 0 ? -static_cast<long long>(shift) : shift;
    if (magnitude == 0 || magnitude == length) {
        sonovar_advise("shiftgen", "Your shift of %d has no effect on the table!", shift);
        return length;
    }
    if (magnitude > length) return die("shiftgen", "You can't shift by more than the table size.");
    return transformGen("shiftgen", p, n, [](const double *o, double *a, int len, double x) {
        const int s = static_cast<int>(x);
        const int right = s > 0 ? s : len + s;  // a left rotation by m is a right one by len - m
        for (int i = 0; i < len; ++i) a[(i + right) % len] = o[i];
    });
}

double m_quantizegen(float *p, int n, double *) {
    int slot = 0;
    if (n > 0 && !slotArg("quantizegen", p[0], &slot)) return -1;
    if (!sourceTable(slot)) return die("quantizegen", "No function table defined for slot %d.", slot);
    if (!(n > 1 && p[1] > 0)) return die("quantizegen", "Quantum must be greater than zero.");
    return transformGen("quantizegen", p, n, [](const double *o, double *a, int len, double q) {
        for (int i = 0; i < len; ++i) a[i] = q * std::round(o[i] / q);
    });
}

double m_fdump(float *p, int n, double *pp) {
    int slot = 0;
    if (n > 0 && !slotArg("fdump", p[0], &slot)) return -1;
    const char *name = nullptr;
    if (n > 1) {
        name = string_from_id(pp[1]);
        if (!name) return die("fdump", "The second argument must be a file name.");
    }
    // The slot first, so that a refused dump leaves the named file alone.
    const double *table = anySlot(slot) ? floc(slot) : nullptr;
    if (!table) return die(nullptr, "You must make a gen before dumping it!");
    const int length = fsize(slot);
    if (name) {
        FileRefusal refusal;
        FILE *out = fopen_file_for_writing(name, Option::clobber(), "w+", &refusal, 0644);
        if (!out) {
            // As perror would print it, with the rule's own reasons too.
            std::fprintf(stderr, "fdump: %s\n", file_refusal_text(refusal, errno));
            return -1;
        }
        std::fprintf(out, "Dumping function table %d...\n", slot);
        for (int i = 0; i < length; ++i) fdumpLine(out, i, table[i]);
        std::fclose(out);
        return 0;
    }
    // Room for the longest line: an index, and a value of up to 309 digits
    // before the point, as the file gets it.
    char line[32 + DBL_MAX_10_EXP + 16];
    std::snprintf(line, sizeof line, "Dumping function table %d...\n", slot);
    MMPrint::append(0, line);
    for (int i = 0; i < length; ++i) {
        std::snprintf(line, sizeof line, "%d %.6f\n", i, table[i]);
        // A dump that no longer fits in the message buffer is cut short.
        if (!MMPrint::append(0, line)) break;
    }
    return 0;
}

double m_fplot(float *p, int n, double *pp) {
    int slot = 0;
    if (n > 0 && !slotArg("fplot", p[0], &slot)) return -1;
    double *table = slot >= 0 && slot < kMaxGenSlots ? floc(slot) : nullptr;
    if (!table) return die("fplot", "You must make a gen before plotting it!");
    const int length = fsize(slot);
    if (n < 2) {
        textPlot(table, length);
        return 0;
    }
    const char *style = n > 2 ? string_from_id(pp[2]) : "";
    if (!style) return die("fplot", "The plot commands must be a string.");
    char title[32];
    std::snprintf(title, sizeof title, "Function %d", slot);
    const GenPlot plot{table, length};
    return start_plot("fplot", &gFplotNumber, title, style, gen_int(p[1]), writeGen, &plot);
}
