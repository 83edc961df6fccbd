/*
 * Detects and checks the optional big-endian header of a linear-prediction analysis file, fills
 * the process-wide analheader, and leaves the file offset at the first frame. checkForHeader reads
 * the first eight bytes for the magic value and rewinds. A headerless file is accepted only when a
 * pole count was given, and frames then start at offset 0. Otherwise it reads the 32-byte header,
 * checks its size and pole count against the file and the request, and seeks past it. Every
 * failure returns die's value after its message.
 */
#include "lpcheader.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "lpcdefs.h"
#include "message.h"

LPCHeader analheader;

namespace {

// Assembles the bytes most significant first, then copies the bits into a signed int, so patterns
// above 0x7fffffff come out negative without a narrowing conversion; e.g. bytes 00 00 03 E7 give
// 999.
int32_t bigEndianInt(const unsigned char *b) {
    const uint32_t u =
        (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Reinterprets the same assembled 32 bits as a float's bit pattern, so the file's byte order, not
// the host's, decides the value.
float bigEndianFloat(const unsigned char *b) {
    const int32_t i = bigEndianInt(b);
    float f;
    std::memcpy(&f, &i, sizeof f);
    return f;
}

// Reads up to `size` bytes, going on after short reads; the count read.
ssize_t readFully(int fd, unsigned char *dest, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t r = read(fd, dest + got, size - got);
        // An interrupted read is retried; end of file (0) or any other error ends the loop, and
        // the caller sees a short count.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

int checkForHeader(int fd, int *npoles, float sr) {
    unsigned char first[8];
    if (readFully(fd, first, sizeof first) < static_cast<ssize_t>(sizeof first))
        return die("dataset", "Can't read analysis file.");
    // Rewinding puts a header, when present, at byte 0 for the full read below, and puts a
    // headerless file's first frame at offset 0.
    if (lseek(fd, 0, SEEK_SET) < 0) return die("dataset", "Can't read analysis file.");
    if (bigEndianInt(first + 4) != kLPCMagic) {
        // No magic means plain frames: usable only with a requested pole count, and the 0 returned
        // is their offset.
        if (*npoles != 0) return 0;
        return die("dataset", "You must specify the number of poles for this file!");
    }
    unsigned char raw[32];
    if (readFully(fd, raw, sizeof raw) < static_cast<ssize_t>(sizeof raw))
        return die("dataset", "Can't read analysis file header.");
    // analheader is filled before any check below, so after a rejected header it still holds that
    // header's fields.
    analheader.headersize = bigEndianInt(raw);
    analheader.lpmagic = bigEndianInt(raw + 4);
    analheader.npoles = bigEndianInt(raw + 8);
    analheader.nvals = bigEndianInt(raw + 12);
    analheader.framrate = bigEndianFloat(raw + 16);
    analheader.srate = bigEndianFloat(raw + 20);
    analheader.duration = bigEndianFloat(raw + 24);
    std::memcpy(analheader.text, raw + 28, sizeof analheader.text);
    sonovar_advise("dataset", "This is a csound-type data file with header.");

    // The header size places the first frame: one shorter than the header
    // itself or past the end of the file would read the header, or nothing,
    // as frames.
    struct stat st;
    if (fstat(fd, &st) != 0) return die("dataset", "Unable to stat dataset file.");
    // e.g. 16 is refused, being smaller than the 32 bytes just read, and so is 100000 for a file
    // of a few hundred bytes; 48 skips 16 bytes past the fixed fields.
    if (analheader.headersize < 32 || analheader.headersize > st.st_size)
        return die("dataset", "Bad header size %d.", analheader.headersize);
    if (lseek(fd, analheader.headersize, SEEK_SET) < 0) return die("dataset", "Bad lseek past header.");

    // The mismatch check comes before the range checks, so asking 12 of a 65-pole header reports
    // the mismatch.
    if (*npoles != 0 && *npoles != analheader.npoles)
        return die("dataset", "LPC header indicates %d poles--check your numbers.", analheader.npoles);
    if (analheader.npoles > MAXPOLES)
        return die("dataset", "LPC header %d poles > MAXPOLES (%d)!", analheader.npoles, MAXPOLES);
    if (analheader.npoles < 1) return die("dataset", "LPC header %d poles < 1!", analheader.npoles);
    if (*npoles == 0) {
        *npoles = analheader.npoles;
        sonovar_advise("dataset", "npoles set to %d", *npoles);
    }
    // A rate of 0 skips the comparison; a different rate only warns, and the file is still
    // accepted.
    if (sr != 0.0f && analheader.srate != sr)
        sonovar_warn("dataset", "Warning: LPC header SR (%.1f) != soundfile SR (%.1f)!",
                     static_cast<double>(analheader.srate), static_cast<double>(sr));
    // Always at least 32 here, so a header file's result can't be mistaken for a headerless file's
    // 0.
    return analheader.headersize;
}
