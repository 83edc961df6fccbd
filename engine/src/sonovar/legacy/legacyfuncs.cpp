// The small legacy score functions.
#include "legacyfuncs.h"
#include "numeric.h"

#include <sys/time.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Instrument.h"
#include "Option.h"
#include "Sonovar.h"
#include "diskunits.h"
#include "fileopen.h"
#include "gen/gen.h"
#include "message.h"
#include "stringids.h"
#include "tempo.h"
#include "ugens.h"

// Read at each setline and setexp call, so a size set by setline_size applies only to tables made
// after it; setline_size refuses anything below 2 and stores its argument as an int.
int line_array_size = 1000;

namespace {

// Thirty-two numbered arrays of 256 values each, shared by load_array, put_array, get_array,
// get_sum and get_size; as globals they start zeroed, so every array starts with a recorded size
// of 0, which get_array reports as empty.
constexpr int kArrays = 32;
constexpr int kArrayItems = 256;
double orvo_array[kArrays][kArrayItems];
double orvo_array_size[kArrays];

// Each spray record holds kMaxSpraySize values plus two more ints and is filled by sprayinit;
// get_spray treats a first int of 0 as a table never initialised, which is how every record
// starts.
constexpr int kSprayTables = 32;
constexpr int kSprayRecord = 514;
constexpr int kMaxSpraySize = 512;
int slist[kSprayTables][kSprayRecord];

// Bound on the values that pickrand and pickwrand collect, numbers and list items together, into a
// stack array of doubles.
constexpr int kMaxPool = 1024;

int toInt(double v) { return saturate_int(v); }
int64_t toInt64(double v) { return saturate_int64(v); }

// The low 32 bits of a value truncated to a 64-bit integer.
uint32_t low32(double v) { return static_cast<uint32_t>(static_cast<uint64_t>(toInt64(v))); }

// A uniform value in [0, 1) from the shared generator.
double unit() { return rrand() * 0.5 + 0.5; }

// The array number of p[0], or -1 after a message.
int arrayNumber(const char *name, float *p, int n) {
    // With no arguments p[0] is not read; -1 then fails the range check below, so the caller sees
    // -1 either way.
    const int a = n > 0 ? toInt(p[0]) : -1;
    if (n < 1 || a < 0 || a >= kArrays) {
        die(name, "Array number must be between 0 and %d.", kArrays - 1);
        return -1;
    }
    return a;
}

// Callers pass -1 when they have no arguments, so that case is refused here with the same message.
int sprayNumber(const char *name, float p0) {
    const int t = toInt(p0);
    if (t < 0 || t >= kSprayTables) {
        die(name, "Spray table number must be between 0 and %d.", kSprayTables - 1);
        return -1;
    }
    return t;
}

// Text of a note-name argument, or null.
const char *noteName(int n, double *pp) { return n > 0 && pp[0] > 0 ? string_from_id(pp[0]) : nullptr; }

// Only the low 8 bits are kept, so 300 becomes 44 and -1 becomes 255 before the MIDI conversion.
unsigned char midiNote(float p0) { return static_cast<unsigned char>(toInt(p0) & 0xff); }

// Opens the file named by pp[0] anew on each call and reads frame p[1], or 0 when absent; a frame
// is 8 bytes, two floats, so frame 3 starts at byte 24.
double readPitchFile(const char *name, int n, float *p, double *pp, bool amplitude) {
    const char *file = n > 0 ? string_from_id(pp[0]) : nullptr;
    if (!file) return die(name, "Can't open pitch analysis file");
    const int fd = open_file_for_reading(file);
    if (fd < 0) return die(name, "Can't open pitch analysis file");
    const int frame = n > 1 ? toInt(p[1]) : 0;
    const off_t offset = static_cast<off_t>(frame) * 8;
    // A negative frame is refused before seeking; a seek that lands anywhere else is treated the
    // same way.
    if (frame < 0 || lseek(fd, offset, SEEK_SET) != offset) {
        close(fd);
        return die(name, "Error on pchanal lseek");
    }
    float record[2];
    const ssize_t got = read(fd, record, sizeof record);
    close(fd);
    // A frame past the end of the file gives a short read and lands here.
    if (got != static_cast<ssize_t>(sizeof record)) return die(name, "Bad read on pchanal file");
    return record[amplitude ? 1 : 0];
}

// The values of number and list arguments, in order; -1 after a message.
int collectPool(const char *name, const Arg args[], int nargs, double *pool) {
    // Lists are flattened in order, so arguments 1, {2, 3}, 4 give the pool 1, 2, 3, 4; the bound
    // counts every value, whichever argument it came from.
    int count = 0;
    for (int i = 0; i < nargs; ++i) {
        if (args[i].isType(Arg::Number)) {
            if (count >= kMaxPool) return die(name, "Exceeded maximum number of arguments (%d)", kMaxPool);
            pool[count++] = args[i];
        } else if (args[i].isType(Arg::Array)) {
            const ArgArray *list = args[i];
            for (int j = 0; list && j < list->len; ++j) {
                if (count >= kMaxPool)
                    return die(name, "Exceeded maximum number of arguments (%d)", kMaxPool);
                pool[count++] = list->data[j];
            }
        } else {
            return die(name, "Arguments must be numbers or arrays of numbers");
        }
    }
    return count;
}

}  // namespace

// ---- pitch and level ---------------------------------------------------------

double m_cpspch(float *p, int, double *) { return cpspch(p[0]); }
double m_pchcps(float *p, int, double *) { return pchcps(p[0]); }
double m_pchoct(float *p, int, double *) { return pchoct(p[0]); }
double m_octpch(float *p, int, double *) { return octpch(p[0]); }
double m_cpsoct(float *p, int, double *) { return cpsoct(p[0]); }
double m_octcps(float *p, int, double *) { return octcps(p[0]); }
double m_midipch(float *p, int, double *) { return midipch(p[0]); }
double m_pchmidi(float *p, int, double *) { return pchmidi(midiNote(p[0])); }
double m_octmidi(float *p, int, double *) { return octmidi(midiNote(p[0])); }
// Through pitch-class notation, so the result carries that detour's rounding.
double m_cpsmidi(float *p, int, double *) { return cpspch(pchmidi(midiNote(p[0]))); }

// A missing or non-string argument gives a message and 8 rather than die's value; pchlet does the
// same and cpslet returns 0.
double m_octlet(float *, int n, double *pp) {
    const char *s = noteName(n, pp);
    if (!s) {
        die("octlet", "usage: octlet(\"pitch\"), where pitch is \"Ab3\", etc.");
        return 8;
    }
    return octlet(s);
}

double m_cpslet(float *, int n, double *pp) {
    const char *s = noteName(n, pp);
    if (!s) {
        die("cpslet", "usage: cpslet(\"pitch\"), where pitch is \"Ab3\", etc.");
        return 0;
    }
    return cpslet(s);
}

double m_pchlet(float *, int n, double *pp) {
    const char *s = noteName(n, pp);
    if (!s) {
        die("pchlet", "usage: pchlet(\"pitch\"), where pitch is \"Ab3\", etc.");
        return 8;
    }
    return pchlet(s);
}

double m_pchadd(float *, int, double *pp) { return pchoct(octpch(pp[0]) + octpch(pp[1])); }

// The length is divided by the ratio of the frequency at octave 10 plus the transposition to the
// frequency at octave 10; with a wrong argument count the length comes back unchanged.
double m_translen(float *, int n, double *pp) {
    if (n != 2) {
        die("translen", "usage: translen(orig_length, transp), where 'transp' is in pch format");
        return pp[0];
    }
    return pp[0] / (cpsoct(octpch(pp[1]) + 10.0) / cpsoct(10.0));
}

double m_ampdb(float *p, int, double *) { return ampdb(p[0]); }
double m_dbamp(float *p, int, double *) { return dbamp(p[0]); }
double m_boost(float *p, int, double *) { return boost(p[0]); }

// ---- random numbers ------------------------------------------------------------

double m_rand(float *, int, double *) { return rrand(); }
// random draws through unit, while rand returns the generator's value as it comes.
double m_random(float *, int, double *) { return unit(); }

// With an argument the seed is its low 32 bits; without one it is the microseconds field of the
// current time, a value below one million, which is then reported.
double m_srand(float *p, int n, double *) {
    if (n > 0) {
        srrand(low32(p[0]));
        return 0;
    }
    timeval tv;
    gettimeofday(&tv, nullptr);
    const unsigned seed = static_cast<unsigned>(tv.tv_usec);
    srrand(seed);
    sonovar_advise("srand", "Seed initialized internally with value %u", seed);
    return 0;
}

double m_irand(float *, int n, double *pp) {
    if (n < 1 || n > 2) return die("irand", "Usage: irand([min,] max)\nDefault <min> is zero\n");
    // One argument is the maximum, with 0 as minimum. As t runs over [0, 1) the result runs from
    // max down toward min, so irand(10) with t = 0.25 gives 7.5 and min itself is never reached.
    const double min = n == 2 ? pp[0] : 0, max = n == 2 ? pp[1] : pp[0];
    const double t = unit();
    return t * min + (1 - t) * max;
}

double m_trand(float *, int n, double *pp) {
    if (n < 1 || n > 2) return die("trand", "Usage: trand([min,] max)\nDefault <min> is zero\n");
    const double min = n == 2 ? pp[0] : 0, max = n == 2 ? pp[1] : pp[0];
    // Redrawing applies only with two arguments, a negative bound and bounds that truncate
    // differently: trand(-3.5, 2) truncates values in (-3.5, 2], and any draw that gives -3 is
    // drawn again, leaving -2 to 2.
    const bool redraw = n == 2 && (min < 0 || max < 0) && toInt64(min) != toInt64(max);
    double v;
    // The redraw keeps a negative lower bound from being drawn; the bound on
    // tries only guards against a range that holds nothing else.
    int tries = 0;
    do {
        const double t = unit();
        v = static_cast<double>(toInt64(t * min + (1 - t) * max));
    } while (redraw && v == static_cast<double>(toInt64(min)) && ++tries < 1000000);
    return v;
}

double m_pickrand(const Arg args[], int nargs) {
    if (nargs < 1) return die("pickrand", "Must have at least one value to choose from!");
    double pool[kMaxPool];
    const int count = collectPool("pickrand", args, nargs, pool);
    if (count < 0) return count;
    if (count == 0) return die("pickrand", "Must have at least one value to choose from!");
    // The index is the product less 1e-6, truncated, so 4 values with a draw of 0.5 give 1.999999
    // and index 1; the clamps below keep the index within the pool.
    int i = static_cast<int>(static_cast<float>(count * unit() - 1e-6));
    if (i < 0) i = 0;
    if (i >= count) i = count - 1;
    return pool[i];
}

double m_pickwrand(const Arg args[], int nargs) {
    double pool[kMaxPool];
    const int count = collectPool("pickwrand", args, nargs, pool);
    if (count < 0) return count;
    // An odd count gives the message, but the pick still goes on with the pairs it has, the
    // unpaired last value taking no weight; only an empty pool returns at once.
    if (nargs == 0 || (count & 1)) {
        const double r = die("pickwrand", "Arguments must be in <value, probability> pairs!");
        if (count == 0) return r;
    }
    float total = 0;
    for (int i = 1; i < count; i += 2) total += static_cast<float>(pool[i]);
    // With pairs (10, 1) and (20, 3) the total is 4; a draw of 0.5 gives x = 2, the running sum 1
    // falls short and 4 reaches it, so 20 is chosen.
    const float x = static_cast<float>(total * unit());
    float running = 0;
    for (int i = 1; i < count; i += 2) {
        running += static_cast<float>(pool[i]);
        if (running >= x) return pool[i - 1];
    }
    return pool[count - 1];
}

// Takes the table number p[0], a size p[1] between 2 and kMaxSpraySize, and p[2] as seed, of which
// only the low 32 bits count.
double m_spray_init(float *p, int n, double *) {
    const int t = sprayNumber("spray_init", n > 0 ? p[0] : -1);
    if (t < 0) return -1;
    const int size = toInt(p[1]);
    if (size < 2 || size > kMaxSpraySize)
        return die("spray_init", "Spray table size must be between 2 and %d.", kMaxSpraySize);
    sprayinit(slist[t], size, static_cast<int>(low32(p[2])));
    return 0;
}

double m_get_spray(float *p, int n, double *) {
    const int t = sprayNumber("get_spray", n > 0 ? p[0] : -1);
    if (t < 0) return -1;
    if (slist[t][0] == 0) return die("get_spray", "Spray table number %d was not initialized.", t);
    return spray(slist[t]);
}

// ---- arithmetic ----------------------------------------------------------------

double m_trunc(float *, int, double *pp) { return static_cast<double>(toInt64(pp[0])); }
// Adds 0.5 before the conversion, so 2.5 gives 3.
double m_round(float *p, int, double *) { return toInt(static_cast<double>(p[0]) + 0.5); }
// log is base 10 and ln natural; both take the float copy of the argument, while pow takes the
// double ones.
double m_log(float *p, int, double *) { return std::log10(p[0]); }
double m_ln(float *p, int, double *) { return std::log(p[0]); }
double m_pow(float *, int, double *pp) { return std::pow(pp[0], pp[1]); }
double m_abs(float *p, int, double *) { return std::fabs(p[0]); }

double m_mod(float *p, int, double *) {
    // Both operands become ints first and the remainder takes the sign of the dividend, so mod(-7,
    // 3) is -1.
    const int a = toInt(p[0]), b = toInt(p[1]);
    if (b == 0) return die("mod", "Can't take a remainder by zero.");
    if (b == -1) return 0;  // INT_MIN % -1 overflows
    return a % b;
}

double m_max(float *p, int n, double *) {
    // Compares in float; with no arguments the result is -1e22, and min likewise gives 1e22.
    float v = -1e22f;
    for (int i = 0; i < n; ++i)
        if (p[i] > v) v = p[i];
    return v;
}

double m_min(float *p, int n, double *) {
    float v = 1e22f;
    for (int i = 0; i < n; ++i)
        if (p[i] < v) v = p[i];
    return v;
}

// Positive values land on 1 .. m (a multiple of m on m), values of 0 or less
// on 0 .. m - 1; a negative range is the mirror image.
double m_wrap(float *p, int, double *) {
    const double r = p[1];
    // A range between -1 and 1, or NaN, gives 0.
    if (!(r >= 1 || r <= -1)) return 0;
    int64_t v = toInt(p[0]);
    const int64_t m = toInt(r);
    const bool mirror = m < 0;
    const int64_t mm = mirror ? -m : m;
    if (mirror) v = -v;
    // For wrap(7, 3) this gives 7 - 3 * 3 = -2 and one step up gives 1; for wrap(6, 3) it gives 0
    // and the step of at least one m makes it 3; for wrap(-4, 3) it gives -7 and three steps give
    // 2.
    int64_t w = v > 0 ? v - mm * ((v + mm - 1) / mm) : v - mm;  // now in (-mm, 0] or below
    const int64_t up = (-w + mm - 1) / mm;
    w += mm * (up < 1 ? 1 : up);
    return static_cast<double>(mirror ? -w : w);
}

// ---- number arrays ---------------------------------------------------------------

double m_load_array(float *p, int n, double *pp) {
    const int a = arrayNumber("load_array", p, n);
    if (a < 0) return -1;
    // p[0] is the array number, so n - 1 values follow; values past 256 are dropped, and the count
    // stored is returned.
    const int values = n - 1 < kArrayItems ? n - 1 : kArrayItems;
    for (int i = 0; i < values; ++i) orvo_array[a][i] = pp[i + 1];
    orvo_array_size[a] = n < kArrayItems + 1 ? n : kArrayItems + 1;
    return values;
}

double m_get_array(float *p, int n, double *) {
    const int a = arrayNumber("get_array", p, n);
    if (a < 0) return -1;
    if (orvo_array_size[a] < 1) return die("get_array", "Array %d is empty.", a);
    // An index past the recorded size is clamped to the last recorded item rather than refused,
    // and then to the last item of storage.
    int i = toInt(p[1]);
    if (i < 0) return die("get_array", "Index must be zero or greater.");
    const int last = static_cast<int>(orvo_array_size[a]) - 1;
    if (i > last) i = last;
    if (i > kArrayItems - 1) i = kArrayItems - 1;
    return orvo_array[a][i];
}

double m_put_array(float *p, int n, double *) {
    const int a = arrayNumber("put_array", p, n);
    if (a < 0) return -1;
    const int i = toInt(p[1]);
    if (i < 0) return die("put_array", "Index must be zero or greater.");
    // An index past the storage returns -1 with no message; otherwise the recorded size grows to
    // cover the index, and the index is returned.
    if (i >= kArrayItems) return -1;
    orvo_array[a][i] = p[2];
    if (orvo_array_size[a] < i + 1) orvo_array_size[a] = i + 1;
    return i;
}

double m_get_sum(float *p, int n, double *) {
    const int a = arrayNumber("get_sum", p, n);
    if (a < 0) return -1;
    int k = toInt(p[1]);
    // An index outside the recorded size gives 0 with no message; otherwise items 0 to k are
    // summed in float, so get_sum(a, 2) adds the first three.
    if (k < 0 || k >= orvo_array_size[a]) return 0;
    if (k > kArrayItems - 1) k = kArrayItems - 1;
    float sum = 0;
    for (int i = 0; i <= k; ++i) sum = static_cast<float>(sum + orvo_array[a][i]);
    return sum;
}

double m_get_size(float *p, int n, double *) {
    const int a = arrayNumber("get_size", p, n);
    if (a < 0) return -1;
    return orvo_array_size[a] - 1;
}

// ---- printing and options ----------------------------------------------------------

double m_print(float *, int, double *pp) {
    char text[64];
    // Goes to message buffer 0 in fixed notation with 8 digits after the point.
    std::snprintf(text, sizeof text, "Value = %10.8f\n", pp[0]);
    MMPrint::append(0, text);
    return 0;
}

double m_str_num(float *, int n, double *pp) {
    // Nothing prints below print level 0. Each string id pairs with the number after it, so
    // ("freq", 440) adds the text and then 440; a trailing string prints alone, and adding stops
    // once the line is full.
    if (Option::print() < 0) return 0;
    MMPrint::MessageText line(0);
    for (int i = 0; i < n && !line.full(); i += 2) {
        line.add(string_from_id(pp[i]));
        if (i + 1 < n) {
            char number[64];
            std::snprintf(number, sizeof number, "%g", pp[i + 1]);
            line.add(number);
        }
    }
    line.add('\n');
    line.write(0, true);
    return 0;
}

// Keeps only the low 32 bits of the truncated value, so 4294967301 gives 5.
double m_stringify(float *, int, double *pp) { return low32(pp[0]); }

double m_print_on(float *p, int n, double *) {
    // With no argument the level is 5; print_on returns 1 and print_off returns 0.
    Option::print(n > 0 ? toInt(p[0]) : 5);
    return 1;
}

double m_print_off(float *, int, double *) {
    Option::print(0);
    return 0;
}

double m_exit(float *, int n, double *pp) {
    const char *message = n > 0 ? string_from_id(pp[0]) : nullptr;
    // The optional message goes straight to standard error, before closesf_noexit runs.
    if (message) std::fprintf(stderr, "%s\n", message);
    closesf_noexit();
    return 0;
}

// ---- control rate, function table 1, time ---------------------------------------------

double m_control_rate(float *p, int n, double *) {
    // The negated test also refuses NaN, and a positive rate that converts to an int below 1 is
    // refused as well.
    if (n < 1 || !(p[0] > 0) || toInt(p[0]) < 1)
        return die("control_rate", "Control rate must be greater than 0!");
    resetval = toInt(p[0]);
    sonovar_advise("control_rate", "Control rate set to %d updates per second.", resetval);
    return 0;
}

double m_setline_size(float *p, int n, double *) {
    // Written as a negated test so that NaN is refused too; the size stored is the argument as an
    // int.
    if (n < 1 || !(p[0] >= 2)) return die("setline_size", "Setline array size must be at least 2!");
    line_array_size = toInt(p[0]);
    sonovar_advise("setline_size", "Setline arrays will have %d elements.", line_array_size);
    return 0;
}

double m_setline(float *p, int n, double *) {
    // Three fields go before the arguments, slot 1, gen 18 and the table length, so setline(0, 0,
    // 1, 1) becomes makegen(1, 18, 1000, 0, 0, 1, 1) at the starting size; float and double forms
    // are both built, as makegen takes both.
    if (n + 3 > kMaxLegacyArgs) return die("setline", "Too many arguments.");
    float q[kMaxLegacyArgs] = {};
    double qq[kMaxLegacyArgs] = {};
    q[0] = 1;
    q[1] = 18;
    q[2] = static_cast<float>(line_array_size);
    for (int i = 0; i < n; ++i) q[3 + i] = p[i];
    for (int i = 0; i < n + 3; ++i) qq[i] = q[i];
    const double r = makegen(q, n + 3, qq);
    // A negative makegen result passes through; any other becomes 0.
    return r < 0 ? r : 0;
}

double m_setexp(float *p, int n, double *) {
    if (n < 4 || (n & 1)) return die("setexp", "Usage: setexp(time, value, time, value, ...)");
    if (n + 2 > kMaxLegacyArgs) return die("setexp", "Too many arguments.");
    // Only the first and last times are compared. Each segment becomes a point count proportional
    // to its share of the span: setexp(0, 1, 1, 0.5, 2, 0) with 1000 points gives makegen(1, 5,
    // 1000, 1, 500, 0.5, 500, 0.00001), with the final 0 raised because no value may be 0 or less.
    const float span = p[n - 2] - p[0];
    if (!(span > 0)) return die("setexp", "Times must be in ascending order.");
    float q[kMaxLegacyArgs] = {};
    double qq[kMaxLegacyArgs] = {};
    q[0] = 1;
    q[1] = 5;
    q[2] = static_cast<float>(line_array_size);
    auto positive = [](float v) { return v > 0 ? v : 0.00001f; };
    int k = 3;
    for (int i = 0; i < n; i += 2) {
        q[k++] = positive(p[i + 1]);
        if (i + 2 < n) q[k++] = static_cast<float>(toInt((p[i + 2] - p[i]) / span * line_array_size));
    }
    for (int i = 0; i < k; ++i) qq[i] = q[i];
    const double r = makegen(q, k, qq);
    return r < 0 ? r : 0;
}

double m_tb(float *p, int, double *) { return time_beat(p[0]); }
double m_bt(float *p, int, double *) { return beat_time(p[0]); }

// The time 0 of the text's notes, in seconds from the engine's first frame:
// the same clock that places them, rounded to a float.
double m_get_time(const Arg *, int) {
    const FRAMETYPE frames = Sonovar::RTBUFSAMPS + Sonovar::noteClock();
    return static_cast<float>(static_cast<float>(frames) / Sonovar::SR);
}

// getpch returns the first float of the frame and getamp the second.
double m_getpch(float *p, int n, double *pp) { return readPitchFile("getpch", n, p, pp, false); }
double m_getamp(float *p, int n, double *pp) { return readPitchFile("getamp", n, p, pp, true); }
