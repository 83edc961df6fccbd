/*
 * Fills table arrays for `maketable` types: harmonic and named waveforms, <partial, amp, phase>
 * triplets, Chebyshev sums, windows, random draws, literal values, and numbers from text, data or
 * sound files. Each type checks its TableValue arguments and returns die's result on bad input, or
 * 0 after filling. Most types write into the caller's array of `length` doubles. The literal,
 * datafile and soundfile types take pointers to the array and its length, so they can size or
 * replace the array themselves. Named waveforms go through wavetable_from_string, which builds
 * straight-line shapes with fill_linebrk_table and band-limited ones with fill_wave_table through
 * harmonics.
 */
#include "tabletypes.h"
#include "numeric.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "InputFile.h"
#include "Sonovar.h"
#include "datafile.h"
#include "fileopen.h"
#include "message.h"
#include "pfield_random.h"
#include "sfheaders.h"
#include "sflopen.h"
#include "tables.h"

namespace {

// Shared by every type that needs at least two slots to shape a cycle.
const char kTooShort[] = "Table length must be at least 2.";
// The "textfile" type may read a whole file, as it skips words that are not
// numbers; a file far larger than the text of the longest table is refused
// rather than read for long.
constexpr int64_t kMaxTextFileBytes = int64_t(64) << 20;
// Samples read at a time by the "soundfile" type.
constexpr int kSoundfileBlockSamples = 16384;

bool isNumber(const TableValue &v) { return v.type == Arg::Number; }

// The next word of at most 128 characters into `word`, as fscanf's "%128s"
// reads it, with every byte read taken from `budget`: a file may report a
// size far from what it gives. False at the end of the file, or when the
// budget has run out (`*over` set).
bool nextWord(FILE *f, char (&word)[129], int64_t &budget, bool *over) {
    // Each getc is paid for from the budget before the read, so a file that gives more bytes than
    // it reported still stops at the limit.
    int c;
    do {
        // Running out sets *over and returns false, since `!(*over = true)` is false; callers tell
        // this from a plain end of file by checking `over`.
        if (budget-- <= 0) return !(*over = true);
        c = std::getc(f);
    } while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    int n = 0;
    word[n++] = static_cast<char>(c);
    // At most 128 characters are taken. The character after a longer run stays unread, so the rest
    // of that run comes back as the next word.
    while (n < 128) {
        if (budget-- <= 0) return !(*over = true);
        c = std::getc(f);
        if (c == EOF || std::isspace(c)) break;
        word[n++] = static_cast<char>(c);
    }
    word[n] = '\0';
    return true;
}

// "X" of the harmonic words: a whole decimal number 1 .. 1000 that makes up
// the rest of the word; 0 when the rest is anything else.
int partialCount(const char *rest) {
    // An empty rest, or one longer than four characters, gives 0. "1000" passes, and "0012" passes
    // the digit test and becomes 12.
    if (!*rest || std::strlen(rest) > 4) return 0;
    for (const char *p = rest; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    const int x = std::atoi(rest);
    return x >= 1 && x <= 1000 ? x : 0;
}

// Amplitudes of harmonics 1 .. count, each given by `amp` (0 for none).
template <class Amp>
void harmonics(int count, Amp amp, double *table, int length) {
    // a[k - 1] holds the amplitude of harmonic k, so `count` is the highest harmonic and also the
    // array's length.
    std::vector<double> a(count);
    for (int k = 1; k <= count; ++k) a[k - 1] = amp(k);
    fill_wave_table(a.data(), count, table, length);
}

// An integer code from a number, defined for any value.
int integerPart(double v) { return saturate_int(v); }

}  // namespace

// Zeroes the table, then adds a sine for each nonzero amplitude, with harmonic k running k whole
// cycles. For example, length 4 with only k = 1 gives 0, 1, 0, -1.
void fill_wave_table(const double *values, int count, double *table, int length) {
    for (int i = 0; i < length; ++i) table[i] = 0.0;
    // Partials are walked from the highest down, and a zero amplitude adds nothing, so it is
    // skipped without a pass over the table.
    for (int k = count; k >= 1; --k) {
        const double amp = values[k - 1];
        if (amp == 0.0) continue;
        // k whole cycles over the table.
        const double w = 2.0 * M_PI * k / length;
        for (int i = 0; i < length; ++i) table[i] += amp * std::sin(w * i);
    }
}

// The tests run in order, and prefix tests catch longer words. Any word starting "sin" (such as
// "sine") is a sine, and "sawdown" is caught before the "sawX" test looks for a number. A null
// word is read as empty and reaches the error.
int wavetable_from_string(const char *word, double *table, int length, const char *category) {
    const char *w = word ? word : "";
    // h is half the length, rounded down. For an odd length such as 9, h is 4, the segments cover
    // 8 slots, and fill_linebrk_table gives the last slot the final value.
    const int h = length / 2;
    int x;
    if (std::strncmp(w, "sin", 3) == 0) {
        for (int i = 0; i < length; ++i) table[i] = std::sin(2.0 * M_PI * i / length);
        return 0;
    }
    if (std::strcmp(w, "saw") == 0 || std::strncmp(w, "sawd", 4) == 0) {
        // One straight segment from 1 down to -1 over the whole table.
        const double v[] = {1, static_cast<double>(length), -1};
        return fill_linebrk_table(v, 3, table, length);
    }
    if (std::strncmp(w, "sawu", 4) == 0) {
        const double v[] = {-1, static_cast<double>(length), 1};
        return fill_linebrk_table(v, 3, table, length);
    }
    // Sawtooth from its harmonics: harmonic k has amplitude 1/k. For example, "saw3" gives 1, 1/2
    // and 1/3.
    if (std::strncmp(w, "saw", 3) == 0 && (x = partialCount(w + 3)) > 0) {
        harmonics(
            x, [](int k) { return 1.0 / k; }, table, length);
        return 0;
    }
    if (std::strcmp(w, "square") == 0) {
        // -1 for h slots, then a zero-count step straight to 1, then 1 for h slots. For length 8
        // that is four slots low and four high.
        const double v[] = {-1, static_cast<double>(h), -1, 0, 1, static_cast<double>(h), 1};
        return fill_linebrk_table(v, 7, table, length);
    }
    if (std::strncmp(w, "square", 6) == 0 && (x = partialCount(w + 6)) > 0) {
        // Only odd harmonics sound, each at 1/k, the series of a square wave.
        harmonics(
            x, [](int k) { return k % 2 ? 1.0 / k : 0.0; }, table, length);
        return 0;
    }
    if (std::strcmp(w, "tri") == 0) {
        // Rises from -1 to 1 over h slots, then falls back to -1 over h more.
        const double v[] = {-1, static_cast<double>(h), 1, static_cast<double>(h), -1};
        return fill_linebrk_table(v, 5, table, length);
    }
    if (std::strncmp(w, "tri", 3) == 0 && (x = partialCount(w + 3)) > 0) {
        harmonics(
            x, [](int k) { return k % 2 ? 1.0 / (static_cast<double>(k) * k) : 0.0; }, table, length);
        return 0;
    }
    if (std::strcmp(w, "buzz") == 0) {
        // Plain "buzz" is ten harmonics of equal amplitude.
        harmonics(
            10, [](int) { return 1.0; }, table, length);
        return 0;
    }
    if (std::strncmp(w, "buzz", 4) == 0 && (x = partialCount(w + 4)) > 0) {
        harmonics(
            x, [](int) { return 1.0; }, table, length);
        return 0;
    }
    return die(category,
               "Invalid waveform string.  Choose from:\n\"sine\", \"saw\", \"sawX\", \"sawdown\", "
               "\"sawup\", \"square\", \"squareX\", \"tri\", \"triX\", \n\"buzz\", \"buzzX\", where "
               "'X' is number of partials.");
}

int wave_table(const TableValue *a, int n, double *table, int length) {
    const char *cat = "maketable (wave)";
    if (length < 2) return die(cat, "%s", kTooShort);
    // A string first argument picks a named waveform, and any arguments after it are ignored.
    if (n >= 1 && a[0].type == Arg::String) return wavetable_from_string(a[0].string, table, length, cat);
    // Otherwise every argument is a harmonic amplitude in order. With none, fill_wave_table leaves
    // the table all zeros.
    std::vector<double> amps(n);
    for (int i = 0; i < n; ++i) {
        if (!isNumber(a[i])) return die(cat, "Harmonic amplitudes must be numbers.");
        amps[i] = a[i].number;
    }
    fill_wave_table(amps.data(), n, table, length);
    return 0;
}

int wave3_table(const TableValue *a, int n, double *table, int length) {
    const char *cat = "maketable (wave3)";
    if (length < 2) return die(cat, "%s", kTooShort);
    // Arguments must come as whole triplets, so a count that is not a multiple of 3 is refused
    // before anything is written.
    if (n % 3 != 0) return die(cat, "Incomplete <partial, amp, phase> triplet.");
    for (int i = 0; i < n; ++i)
        if (!isNumber(a[i])) return die(cat, "Partials, amplitudes and phases must be numbers.");
    for (int i = 0; i < length; ++i) table[i] = 0.0;
    // Triplets are walked from the last to the first and summed into the zeroed table; a zero
    // amplitude adds nothing.
    for (int t = n - 3; t >= 0; t -= 3) {
        const double partial = a[t].number, amp = a[t + 1].number, phase = a[t + 2].number;
        if (amp == 0.0) continue;
        for (int i = 0; i < length; ++i) {
            // Partial 0 is a constant offset.
            const double s =
                partial == 0.0 ? 1.0 : std::sin(2.0 * M_PI * (phase / 360.0 + i / (length / partial)));
            table[i] += amp * s;
        }
    }
    return 0;
}

int cheby_table(const TableValue *a, int n, double *table, int length) {
    const char *cat = "maketable (cheby)";
    if (length < 2) return die(cat, "%s", kTooShort);
    if (n < 1) return die(cat, "Need at least one value.");
    for (int i = 0; i < n; ++i)
        if (!isNumber(a[i])) return die(cat, "Values must be numbers.");
    // Maps slot i to x = i/half − 1, spread from −1 upward. For length 8, half is 3.5, so i = 0
    // gives −1 and i = 7 gives 1.
    const double half = (length / 2) - 0.5;
    for (int i = 0; i < length; ++i) {
        // The first value is a divisor of x, not a coefficient.
        const double x = (i / half - 1.0) / a[0].number;
        // Chebyshev recurrence T[k+1] = 2x·T[k] − T[k−1]. a[k] weights T[k] for k ≥ 1, so T[0]
        // never enters the sum.
        double tPrev = 1.0, t = x, sum = 0.0;  // T[0], T[1]
        for (int k = 1; k < n; ++k) {
            sum += a[k].number * t;
            const double next = 2.0 * x * t - tPrev;
            tPrev = t;
            t = next;
        }
        table[i] = sum;
    }
    return 0;
}

int window_table(const TableValue *a, int n, double *table, int length) {
    const char *cat = "maketable (window)";
    if (length < 2) return die(cat, "%s", kTooShort);
    if (n != 1) return die(cat, "Missing window type.");
    int type;
    if (a[0].type == Arg::Number) {
        // A numeric code is truncated: 1 is Hanning and 2 is Hamming, and any other code is
        // refused.
        type = integerPart(a[0].number);
        if (type != 1 && type != 2) return die(cat, "Unsupported window type (%d).", type);
    } else if (a[0].type == Arg::String) {
        if (std::strcmp(a[0].string, "hanning") == 0)
            type = 1;
        else if (std::strcmp(a[0].string, "hamming") == 0)
            type = 2;
        else
            return die(cat, "Unsupported window type \"%s\".", a[0].string);
    } else {
        return die(cat, "Window type must be string or numeric code.");
    }
    // The periodic forms: the divisor is the length, so the window tiles.
    const double a0 = type == 1 ? 0.5 : 0.54, a1 = type == 1 ? 0.5 : 0.46;
    // For example, Hanning at length 4 gives 0, 0.5, 1, 0.5.
    for (int i = 0; i < length; ++i) table[i] = a0 - a1 * std::cos(2.0 * M_PI * i / length);
    return 0;
}

int random_table(const TableValue *a, int n, double *table, int length) {
    const char *cat = "maketable (random)";
    const char *usage =
        "\n   usage: table = maketable(\"random\", size, type, min, max[, seed])\n"
        "          where <type> is \"linear\", \"low\", \"high\", \"triangle\", \"gaussian\", "
        "\"cauchy\"\nOR\n   usage: table = maketable(\"random\", size, \"prob\", min, max, mid, "
        "tight[, seed])\n";
    // The type, min and max are all required before the type is read.
    if (n < 3) return die(cat, "%s", usage);
    if (length < 2) return die(cat, "%s", kTooShort);
    int code;
    if (a[0].type == Arg::Number) {
        // A numeric code is used as given; makeRandomSource returning null rejects codes it does
        // not know.
        code = integerPart(a[0].number);
    } else if (a[0].type == Arg::String) {
        static const struct {
            const char *word;
            int code;
        } kWords[] = {{"linear", 0},   {"even", 0},     {"low", 1},    {"high", 2},
                      {"triangle", 3}, {"gaussian", 4}, {"cauchy", 5}, {"prob", 6}};
        code = -1;
        for (const auto &w : kWords)
            if (std::strcmp(a[0].string, w.word) == 0) code = w.code;
        if (code < 0) return die(cat, "%s", usage);
    } else {
        return die(cat, "Distribution type must be string or number.");
    }
    for (int i = 1; i < n; ++i)
        if (!isNumber(a[i])) return die(cat, "%s", usage);
    double min = a[1].number, max = a[2].number;
    if (min == max) return die(cat, "<min> must be lower than <max>.");
    // Bounds given high-first are swapped, so only equal bounds are refused.
    if (min > max) std::swap(min, max);
    double mid = 0.0, tight = 0.0;
    int seedIndex = 3;
    // Only "prob" (code 6) takes mid and tight, which moves the optional seed from the fourth data
    // argument to the sixth.
    if (code == 6) {
        if (n < 5) return die(cat, "%s", usage);
        mid = a[3].number;
        if (!(mid >= min && mid <= max)) return die(cat, "<mid> must be between <min> and <max>.");
        tight = a[4].number;
        if (tight < 0.0) {
            sonovar_warn(cat, "<tight> must be zero or greater ... setting to zero.");
            tight = 0.0;
        }
        seedIndex = 5;
    }
    uint32_t seed = n > seedIndex ? seedFromNumber(a[seedIndex].number) : 0;
    // An absent seed, or one that converts to 0, falls back to the time of day.
    if (seed == 0) seed = timeOfDaySeed();
    Random *gen = makeRandomSource(code, min, max, mid, tight, seed);
    if (!gen) return die(cat, "Unsupported distribution type %d.", code);
    // The generator is referenced for the fill and released at once after it.
    RefCounted::ref(gen);
    for (int i = 0; i < length; ++i) table[i] = gen->value();
    gen->unref();
    return 0;
}

int literal_table(const TableValue *a, int n, double **table, int *length) {
    const char *cat = "maketable (literal)";
    for (int i = 0; i < n; ++i)
        if (!isNumber(a[i])) return die(cat, "Table values must be numbers.");
    // A length of 0 sizes the table to the values given. The old array is replaced by a zeroed one
    // of n doubles.
    if (*length == 0) {
        // A table must hold something for lookups to read.
        if (n == 0) return die(cat, "A table needs at least one value.");
        delete[] * table;
        *table = new double[n]();
        *length = n;
    }
    // Copies as many values as fit. Extra values are dropped with a warning. A shortfall leaves
    // the zeros already in the array and is only advised.
    const int m = n < *length ? n : *length;
    for (int i = 0; i < m; ++i) (*table)[i] = a[i].number;
    if (*length > n)
        sonovar_advise(cat,
                       "Table is larger than the number of elements given to fill it.  "
                       "Adding zeros to pad.");
    else if (*length < n)
        sonovar_warn(cat, "Table is large enough for only %d numbers.", *length);
    return 0;
}

int textfile_table(const TableValue *a, int n, double *table, int length) {
    const char *cat = "maketable (textfile)";
    if (length < 2) return die(cat, "%s", kTooShort);
    if (n < 1) return die(cat, "Usage: table = maketable(\"textfile\", size, filename)");
    if (a[0].type != Arg::String) return die(cat, "File name must be a string.");
    const char *name = a[0].string;
    FileRefusal refusal;
    // The open is refused for files past the byte limit; `refusal` says why, and kSystem means
    // errno carries the reason.
    FILE *f = fopen_file_for_reading(name, "r", &refusal, kMaxTextFileBytes);
    if (!f && refusal == FileRefusal::kSystem) return die(cat, "Can't open file \"%s\".", name);
    if (!f) return die(cat, "Can't open file \"%s\": %s.", name, file_refusal_text(refusal, errno));
    char word[129];
    int stored = 0;
    bool warned = false;
    // One byte over the limit tells a file that is too large.
    int64_t budget = kMaxTextFileBytes + 1;
    bool over = false;
    // Reads until the table is full or the words run out.
    while (stored < length && nextWord(f, word, budget, &over)) {
        char *end;
        errno = 0;
        const double v = std::strtod(word, &end);
        // Words that are not numbers are skipped, with only the first one warned about.
        if (end == word) {
            if (!warned) sonovar_warn(cat, "File contains some text that can't be converted to a number.");
            warned = true;
            continue;
        }
        // Only overflow to ±HUGE_VAL is fatal. Underflowed values are stored as strtod returns
        // them.
        if (errno == ERANGE && std::fabs(v) == HUGE_VAL) {
            std::fclose(f);
            return die(cat, "A number in the file can't be represented as a double.");
        }
        table[stored++] = v;
    }
    // One more word is read when the table is full, to warn of extra numbers. If the budget runs
    // out there, the file is still refused below.
    if (stored == length && nextWord(f, word, budget, &over))
        sonovar_warn(cat, "File \"%s\" has more than %d numbers.", name, length);
    std::fclose(f);
    if (over)
        return die(cat, "Can't open file \"%s\": %s.", name, file_refusal_text(FileRefusal::kTooLarge, 0));
    if (stored == length) {
        sonovar_advise(cat, "%d values loaded into table.", stored);
    } else {
        sonovar_warn(cat, "Only %d values loaded into table, followed by %d padding zeros.", stored,
                     length - stored);
        // A short file gets its remaining slots zeroed.
        for (int i = stored; i < length; ++i) table[i] = 0.0;
    }
    return 0;
}

int datafile_table(const TableValue *a, int n, double **table, int *length) {
    const char *cat = "maketable (datafile)";
    if (n < 1) return die(cat, "Usage: table = maketable(\"datafile\", size, filename, number_type)");
    if (a[0].type != Arg::String || !a[0].string || !*a[0].string)
        return die(cat, "File name must be a string.");
    const char *name = a[0].string;
    int format = DataFile::kFloat;
    if (n >= 2) {
        // A non-string or unknown format name gives -1.
        format = a[1].type == Arg::String ? DataFile::formatStringToCode(a[1].string) : -1;
        if (format < 0)
            return die(cat,
                       "File number type must be a string \"double\", \"float\", \"int\", "
                       "\"int64\", \"int32\", \"int16\" or \"byte\"");
    }
    DataFile file(name, 1000, 1.0);
    if (file.openFileRead() != 0) return die(cat, "Can't open file.");
    // The header gives the count of values, or a negative count on failure.
    const long count = file.readHeader(1000, format, false);
    if (count < 0) return die(cat, "Can't read file.");
    long len = *length;
    // A length of 0 sizes the table to the file's count, refusing empty files and counts above
    // kMaxTableLength.
    if (len == 0) {
        // A header with no values behind it would make an empty table.
        if (count == 0) return die(cat, "File \"%s\" holds no values.", name);
        if (count > kMaxTableLength) return die(cat, "File \"%s\" holds too many values.", name);
        delete[] * table;
        *table = new double[count]();
        *length = static_cast<int>(count);
        len = count;
    }
    // Reads the smaller of the file's count and the table's length; any extra values in the file
    // are left unread.
    const long m = count < len ? count : len;
    file.readFile(*table, m);
    if (len < count)
        sonovar_warn(cat, "File \"%s\" has %ld more numbers than table, which has %ld.", name, count - len,
                     len);
    else if (len == count)
        sonovar_advise(cat, "%ld values loaded into table.", len);
    else {
        sonovar_warn(cat, "Only %ld values loaded into table, followed by %ld padding zero%s.", m, len - m,
                     len - m > 1 ? "s" : "");
        // Slots past the values read are written as zeros.
        for (long i = m; i < len; ++i) (*table)[i] = 0.0;
    }
    return 0;
}

int soundfile_table(const TableValue *a, int n, double **table, int *length) {
    const char *cat = "maketable (soundfile)";
    // The caller's array goes at once, so a failure leaves nothing to release.
    delete[] * table;
    *table = nullptr;
    *length = 0;
    if (n < 1)
        return die(
            cat,
            "\nUsage: table = maketable(\"soundfile\", size=0, filename[, duration[, inskip[, inchan]]])");
    if (a[0].type != Arg::String || !a[0].string) return die(cat, "File name must be a string.");
    if (n > 1 && !isNumber(a[1])) return die(cat, "<duration> must be a number.");
    if (n > 2 && !isNumber(a[2])) return die(cat, "<inskip> must be a number.");
    if (n > 3 && !isNumber(a[3])) return die(cat, "<inchan> must be a number.");
    const char *name = a[0].string;
    const double duration = n > 1 ? a[1].number : 0.0;
    const double inskip = n > 2 ? a[2].number : 0.0;
    // A channel of -1 keeps every channel, interleaved.
    const int channel = n > 3 ? saturate_int(a[3].number) : -1;

    int format = 0, chans = 0;
    int64_t location = 0, samples = 0;
    double rate = 0;
    const int fd = open_sound_file(cat, name, nullptr, &format, &location, &rate, &chans, &samples);
    if (fd < 0) return -1;
    // Closes the sound file on every return after it opens.
    struct Closer {
        int fd;
        ~Closer() { sfl_close(fd, 0, 0, 0, 0); }
    } closer{fd};
    if (rate != Sonovar::SR)
        sonovar_warn(cat, "The input file sampling rate is %g, but the output rate is currently %g.", rate,
                     (double) Sonovar::SR);
    // Valid channels run from −1 to chans − 1.
    if (channel < -1 || channel >= chans)
        return die(cat, "You asked for channel %d of a %d-channel file. (\"%s\")", channel, chans, name);

    // Durations and skips in seconds go to the nearest frame; negative ones
    // count frames.
    auto frameCount = [](double v) -> int64_t {
        // Non-positive and NaN values give 0 frames; very large ones are clamped before the
        // conversion.
        if (!(v > 0)) return 0;
        return v >= 4611686018427387904.0 ? INT64_C(4611686018427387904) : static_cast<int64_t>(v);
    };
    const int64_t fileFrames = samples / chans;
    // A positive duration is seconds rounded to frames, for example 1.5 s at 44100 Hz: 66150.5
    // becomes 66150. A negative one counts frames, and 0 means the whole file.
    int64_t wanted = duration > 0   ? frameCount(duration * rate + 0.5)
                     : duration < 0 ? frameCount(-duration)
                                    : fileFrames;
    const int64_t skip = inskip >= 0 ? frameCount(inskip * rate + 0.5) : frameCount(-inskip);
    if (skip >= fileFrames)
        return die(cat, "The skip (%lld frames) is at or past the end of \"%s\" (%lld frames).",
                   (long long) skip, name, (long long) fileFrames);
    // The request is trimmed at the file's end, so skip + wanted never passes fileFrames.
    if (skip + wanted > fileFrames) wanted = fileFrames - skip;
    if (wanted < 1) return die(cat, "The duration asks for no frames of \"%s\".", name);
    // Reading every channel stores chans values per frame; one channel stores one.
    const int stride = channel < 0 ? chans : 1;
    // Whole frames within the limit of sound-file tables.
    if (wanted > kMaxSoundTableLength / stride) {
        wanted = kMaxSoundTableLength / stride;
        sonovar_warn(cat, "Requesting larger than maximum table length.  Setting to %d.",
                     static_cast<int>(wanted * stride));
    }
    double *array = nullptr;
    int values = 0;
    const int64_t got = load_sound_frames(
        fd, format, chans, location, skip, wanted, channel,
        static_cast<size_t>(kSoundfileBlockSamples) * sfh_data_format_to_bytes_per_sample(format), &array,
        &values);
    // The loader returns frames read, or a negative code: −1 is a seek failure, −3 is a table too
    // long, and other negatives are read errors reported through errno.
    if (got == 0) return die(cat, "The duration asks for no frames of \"%s\".", name);
    if (got == -1) return die(cat, "File seek error: %s", std::strerror(EINVAL));
    if (got == -3) return die(cat, "File \"%s\" is too long for a table.", name);
    if (got < 0) return die(cat, "File read error: %s", std::strerror(errno));
    *table = array;
    *length = values;
    return 0;
}
