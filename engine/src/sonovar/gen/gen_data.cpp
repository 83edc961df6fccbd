// Generators that load values: a sound file (1), the call's own values or a
// data file (2), raw floats from a data file (3).
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "InputFile.h"
#include "Option.h"
#include "Sonovar.h"
#include "diskunits.h"
#include "fileopen.h"
#include "gen.h"
#include "message.h"
#include "sflopen.h"
#include "tables.h"

namespace {

constexpr size_t kGen1BlockBytes = 65536;

// A whole number of frames from a real count, without undefined
// conversions: NaN reads 0, and counts beyond any file are held at 2^62.
int64_t wholeFrames(double v) {
    if (!(v > 0)) return 0;
    return v >= 4611686018427387904.0 ? INT64_C(4611686018427387904) : static_cast<int64_t>(v);
}

// Appends the table to "dumpaudio.raw", made on the first dump of the
// process (an existing one replaced only with clobber) and kept open for
// later ones.
void dumpTable(const double *array, int64_t count) {
    static int fd = -1;
    if (fd < 0) {
        FileRefusal refusal;
        fd = open_file_for_writing("dumpaudio.raw", Option::clobber(), &refusal);
        if (fd < 0) {
            sonovar_warn("gen1", "Can't create \"dumpaudio.raw\": %s", file_refusal_text(refusal, errno));
            return;
        }
        std::fputs("Dumping audio (as double samps) to \"dumpaudio.raw\".\n", stderr);
    }
    const char *p = reinterpret_cast<const char *>(array);
    size_t left = static_cast<size_t>(count) * sizeof(double);
    while (left > 0) {
        const ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            sonovar_warn("gen1", "Can't write \"dumpaudio.raw\": %s", std::strerror(errno));
            return;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
}

// A number is one word of the file, read whole however long; a word past
// the longest string a score may hold is refused rather than held in
// memory.
constexpr int kMaxDataWord = 1 << 20;

enum class WordRead { Word, End, TooLong };

WordRead readWord(FILE *f, std::string &word) {
    word.clear();
    int c;
    while ((c = std::getc(f)) != EOF && std::isspace(c)) {}
    for (; c != EOF && !std::isspace(c); c = std::getc(f)) {
        if (word.size() == static_cast<size_t>(kMaxDataWord)) return WordRead::TooLong;
        word.push_back(static_cast<char>(c));
    }
    return word.empty() ? WordRead::End : WordRead::Word;
}

}  // namespace

double gen1(struct gen *g, const char *filename) {
    // pvals: duration, the file name's id, skip [, channel [, dump]].
    const double duration = g->nargs > 0 ? g->pvals[0] : 0.0;
    const double skipArg = g->nargs > 2 ? g->pvals[2] : 0.0;
    int channel = g->nargs > 3 ? gen_int(g->pvals[3]) : -1;
    const bool dump = g->nargs > 4 && g->pvals[4] != 0.0f;

    int format = 0, chans = 0;
    int64_t location = 0, samples = 0;
    double rate = 0;
    const int fd = open_sound_file("gen1", filename, nullptr, &format, &location, &rate, &chans, &samples);
    if (fd < 0) return die("gen1", "Can't open input file: \"%s\"!", filename ? filename : "");
    // Closes the file on every way out.
    struct Closer {
        int fd;
        ~Closer() { sfl_close(fd, 0, 0, 0, 0); }
    } closer{fd};
    if (rate != Sonovar::SR)
        sonovar_warn("gen1", "The input file sampling rate is %g, but the output rate is currently %g.", rate,
                     (double) Sonovar::SR);
    if (chans == 1) channel = -1;
    if (channel < -1 || channel >= chans)
        return die("gen1", "You asked for channel %d of a %d-channel file. (\"%s\")", channel, chans,
                   filename);

    // Durations and skips in seconds are cut to whole frames, not rounded.
    const int64_t fileFrames = samples / chans;
    int64_t frames = duration > 0   ? wholeFrames(duration * rate)
                     : duration < 0 ? wholeFrames(-duration)
                                    : fileFrames;
    const int64_t skip = skipArg >= 0 ? wholeFrames(skipArg * rate) : wholeFrames(-skipArg);
    if (skip >= fileFrames)
        return die("gen1", "The skip (%lld frames) is at or past the end of \"%s\" (%lld frames).",
                   (long long) skip, filename, (long long) fileFrames);
    if (skip + frames > fileFrames) frames = fileFrames - skip;
    const int stride = channel < 0 ? chans : 1;
    if (frames < 1) return die("gen1", "The duration asks for no frames of \"%s\".", filename);
    const int slot = g->slot < 0 ? -g->slot : g->slot;
    // Whole frames within the limit of sound-file tables.
    if (frames * stride > kMaxSoundTableLength) {
        frames = kMaxSoundTableLength / stride;
        sonovar_warn("gen1", "Requesting larger than maximum table length.  Setting to %d.",
                     static_cast<int>(frames * stride));
    }
    double *array = nullptr;
    int size = 0;
    const int64_t got =
        load_sound_frames(fd, format, chans, location, skip, frames, channel, kGen1BlockBytes, &array, &size);
    if (got == 0) return die("gen1", "The duration asks for no frames of \"%s\".", filename);
    if (got == -1) return die("gen1", "lseek problem");
    if (got == -3) return die("gen1", "Not enough memory for function table %d.", slot);
    if (got < 0)
        return errno == ENOMEM ? die("gen1", "Not enough memory for temporary buffer.")
                               : die("gen1", "read problem");
    g->array = array;
    g->size = size;
    fnscl(g);
    if (dump) dumpTable(array, size);
    return static_cast<double>(got);
}

double gen2(struct gen *g) {
    if (g->nargs == 1) {
        const int k = gen_int(g->pvals[0]);
        if (k < 0 || k > 50) return die("gen2", "Data file number must be between 1 and %d", 50);
        // Standard input would hold the score's thread for as long as the
        // terminal pleases.
        FILE *f = k > 0 ? legacy_datafile(k) : nullptr;
        if (!f) return die("gen2", "Call infile() to open the data file before using gen2.");
        std::rewind(f);
        int count = 0;
        std::string word;
        WordRead got = WordRead::End;
        while (count < g->size && (got = readWord(f, word)) == WordRead::Word)
            g->array[count++] = std::atof(word.c_str());
        if (got == WordRead::TooLong) {
            std::rewind(f);
            return die("gen2", "A word in data file %d is longer than %d characters (after %d values).", k,
                       kMaxDataWord, count);
        }
        const bool more = count == g->size && readWord(f, word) != WordRead::End;
        std::rewind(f);
        if (more) sonovar_warn("gen2", "Table not large enough to hold all the data in file.");
        for (int i = count; i < g->size; ++i) g->array[i] = 0;
        sonovar_advise("gen2", "%d values loaded into table.", count);
        return count;
    }
    const int count = g->nargs < g->size ? g->nargs : g->size;
    for (int i = 0; i < count; ++i) g->array[i] = g->pvals[i];
    return count;
}

double gen3(struct gen *g) {
    const int k = g->nargs > 0 ? gen_int(g->pvals[0]) : 0;
    if (k < 1 || k > 50) return die("gen3", "Data file number must be between 1 and %d", 50);
    FILE *f = legacy_datafile(k);
    if (!f) return die("gen3", "Call infile() to open the data file before using gen3.");
    std::rewind(f);
    int count = 0;
    float value;
    while (count < g->size && std::fread(&value, sizeof value, 1, f) == 1) g->array[count++] = value;
    std::rewind(f);
    for (int i = count; i < g->size; ++i) g->array[i] = 0;
    sonovar_advise("gen3", "%d values loaded into table.", count);
    return 0;
}
