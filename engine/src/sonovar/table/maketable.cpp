// maketable: score tables from a type, option words, a length and the type's
// data, and the breakpoint types that fill them.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "PField.h"
#include "message.h"
#include "tables.h"
#include "tabletypes.h"

// Type names indexed by type code. Null slots are codes with no type. "line" sits at three codes,
// and a name finds only the first one, 6. Category reads this array, so any code it is given must
// name a non-null slot.
const char *const _table_name[kTableTypeSlots] = {
    "textfile", "soundfile", "literal", "datafile", "curve", "expbrk", "line",  "linebrk", "spline",
    "wave3",    "wave",      nullptr,   nullptr,    nullptr, nullptr,  nullptr, nullptr,   "cheby",
    "line",     nullptr,     "random",  nullptr,    nullptr, nullptr,  "line",  "window",  "linestep",
};

namespace {

// These match positions in _table_name; _dispatch_table refuses every other code, including 18 and
// 24.
enum TableCode {
    kTextfile = 0,
    kSoundfile = 1,
    kLiteral = 2,
    kDatafile = 3,
    kCurve = 4,
    kExpbrk = 5,
    kLine = 6,
    kLinebrk = 7,
    kSpline = 8,
    kWave3 = 9,
    kWave = 10,
    kCheby = 17,
    kRandom = 20,
    kWindow = 25,
    kLinestep = 26
};

const char kUsage[] = "\n\t usage: table = maketable(type, [option, ] length, ...)\n";
const char kTooShort[] = "Table length must be at least 2.";
const char kExcess[] = "The number of points requested exceeds the table size...ignoring the excess.";

// First slot whose name matches; names are compared over at most 16
// characters. -1 when none does.
int lookupType(const char *name) {
    for (int i = 0; i < kTableTypeSlots; ++i)
        if (_table_name[i] && std::strncmp(_table_name[i], name, 16) == 0) return i;
    return -1;
}

// A data value as the type sees it: lists are already expanded.
using Datum = TableValue;

// Per-type message category, e.g. "maketable (line)".
struct Category {
    // 48 bytes hold "maketable (" plus any name here, and snprintf would cut a longer text rather
    // than overrun.
    char text[48];
    explicit Category(int code) { std::snprintf(text, sizeof text, "maketable (%s)", _table_name[code]); }
    operator const char *() const { return text; }
};

bool allNumbers(const Datum *a, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i].type != Arg::Number) return false;
    return true;
}

// A real slot position as a slot of a table of `length`, rounded to the
// nearest; positions that are not numbers read as slot 0.
int nearestSlot(double x, int length) {
    // Halves round up: 2.5 gives 3 and -0.4 gives 0. NaN fails r > 0 and gives 0, and anything
    // past the end gives length - 1.
    const double r = std::floor(x + 0.5);
    if (!(r > 0)) return 0;
    return r > length - 1 ? length - 1 : static_cast<int>(r);
}

// Segment ends as table slots: the time span is spread over length - 1
// slots. Positions are reckoned in double so that long tables with close
// times land on the same slots however the times were written.
int lineTable(int code, const Datum *a, int n, double *table, int length) {
    const Category cat(code);
    // An empty list, a single pair, or a span that is zero or NaN all fail the span check with the
    // order message.
    if (!allNumbers(a, n)) return die(cat, "<time, value> pairs must be numbers.");
    if (n & 1) return die(cat, "Incomplete <time, value> pair.");
    const int pairs = n / 2;
    if (pairs < 1) return die(cat, "Times must be in ascending order.");
    const double t0 = a[0].number;
    const double dur = a[2 * (pairs - 1)].number - t0;
    if (!(dur > 0)) return die(cat, "Times must be in ascending order.");
    // Times may repeat but not fall; equal times make a segment of no slots, which the e1 > e0
    // test skips, so the later pair's value takes over.
    for (int j = 1; j < pairs; ++j)
        if (a[2 * j].number < a[2 * (j - 1)].number) return die(cat, "Times must be in ascending order.");

    // E.g. length 5 with (0,0) (1,1) (2,0): scale is 2, the segments end at slots 2 and 4, and the
    // table becomes 0 0.5 1 0.5 0; linestep gives 0 0 1 1 0.
    const double scale = (length - 1) / dur;
    const bool step = code == kLinestep;
    int e0 = 0;
    for (int j = 1; j < pairs; ++j) {
        const double v0 = a[2 * j - 1].number, v1 = a[2 * j + 1].number;
        // Each segment fills slots e0 up to but not including e1, counted from the first time, so
        // consecutive segments share no slot.
        const int e1 = nearestSlot(scale * (a[2 * j].number - t0), length);
        if (e1 > e0) {
            const double slope = (v1 - v0) / (e1 - e0);
            for (int b = e0; b < e1 && b < length; ++b) table[b] = step ? v0 : v0 + (b - e0) * slope;
        }
        e0 = e1;
    }
    // The loop stops short of each segment's end, so it never writes the last slot, which takes
    // the final value here.
    table[length - 1] = a[n - 1].number;
    return 0;
}

// A count given as a real number, as a whole number of slots that cannot
// overflow: anything past the table's end is dropped anyway.
long long slotCount(double c, int length) {
    // NaN and non-positive counts give 0. The cap of length + 1 keeps the cast in range while
    // still exceeding every remaining slot. E.g. 3.7 gives 3.
    if (!(c > 0)) return 0;
    return c > static_cast<double>(length) + 1.0 ? static_cast<long long>(length) + 1
                                                 : static_cast<long long>(c);
}

int expbrkTable(const Datum *a, int n, double *table, int length) {
    const Category cat(kExpbrk);
    if (n < 1) return die(cat, "Need at least one value.");
    if (!allNumbers(a, n)) return die(cat, "Values and counts must be numbers.");
    // Exponential segments cannot reach or cross 0.
    auto positive = [](double v) { return v > 0 ? v : 0.00001; };
    long long pos = 0;
    double prev = positive(a[0].number);
    bool full = false;
    // Data run value, count, value, count, and so on. Each count c spans c slots that start at the
    // previous value and grow geometrically toward the next value, which lands on the first slot
    // of the following segment.
    for (int k = 1; k + 1 < n && !full; k += 2) {
        const double w = positive(a[k + 1].number);
        if (pos >= length) {
            sonovar_warn(cat, "%s", kExcess);
            break;
        }
        table[pos] = prev;
        // The ratio is taken before the count is checked; a count below 1 or NaN then fails, and
        // the caller discards the table. E.g. 1, 2, 4 gives ratio (4/1)^(1/2) = 2, so slots 0 and
        // 1 hold 1 and 2, and slot 2 onward holds 4.
        const double ratio = std::pow(w / prev, 1.0 / a[k].number);
        if (!(a[k].number >= 1)) return die(cat, "Bad time argument.");
        const long long c = slotCount(a[k].number, length);
        double v = prev;
        for (long long i = 1; i < c; ++i) {
            if (pos + i >= length) {
                sonovar_warn(cat, "%s", kExcess);
                full = true;
                break;
            }
            v *= ratio;
            table[pos + i] = v;
        }
        pos += c;
        prev = w;
    }
    // Slots after the last segment take the last datum as given, without the 0.00001 floor; with a
    // single datum the whole table holds it.
    for (long long i = pos; i < length; ++i) table[i] = a[n - 1].number;
    return 0;
}

// (1 - e^(alpha u)) / (1 - e^alpha), kept finite for steep curvatures.
double curveShape(double u, double alpha) {
    // alpha 0 is the straight line the formula tends to. Past 500 in size, the ratio is taken by
    // limit forms that need no e^alpha, each giving about 0 at u = 0 and about 1 at u = 1. alpha >
    // 0 bends the segment slow then fast, and alpha < 0 fast then slow.
    if (alpha == 0) return u;
    if (alpha > 500) return u >= 1 ? 1.0 : std::exp(alpha * (u - 1));
    if (alpha < -500) return -std::expm1(alpha * u);
    return std::expm1(alpha * u) / std::expm1(alpha);
}

int curveTable(const Datum *a, int n, double *table, int length) {
    const Category cat(kCurve);
    // Data are time, value, curvature triples ending in a final time, value pair, so n = 3 *
    // points - 1 with at least two points.
    if (n < 5 || n % 3 != 2)
        return die(cat,
                   "\nUsage: table = maketable(\"curve\", size, time1, value1, curvature1, "
                   "[ timeN-1, valueN-1, curvatureN-1, ] timeN, valueN)");
    if (n >= 768) return die(cat, "Too many arguments.");
    if (!allNumbers(a, n)) return die(cat, "<time, value, curvature> pairs must be numbers.");
    if (a[0].number != 0) return die(cat, "First time must be zero.");
    const int points = (n + 1) / 3;
    for (int k = 1; k < points; ++k)
        if (a[3 * k].number < a[3 * (k - 1)].number) return die(cat, "Times must be in ascending order.");
    const double last = a[3 * (points - 1)].number;
    if (!(last > 0)) return die(cat, "The last time must be greater than zero.");

    // Time 0 maps to slot 0 and the last time to slot length - 1.
    const double scale = (length - 1) / last;
    int cursor = 0;
    for (int k = 0; k + 1 < points; ++k) {
        const double v0 = a[3 * k + 1].number, v1 = a[3 * k + 4].number;
        const double alpha = a[3 * k + 2].number;
        // Spans are differences of rounded endpoints, so they add up to exactly length - 1 and the
        // segments tile the table without gaps.
        const int span =
            nearestSlot(a[3 * k + 3].number * scale, length) - nearestSlot(a[3 * k].number * scale, length);
        // A segment narrower than one slot writes only its start value at the cursor, and the next
        // segment overwrites that same slot.
        if (span < 1) {
            sonovar_warn(cat,
                         "Trying to transition over 1 array slot; time between points is "
                         "too short");
            table[cursor] = v0;
            continue;
        }
        // Slots cursor through cursor + span are filled inclusively. The end slot gets v1, since
        // the shape is 1 at u = 1, and the next segment writes it again with the same value as its
        // start. E.g. length 5 with data 0, 0, 0, 4, 1 gives 0 0.25 0.5 0.75 1.
        for (int m = 0; m <= span && cursor + m < length; ++m)
            table[cursor + m] = v0 + (v1 - v0) * curveShape(static_cast<double>(m) / span, alpha);
        cursor += span;
        if (cursor > length - 1) cursor = length - 1;
    }
    return 0;
}

// Solves a[i] x[i-1] + b[i] x[i] + c[i] x[i+1] = d[i] (a[0], c[n-1] unused).
void solveTridiagonal(const std::vector<double> &a, std::vector<double> b, const std::vector<double> &c,
                      std::vector<double> d, std::vector<double> &x) {
    const size_t n = b.size();
    // Forward elimination without pivoting, then back substitution, so no b may become 0. b and d
    // are taken by value, which leaves the caller's vectors unchanged; solveCyclic relies on this
    // when it solves twice with the same bb.
    for (size_t i = 1; i < n; ++i) {
        const double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        d[i] -= m * d[i - 1];
    }
    x.assign(n, 0.0);
    x[n - 1] = d[n - 1] / b[n - 1];
    for (size_t i = n - 1; i-- > 0;) x[i] = (d[i] - c[i] * x[i + 1]) / b[i];
}

// The same system wrapped around: row 0 also holds a[0] at the last column
// and the last row c[n-1] at column 0 (n >= 3), solved as a plain
// tridiagonal system plus a rank-one correction.
void solveCyclic(const std::vector<double> &a, const std::vector<double> &b, const std::vector<double> &c,
                 const std::vector<double> &d, std::vector<double> &x) {
    const size_t n = b.size();
    // With gamma = -b[0], the wrapped matrix equals the tridiagonal bb plus u v^T, where u =
    // (gamma, 0, ..., alpha) and v = (1, 0, ..., beta / gamma). After solving bb x = d and bb z =
    // u, the answer is x - z (v . x) / (1 + v . z), and fact is that quotient. b[0] must be
    // nonzero.
    const double beta = a[0], alpha = c[n - 1], gamma = -b[0];
    std::vector<double> bb(b);
    bb[0] = b[0] - gamma;
    bb[n - 1] = b[n - 1] - alpha * beta / gamma;
    solveTridiagonal(a, bb, c, d, x);
    std::vector<double> u(n, 0.0), z;
    u[0] = gamma;
    u[n - 1] = alpha;
    solveTridiagonal(a, bb, c, u, z);
    const double fact = (x[0] + beta * x[n - 1] / gamma) / (1.0 + z[0] + beta * z[n - 1] / gamma);
    for (size_t i = 0; i < n; ++i) x[i] -= fact * z[i];
}

int splineTable(const Datum *a, int n, double *table, int length) {
    const Category cat(kSpline);
    bool closed = false;
    double endk = 0;
    int first = 1;
    // A leading string chooses the form: "closed" makes a periodic spline, and any other string an
    // open one with end factor 0; after a string the pairs start at the third datum. A leading
    // number is the open spline's end factor k.
    if (n > 0 && a[0].type == Arg::String) {
        closed = a[0].string && std::strcmp(a[0].string, "closed") == 0;
        first = 2;
    } else if (n > 0) {
        endk = a[0].number;
    }
    const int m = n - first;
    if (m < 0 || (m & 1)) return die(cat, "Incomplete <time, value> pair.");
    // Between 3 and 1024 pairs are accepted.
    if (m < 6) return die(cat, "Need at least 3 <time, value> pairs.");
    if (m > 2048) return die(cat, "Too many <time, value> pairs.");
    if (!allNumbers(a + first, m)) return die(cat, "<time, value> pairs must be numbers.");

    const int P = m / 2;
    std::vector<float> x(P), y(P);
    for (int i = 0; i < P; ++i) {
        // Times and values are kept as float, and times must rise strictly in that precision; the
        // comparison also rejects NaN, and the check below refuses a range that overflows float.
        x[i] = static_cast<float>(a[first + 2 * i].number);
        y[i] = static_cast<float>(a[first + 2 * i + 1].number);
        if (i > 0 && !(x[i] > x[i - 1])) return die(cat, "Times must be ascending.");
    }
    const float R = x[P - 1] - x[0];
    if (!std::isfinite(R)) return die(cat, "Times must be ascending.");

    std::vector<float> M(P, 0.0f);
    std::vector<float> h(P - 1);
    for (int i = 0; i + 1 < P; ++i) h[i] = x[i + 1] - x[i];
    // The second derivatives M solve h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6
    // (slope(i) - slope(i-1)) at each point that has a neighbour on both sides.
    auto slope = [&](int i) { return (y[i + 1] - y[i]) / h[i]; };
    std::vector<double> sa, sb, sc, sd, sol;
    if (!closed) {
        // Inner points 1 .. P-2, with M[0] = k M[1] and M[P-1] = k M[P-2]
        // folded into the first and last rows.
        const int N = P - 2;
        sa.resize(N);
        sb.resize(N);
        sc.resize(N);
        sd.resize(N);
        for (int r = 0; r < N; ++r) {
            const int i = r + 1;
            sa[r] = h[i - 1];
            sb[r] = 2.0 * (h[i - 1] + h[i]);
            sc[r] = h[i];
            sd[r] = 6.0 * (slope(i) - slope(i - 1));
        }
        // Substituting M[0] = k M[1] into the first row adds k h[0] to its diagonal, and likewise
        // at the other end. k = 0 gives zero curvature at both ends. With three pairs N is 1, and
        // both additions land on the same entry.
        sb[0] += endk * h[0];
        sb[N - 1] += endk * h[P - 2];
        solveTridiagonal(sa, sb, sc, sd, sol);
        for (int r = 0; r < N; ++r) M[r + 1] = static_cast<float>(sol[r]);
        M[0] = static_cast<float>(endk) * M[1];
        M[P - 1] = static_cast<float>(endk) * M[P - 2];
    } else {
        // Points 1 .. P-1; the last stands for the first, so the interval
        // after it is the first interval and M[0] = M[P-1].
        const int N = P - 1;
        sa.resize(N);
        sb.resize(N);
        sc.resize(N);
        sd.resize(N);
        for (int r = 0; r < N; ++r) {
            const int i = r + 1;
            // The row for point P-1 uses the first interval as the one after it, so its c entry
            // multiplies M[1] (column 0), and row 0's a entry multiplies M[P-1] (the last column).
            const double hr = i < P - 1 ? h[i] : h[0];
            const double sr = i < P - 1 ? slope(i) : slope(0);
            sa[r] = h[i - 1];
            sb[r] = 2.0 * (h[i - 1] + hr);
            sc[r] = hr;
            sd[r] = 6.0 * (sr - slope(i - 1));
        }
        // With two unknowns the wrapped entries coincide with the off-diagonals, so each
        // off-diagonal sums a and c, and the 2 by 2 system is solved by Cramer's rule; solveCyclic
        // needs at least three unknowns.
        if (N == 2) {
            // Both wrapped entries fall on the off-diagonals.
            const double o0 = sa[0] + sc[0], o1 = sa[1] + sc[1];
            const double det = sb[0] * sb[1] - o0 * o1;
            sol = {(sd[0] * sb[1] - o0 * sd[1]) / det, (sb[0] * sd[1] - o1 * sd[0]) / det};
        } else {
            solveCyclic(sa, sb, sc, sd, sol);
        }
        for (int r = 0; r < N; ++r) M[r + 1] = static_cast<float>(sol[r]);
        M[0] = M[P - 1];
    }

    // Samples from the last point back to the first, about as many per
    // interval as the interval's share of the table.
    std::vector<float> buf;
    try {
        buf.reserve(1024);
        // Interval i gets q = length * 1.001 * h[i] / R samples, at least 1, taken from its right
        // end (j = 0 gives y[i+1]) toward its left. Every interval but the first stops one sample
        // short, leaving the shared point to the interval before it, so buf runs from the last
        // time down to the first and ends with y[0].
        for (int i = P - 2; i >= 0; --i) {
            const float w = h[i];
            int q = static_cast<int>(length * 1.001f * w / R);
            if (q < 1) q = 1;
            const int last = i == 0 ? q : q - 1;
            for (int j = 0; j <= last; ++j) {
                const float A = static_cast<float>(j) / q, B = 1.0f - A;
                buf.push_back(A * y[i] + B * y[i + 1] +
                              ((A * A * A - A) * M[i] + (B * B * B - B) * M[i + 1]) * w * w / 6.0f);
            }
        }
    } catch (const std::bad_alloc &) {
        return die(cat, "Out of memory.");
    }

    const int C = static_cast<int>(buf.size());
    // buf is resampled linearly to length slots, advancing C / length samples a slot and storing
    // from the end of the table, which turns buf's descending order back into ascending time. E.g.
    // C = 8 and length 4 give table[3] = buf[0], the last point, and table[0] = buf[6].
    const float step = static_cast<float>(C) / length;
    float p = 0;
    for (int mm = 0; mm < length; ++mm, p += step) {
        int i = static_cast<int>(p);
        const float f = p - i;
        // Clamping keeps both indices inside buf if float steps drift past its end.
        if (i > C - 1) i = C - 1;
        const int i1 = i + 1 < C ? i + 1 : C - 1;
        table[length - 1 - mm] = (1.0f - f) * buf[i] + f * buf[i1];
    }
    return 0;
}

void normalize(double *table, int length) {
    double peak = 0;
    for (int i = 0; i < length; ++i) {
        const double v = std::fabs(table[i]);
        if (v > peak) peak = v;  // NaN compares false and is passed over
    }
    // An all-zero table is left as it is rather than divided by 0.
    if (peak != 0)
        for (int i = 0; i < length; ++i) table[i] /= peak;
}

// A length argument as a whole number without undefined conversions.
int tableLength(double v) {
    // Negative lengths give -1 and anything above the maximum gives one past it, so the caller can
    // report each case; fractions are cut off. NaN must be refused before this call, as maketable
    // does.
    if (v < 0) return -1;
    if (v > kMaxTableLength) return kMaxTableLength + 1;
    return static_cast<int>(v);
}

// The dynamic record: PFSCHED rebuilds the real table from it later.
int writeDynamicRecord(const Arg args[], int nargs, int lengthArg, double *table, int length) {
    if (!args[0].isType(Arg::String)) return die("maketable", "A dynamic table needs a type name.");
    // Every argument after the length counts as data and takes one slot.
    const int ndata = nargs - lengthArg - 1;
    if (length < ndata + 4)
        return die("maketable", "A dynamic table needs a length of at least %d.", ndata + 4);
    // Slot 0 holds the marker, 1 the type code (-1 for an unknown name), 2 the data count and 3
    // the length as given; one slot per datum follows, a string stored only as the marker. E.g.
    // maketable("line", "dynamic", 10, 0, 0, 1, 1) needs a length of 8 or more and writes marker,
    // 6, 4, 10, 0, 0, 1, 1.
    table[0] = kDynamicTableMarker;
    table[1] = lookupType(static_cast<const char *>(args[0]));
    table[2] = ndata;
    table[3] = static_cast<double>(args[lengthArg]);
    for (int i = 0; i < ndata; ++i) {
        const Arg &a = args[lengthArg + 1 + i];
        if (a.isType(Arg::Number))
            table[4 + i] = static_cast<double>(a);
        else if (a.isType(Arg::String))
            table[4 + i] = kDynamicTableMarker;
        else
            return die("maketable", "A dynamic table takes only numbers and strings.");
    }
    return 0;
}

}  // namespace

int fill_linebrk_table(const double *values, int nvalues, double *table, int length) {
    const char *cat = "maketable (linebrk)";
    if (nvalues < 1) return die(cat, "Need at least one value.");
    // Data run value, count, value, and so on. All counts are checked before anything is written;
    // a NaN count passes this check and later spans no slots.
    for (int k = 1; k < nvalues; k += 2)
        if (values[k] < 0) return die(cat, "Counts must not be negative.");
    long long pos = 0;
    double prev = values[0];
    bool full = false;
    for (int k = 1; k + 1 < nvalues && !full; k += 2) {
        const long long c = slotCount(values[k], length);
        const double w = values[k + 1];
        // A segment of c slots runs from prev toward w without reaching it, and w is written by
        // the next segment or the tail. E.g. 0, 4, 1 on 6 slots gives 0 0.25 0.5 0.75 1 1.
        for (long long i = 0; i < c; ++i) {
            if (pos + i >= length) {
                sonovar_warn(cat, "%s", kExcess);
                full = true;
                break;
            }
            table[pos + i] = prev + i * (w - prev) / c;
        }
        pos += c;
        prev = w;
    }
    for (long long i = pos; i < length; ++i) table[i] = values[nvalues - 1];
    return 0;
}

int _dispatch_table(const Arg args[], int nargs, int startarg, double **table, int *length) {
    int code;
    if (args[0].isType(Arg::String)) {
        const char *name = args[0];
        code = lookupType(name);
        if (code < 0) return die("maketable", "Invalid table type string \"%s\"", name);
    } else if (args[0].isType(Arg::Number)) {
        const double v = args[0];
        // A numeric type is cut toward zero, so -0.5 gives 0 (textfile) and 6.9 gives 6; NaN and
        // values outside (-1, kTableTypeSlots) are invalid.
        code = (v > -1 && v < kTableTypeSlots) ? static_cast<int>(v) : -1;
    } else {
        return die("maketable", "First argument must be a number or string.");
    }

    // At most kMaxTableArgs - 1 data are stored, and each element of an expanded list counts as
    // one.
    std::vector<Datum> data(kMaxTableArgs);
    int n = 0;
    auto store = [&](Arg::Type type, double number, const char *string) {
        if (n >= kMaxTableArgs - 1) return false;
        data[n].type = type;
        data[n].number = number;
        data[n].string = string;
        ++n;
        return true;
    };
    for (int i = startarg; i < nargs; ++i) {
        const Arg &a = args[i];
        bool ok = true;
        if (a.isType(Arg::Array)) {
            const ArgArray *list = a;
            // List elements are stored one by one as numbers; a null list adds nothing.
            for (int j = 0; ok && list && j < list->len; ++j) ok = store(Arg::Number, list->data[j], nullptr);
        } else {
            // Other arguments keep their type; non-numbers carry number 0, and only strings carry
            // a text pointer.
            ok = store(a.type(), a.isType(Arg::Number) ? static_cast<double>(a) : 0.0,
                       a.isType(Arg::String) ? static_cast<const char *>(a) : nullptr);
        }
        if (!ok) return die("maketable", "Exceeded maximum number of arguments (%d)", kMaxTableArgs);
    }

    const Datum *data0 = data.data();
    switch (code) {
    // Types with their own fillers return here. soundfile, literal and datafile receive the
    // addresses of the table and its length; the others are passed *table and *length.
    case kSoundfile:
        return soundfile_table(data0, n, table, length);
    case kTextfile:
        return textfile_table(data0, n, *table, *length);
    case kLiteral:
        return literal_table(data0, n, table, length);
    case kDatafile:
        return datafile_table(data0, n, table, length);
    case kWave3:
        return wave3_table(data0, n, *table, *length);
    case kWave:
        return wave_table(data0, n, *table, *length);
    case kCheby:
        return cheby_table(data0, n, *table, *length);
    case kRandom:
        return random_table(data0, n, *table, *length);
    case kWindow:
        return window_table(data0, n, *table, *length);
    case kCurve:
    case kExpbrk:
    case kLine:
    case kLinebrk:
    case kSpline:
    case kLinestep:
        break;
    default:
        return die("maketable", "Invalid table type.");
    }
    // The breakpoint types need two slots; the check also rules out length 0, where the table is
    // null.
    if (*length < 2) return die(Category(code), "%s", kTooShort);

    const Datum *a = data.data();
    switch (code) {
    case kLine:
    case kLinestep:
        return lineTable(code, a, n, *table, *length);
    case kLinebrk: {
        // linebrk's data reach fill_linebrk_table as plain doubles.
        if (!allNumbers(a, n)) return die(Category(code), "Values and counts must be numbers.");
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i) v[i] = a[i].number;
        return fill_linebrk_table(v.data(), n, *table, *length);
    }
    case kExpbrk:
        return expbrkTable(a, n, *table, *length);
    case kCurve:
        return curveTable(a, n, *table, *length);
    default:
        // Only kSpline reaches here.
        return splineTable(a, n, *table, *length);
    }
}

Handle maketable(const Arg args[], int nargs) {
    // Fewer than three arguments cannot hold a type, a length and anything after them.
    if (nargs < 3) {
        die("maketable", "%s", kUsage);
        return nullptr;
    }
    bool norm = true, dynamic = false;
    int lookup = 1;
    int i = 1;
    // Option words sit between the type and the length, and a later word overrides an earlier one:
    // "nonorm", "norm" gives a normalized table.
    for (; i < nargs && args[i].isType(Arg::String); ++i) {
        const char *word = args[i];
        if (std::strcmp(word, "nonorm") == 0)
            norm = false;
        else if (std::strcmp(word, "nointerp") == 0)
            lookup = 0;
        else if (std::strcmp(word, "norm") == 0)
            norm = true;
        else if (std::strcmp(word, "interp") == 0)
            lookup = 1;
        else if (std::strcmp(word, "interp2") == 0)
            lookup = 2;
        else if (std::strcmp(word, "dynamic") == 0) {
            // dynamic also turns normalizing off, and further down forces truncating lookup
            // whatever interp word was given.
            norm = false;
            dynamic = true;
        } else {
            die("maketable", "Invalid string option \"%s\".", word);
            return nullptr;
        }
    }
    // The first non-string after the options is the length; NaN is refused here because
    // tableLength cannot take it.
    if (i >= nargs || !args[i].isType(Arg::Number) || std::isnan(static_cast<double>(args[i]))) {
        die("maketable", "%s", kUsage);
        return nullptr;
    }
    const int lengthArg = i;
    int length = tableLength(args[i]);
    if (length < 0) {
        die("maketable", "Negative table size.");
        return nullptr;
    }
    if (length > kMaxTableLength) {
        sonovar_warn("maketable", "Requesting larger than maximum table length.  Setting to %d.",
                     kMaxTableLength);
        length = kMaxTableLength;
    }
    // Zero-filled, so slots a type leaves alone read 0.
    double *table = length > 0 ? new double[length]() : nullptr;

    if (dynamic) {
        lookup = 0;
        // On any failure the table is freed and no handle is made.
        if (writeDynamicRecord(args, nargs, lengthArg, table, length) != 0) {
            delete[] table;
            return nullptr;
        }
    } else if (_dispatch_table(args, nargs, lengthArg + 1, &table, &length) != 0) {
        delete[] table;
        return nullptr;
    }
    // Normalizing comes after filling and divides by the largest magnitude, so the peak becomes 1
    // or -1.
    if (norm) normalize(table, length);

    // nointerp selects Truncate, interp2 the second-order interpolation, and interp or no word the
    // first-order one.
    TablePField::TableFunction fn = lookup == 0   ? TablePField::Truncate
                                    : lookup == 2 ? TablePField::Interpolate2ndOrder
                                                  : TablePField::Interpolate1stOrder;
    PField *field = new TablePField(table, length, fn);
    Handle h = createPFieldHandle(field);
    // When no handle is made, the field is given a reference and released at once, so it is not
    // left behind.
    if (!h) RefCounted::ref(field)->unref();
    return h;
}
