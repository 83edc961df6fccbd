// The legacy disk sound-file layer: opening units, the block buffer's
// reads, writes and steps, the sample routines, positioning for a note and
// cleaning.
#include "diskunits.h"

#include "disk_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Option.h"
#include "Sonovar.h"
#include "fileopen.h"
#include "layout.h"
#include "message.h"
#include "numeric.h"
#include "sfheaders.h"
#include "stringids.h"

namespace {

LegacyUnit g_units[kLegacyUnits];

// Set by check_byte_order for the file being opened.
int swap = 0;
int isNext = 0;

// A tape's length is unknown: its reads may go this far.
constexpr int64_t kTapeSize = 999999999;

int16_t get16(const unsigned char *b) {
    int16_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}
void put16(unsigned char *b, int16_t v) { std::memcpy(b, &v, sizeof v); }
float getf(const unsigned char *b) {
    float v;
    std::memcpy(&v, b, sizeof v);
    return v;
}
void putf(unsigned char *b, float v) { std::memcpy(b, &v, sizeof v); }

// A sample value truncated to an integer and kept in 16 bits, as a 16-bit
// store of the integer does.
int16_t to16(float v) {
    const uint32_t i = static_cast<uint32_t>(saturate_int(v));
    return static_cast<int16_t>(static_cast<uint16_t>(i & 0xffffu));
}

bool hostIsBigEndian() {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

int frameBytes(const LegacyUnit &u) { return u.sfdesc.chans * u.sfdesc.bytesPerSample; }

// The unit fno when its descriptor is open and its samples are `bytes`
// wide (0: any width).
LegacyUnit *usable(int fno, int bytes) {
    LegacyUnit *u = legacy_unit(fno);
    if (!u || u->sfd < 0 || u->sndbuf.empty() || u->bufsize <= 0) return nullptr;
    if (bytes && u->sfdesc.bytesPerSample != bytes) return nullptr;
    return u;
}

bool chunkedKind(int kind) { return kind == SFH_AIFF || kind == SFH_AIFC || kind == SFH_RIFF; }

// Reads where the chunks of a FORM or RIFF unit's file lie (the whole walk),
// as the unit finds them at opening and after rewriting the header, which
// may lay out anew what precedes the sound; `before`: the layout before that
// rewrite. False, with nothing known, when they cannot be read or put the
// sound elsewhere than the unit's header record does.
bool findLayout(LegacyUnit &u, const SfhLayout *before) {
    SfhLayout found;
    u.layoutknown = sfh_read_layout(u.sfd, &found, before) == 0 && found.data_location == u.headersize;
    if (u.layoutknown) u.layout = found;
    return u.layoutknown;
}

// The layout of a FORM or RIFF unit's file where the unit found its chunks,
// with the sizes the file holds now: a few reads. Null when the unit could
// not read them, or when they no longer lie where it found them: another
// program has rewritten the file, and from then on the unit takes nothing
// more into its sound, nor writes a size at its close, so that the file
// stays as that program left it.
const SfhLayout *unitLayout(LegacyUnit &u) {
    if (!u.layoutknown || u.layoutlost) return nullptr;
    if (sfh_check_layout(u.sfd, &u.layout) == 0) return &u.layout;
    u.layoutlost = true;
    return nullptr;
}

// False once another program has rewritten the file of a FORM or RIFF unit
// (checked now): from then on nothing more is written to it. A unit that
// could not read its chunks at opening has nothing to hold them to.
bool chunksHold(LegacyUnit &u) {
    if (!chunkedKind(u.sfdesc.kind) || (!u.layoutknown && !u.layoutlost)) return true;
    return unitLayout(u) != nullptr;
}

// The end of the sound of unit u's file, laid out as `l` (u's chunks, just
// found in place): where its chunk ends, or where what the units open on
// the file have written past it (not yet in its sizes) ends, if further.
// *walkFrom: where a walk over the chunks that follow it starts, a chunk's
// head (or past the end of the file), so that samples are never read as one.
// What a unit wrote before another program moved the chunks lies where that
// program may have put anything: each other unit's chunks are checked now,
// so that the answer does not depend on which unit happened to look first.
int64_t soundEndNow(LegacyUnit &u, const SfhLayout &l, int64_t *walkFrom) {
    int64_t end = l.sound_end, from = l.after_sound;
    for (LegacyUnit &o : g_units)
        if (o.sfd >= 0 && o.status != 0 && o.writtenend > 0 && legacydisk::sameFile(o, u) &&
            (&o == &u || unitLayout(o))) {
            end = std::max(end, o.writtenend);
            from = std::max(from, o.resume);
        }
    if (walkFrom) *walkFrom = from;
    return end;
}

// What a write of `count` bytes at file offset `pos` takes into the sound.
struct TakeIn {
    bool unreadable = false;           // the chunks cannot be read as the unit found them
    SfhChunk needed{};                 // a chunk the file needs that the write would reach (tag "" none)
    int64_t gapFrom = 0, gapTo = 0;    // the file's bytes between the sound and the write
    int64_t restFrom = 0, restTo = 0;  // the rest of a chunk the write ends in
    int64_t end = 0;                   // where the sound then ends
    int64_t resume = 0;                // where a walk past it then starts
};

// Plans the write from the file's chunks as they lie now and what the units
// open on the file have written past them, so that whichever unit writes,
// the sound grows only over chunks the file can do without, and what lies
// between the sound and the write is silence, as a hole past the end of a
// file reads. Where the write ends inside a chunk, or inside zero bytes that
// a chunk follows, the sound takes in the rest of them too: what the write
// left of a chunk would be no chunk, and left zeros would put the next chunk
// where no walk from the end of the sound finds it. False for a file with no
// chunks to plan by: the write takes nothing in.
bool planTakeIn(LegacyUnit &u, int64_t pos, int64_t count, TakeIn *t) {
    if (!chunkedKind(u.sfdesc.kind)) return false;
    const SfhLayout *l = unitLayout(u);
    if (!l) {
        t->unreadable = true;
        return true;
    }
    const int64_t end = pos + count;
    t->end = end;
    int64_t from = 0;
    const int64_t known = soundEndNow(u, *l, &from);
    if (end <= known) return true;
    SfhReach reach;
    if (sfh_reach(u.sfd, *l, from, end, &reach) != 0) {
        t->unreadable = true;
        return true;
    }
    if (reach.needed.tag[0]) {
        t->needed = reach.needed;
        return true;
    }
    const int64_t length = l->length;
    const SfhChunk &c = reach.last;
    if (c.tag[0] && end < c.end && end < length) {
        t->restFrom = end;
        t->restTo = std::min(c.end, length);
        t->end = t->resume = t->restTo;
    } else if (reach.next >= 0) {
        t->end = t->resume = reach.next;
    } else {
        t->resume = std::max(end, length);
    }
    if (known < std::min(pos, length)) {
        t->gapFrom = known;
        t->gapTo = std::min(pos, length);
    }
    return true;
}

bool zeroRange(int fd, int64_t from, int64_t to) {
    static const unsigned char zeros[4096] = {};
    while (from < to) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(to - from, sizeof zeros));
        const ssize_t w = pwrite(fd, zeros, piece, static_cast<off_t>(from));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        from += w;
    }
    return true;
}

// The end of the sound a NeXT/Sun header counts now: another unit on the
// same file may have grown it. (A size the reader takes as unknown leaves
// what the unit counted at opening.)
int64_t countedEnd(const LegacyUnit &u) {
    if (u.sfdesc.kind != SFH_NEXT) return u.soundend;
    unsigned char b[4];
    if (pread(u.sfd, b, sizeof b, 8) != static_cast<ssize_t>(sizeof b)) return u.soundend;
    const uint32_t size = sfh_char_to_ubint(b);
    if (size <= 24 || size == 0xFFFFFFFFu) return u.soundend;
    return std::max<int64_t>(u.soundend, u.headersize + int64_t(size));
}

// Grows the header's sizes to take in the samples the unit wrote past the
// end of the sound they count now, each size only growing: whatever else
// follows the sound (a recorder's LIST or APPL chunk, a longer NeXT/Sun
// remainder) stays what it was, a sound chunk longer than its frame count
// keeps its length, a size another unit on the same file has grown stays,
// and a file only opened and closed keeps every byte.
void countWrites(LegacyUnit &u) {
    if (u.status == 0 || u.writtenend <= 0) return;
    if (chunkedKind(u.sfdesc.kind)) {
        // Chunks that no longer lie where the unit found them get no size
        // from it; and no size counts more than the file holds (another
        // program may have cut it back).
        const SfhLayout *l = unitLayout(u);
        if (!l) return;
        const int64_t end = std::min(u.writtenend, l->length);
        if (sfh_grow_layout(u.sfd, *l, end, frameBytes(u)) != 0)
            std::fputs("putlength: Can't update header data size\n", stderr);
        else if (end - u.headersize > u.sfdesc.dataBytes && end - u.headersize <= INT32_MAX)
            u.sfdesc.dataBytes = static_cast<int32_t>(end - u.headersize);
        return;
    }
    // Nor here does a size count past the end of the file.
    const int64_t length = sfh_file_length(u.sfd);
    const int64_t end = length >= 0 ? std::min(u.writtenend, length) : u.writtenend;
    if (end > countedEnd(u)) putdataend(u.sfd, &u.sfdesc, end);
}

void closeUnit(LegacyUnit &u) {
    if (u.sfd < 0) return;
    countWrites(u);
    close(u.sfd);
    u.sfd = -1;
}

int closeAll(bool mayExit) {
    for (LegacyUnit &u : g_units) closeUnit(u);
    if (mayExit && Option::exitOnError()) {
        std::fflush(stdout);
        std::exit(1);
    }
    return 0;
}

// After a full block: step back over it, check its peaks, write it, read
// the next one.
int flushAndRead(int fno, LegacyUnit &u) {
    u.pointer = u.bufsize;
    if (_backup(fno) < 0) return -1;
    if (!u.peakoff) _chkpeak(fno);
    if (_writeit(fno) < 0) return -1;
    const int64_t r = _readit(fno);
    u.pointer = 0;
    return r < 0 ? -1 : 0;
}

int addOut(float *frame, int fno, int bytes) {
    LegacyUnit *u = usable(fno, bytes);
    if (!u || !frame) return -1;
    unsigned char *b = u->sndbuf.data() + static_cast<size_t>(u->pointer) * bytes;
    for (int c = 0; c < u->sfdesc.chans; ++c, b += bytes) {
        if (bytes == 2)
            put16(b, to16(static_cast<float>(get16(b)) + frame[c]));
        else
            putf(b, getf(b) + frame[c]);
    }
    u->pointer += u->sfdesc.chans;
    if (u->pointer >= u->bufsize) return flushAndRead(fno, *u);
    return 0;
}

int layOut(float *frame, int *chlist, int fno, int bytes) {
    LegacyUnit *u = usable(fno, bytes);
    if (!u || !frame || !chlist) return -1;
    unsigned char *b = u->sndbuf.data() + static_cast<size_t>(u->pointer) * bytes;
    for (int c = 0; c < u->sfdesc.chans; ++c, b += bytes) {
        if (!chlist[c]) continue;
        if (bytes == 2)
            put16(b, to16(frame[c]));
        else
            putf(b, frame[c]);
    }
    u->pointer += u->sfdesc.chans;
    if (u->pointer >= u->bufsize) return flushAndRead(fno, *u);
    return 0;
}

int wipeOut(float *frame, int fno, int bytes) {
    LegacyUnit *u = usable(fno, bytes);
    if (!u || !frame) return -1;
    unsigned char *b = u->sndbuf.data() + static_cast<size_t>(u->pointer) * bytes;
    for (int c = 0; c < u->sfdesc.chans; ++c, b += bytes) {
        if (bytes == 2)
            put16(b, to16(frame[c]));
        else
            putf(b, frame[c]);
    }
    u->pointer += u->sfdesc.chans;
    if (u->pointer < u->bufsize) return 0;
    // setnote read the block it stands on, so the first flush after it
    // steps back over that block; the buffer is wholly overwritten before
    // each later flush, which therefore follows the last write directly.
    if (u->wipe_is_off) {
        if (_backup(fno) < 0) return -1;
        u->wipe_is_off = false;
    }
    if (!u->peakoff) _chkpeak(fno);
    const int64_t w = _writeit(fno);
    u->pointer = 0;
    return w < 0 ? -1 : 0;
}

int getIn(float *frame, int fno, int bytes) {
    LegacyUnit *u = usable(fno, bytes);
    if (!u || !frame) return -1;
    const unsigned char *b = u->sndbuf.data() + static_cast<size_t>(u->pointer) * bytes;
    for (int c = 0; c < u->sfdesc.chans; ++c, b += bytes)
        frame[c] = bytes == 2 ? static_cast<float>(get16(b)) : getf(b);
    u->pointer += u->sfdesc.chans;
    if (u->pointer >= u->bufsize) {
        u->pointer = 0;
        return static_cast<int>(_readit(fno));
    }
    return static_cast<int>(u->blockbytes);
}

bool writableKind(int kind) {
    return kind == SFH_NEXT || kind == SFH_AIFC || kind == SFH_RIFF || kind == SFH_RAW || kind == SFH_IRCAM ||
           kind == SFH_AIFF;
}

// The number of bytes `seconds` (above 0) or -`seconds` frames make, for
// frames of `frame` bytes, as whole frames.
int64_t framesToBytes(float v, int frame) {
    const int64_t frames = v > 0 ? saturate_int64(static_cast<double>(v) * SR() + 0.5) : saturate_int64(-v);
    const int64_t limit = INT64_C(1) << 40;
    return std::min(std::max<int64_t>(frames, 0), limit) * frame;
}

void cleanReport(const char *text) { std::fputs(text, stderr); }

}  // namespace

namespace legacydisk {

const SFCODE ampcode = {1, static_cast<int16_t>(sizeof(SFCODE) + sizeof(SFMAXAMP))};

void swapSamples(unsigned char *buf, int64_t count, int bytesPerSample) {
    if (bytesPerSample != 2 && bytesPerSample != 4) return;
    for (int64_t i = 0; i + bytesPerSample <= count; i += bytesPerSample)
        std::reverse(buf + i, buf + i + bytesPerSample);
}

ssize_t readFull(int fd, void *buf, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t r = read(fd, static_cast<char *>(buf) + done, count - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return done ? static_cast<ssize_t>(done) : -1;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

ssize_t writeFull(int fd, const void *buf, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t w = write(fd, static_cast<const char *>(buf) + done, count - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return done ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(done);
}

ssize_t writeSamples(LegacyUnit &u, const void *buf, size_t count) {
    // The descriptor's own position: a header rewrite moves it without
    // the unit's block position knowing.
    const off_t pos = lseek(u.sfd, 0, SEEK_CUR);
    if (pos < 0) return -1;
    if (int64_t(pos) - u.headersize + int64_t(count) > INT32_MAX) {
        errno = EFBIG;
        return -1;
    }
    // Past the sound its header counted, the file's chunks decide what the
    // write may take in (even within what units wrote there: another program
    // may have laid chunks there since); within it, they must still lie where
    // the unit found them, or the write would land in that program's bytes.
    TakeIn t;
    const bool past = int64_t(pos) + int64_t(count) > u.soundend;
    const bool planned = past && planTakeIn(u, pos, int64_t(count), &t);
    if (planned) {
        if (t.unreadable || t.needed.tag[0]) {
            errno = EPERM;
            return -1;
        }
        if (!zeroRange(u.sfd, t.gapFrom, t.gapTo) || !zeroRange(u.sfd, t.restFrom, t.restTo)) return -1;
    } else if (!past && !chunksHold(u)) {
        errno = EPERM;
        return -1;
    }
    const ssize_t w = writeFull(u.sfd, buf, count);
    if (w > 0) {
        u.filepointer += w;
        u.originalsize = std::max(u.originalsize, u.filepointer);
        u.writtenend = std::max<int64_t>(u.writtenend, int64_t(pos) + w);
        if (planned && size_t(w) == count) {
            u.writtenend = std::max(u.writtenend, t.end);
            u.resume = std::max(u.resume, t.resume);
        }
    }
    return w;
}

int64_t soundEnd(const LegacyUnit &u) { return std::max(u.soundend, u.writtenend); }

bool sameFile(const LegacyUnit &a, const LegacyUnit &b) {
    return a.sfst.st_dev == b.sfst.st_dev && a.sfst.st_ino == b.sfst.st_ino;
}

int64_t samplesEnd(LegacyUnit &u) {
    const int64_t length = sfh_file_length(u.sfd);
    if (length < 0) return INT64_MAX;
    if (!chunkedKind(u.sfdesc.kind)) return length;
    const SfhLayout *l = unitLayout(u);
    // Of a file another program has rewritten, the sound its header counted
    // when the unit opened it, whenever the unit found out: what lies past
    // that now is the other program's, and what the unit saw of the file
    // since depends on when it happened to look.
    if (!l && u.layoutlost) return std::min(u.soundend, length);
    return l ? std::min(soundEndNow(u, *l, nullptr), length) : length;
}

bool chunksInPlace(const char *name, LegacyUnit &u, int fno) {
    if (chunksHold(u)) return true;
    refuseLostChunks(name, fno);
    return false;
}

void refuseLostChunks(const char *name, int fno) {
    sonovar_warn(name,
                 "File %d: its chunks can no longer be read as they lay when it was opened, so nothing more "
                 "is written to it.",
                 fno);
}

bool spanWritable(const char *name, LegacyUnit &u, int fno, int64_t pos, int64_t count) {
    TakeIn t;
    if (pos + count <= u.soundend) {
        if (chunksHold(u)) return true;
        t.unreadable = true;
    } else if (!planTakeIn(u, pos, count, &t)) {
        return true;
    }
    // Of a file another program has rewritten, a format chunk it laid where
    // the write would reach is named.
    SfhLayout now;
    if (t.unreadable && u.layoutlost && sfh_read_layout(u.sfd, &now) == 0 &&
        now.format_start >= now.after_sound && now.format_start < pos + count) {
        t.needed.start = now.format_start;
        std::memcpy(t.needed.tag, now.riff ? "fmt " : "COMM", 5);
    } else if (t.unreadable) {
        refuseLostChunks(name, fno);
        return false;
    }
    if (!t.needed.tag[0]) return true;
    sonovar_warn(name,
                 "File %d: writing bytes %lld to %lld would reach its \"%s\" chunk at byte %lld, which the "
                 "file needs to be read: nothing is written.",
                 fno, static_cast<long long>(pos), static_cast<long long>(pos + count), t.needed.tag,
                 static_cast<long long>(t.needed.start));
    return false;
}

bool writableUnit(const LegacyUnit &u, int fno) {
    if (u.status != 0) return true;
    sonovar_warn(nullptr, "fno %d is write-protected!\n", fno);
    closesf();
    return false;
}

LegacyUnit *argUnit(const char *name, float v) {
    const int fno = saturate_int(v);
    LegacyUnit *u = legacy_unit(fno);
    if (!u) die(name, "File number %d is not between 0 and %d.", fno, kLegacyUnits - 1);
    return u;
}

bool headerRewritable(const char *name, const LegacyUnit &u, int fno) {
    struct stat st;
    if (fstat(u.sfd, &st) != 0) {
        die(name, "File %d: %s", fno, std::strerror(errno));
        return false;
    }
    if (u.headersize <= static_cast<int64_t>(st.st_size)) return true;
    die(name,
        "The header of file %d puts its sound data at byte %lld, past the end of the file (%lld bytes): "
        "it is not rewritten.",
        fno, static_cast<long long>(u.headersize), static_cast<long long>(st.st_size));
    return false;
}

int rewriteHeader(const char *name, LegacyUnit &u, int fno) {
    // The new header may lay out anew what precedes the sound: the units on
    // the file that still find their chunks where they were find them again
    // after it (one that no longer does has lost them to another program).
    bool found[kLegacyUnits] = {};
    for (int i = 0; i < kLegacyUnits; ++i)
        found[i] = g_units[i].sfd >= 0 && sameFile(g_units[i], u) && unitLayout(g_units[i]) != nullptr;
    // Nor is the header of a file another program has rewritten written.
    if (!found[fno] && !chunksInPlace(name, u, fno)) return 1;
    bool refused = false;
    const int r = sfl_wheader(u.sfd, &u.sfdesc, &refused);
    for (int i = 0; i < kLegacyUnits; ++i)
        if (found[i]) {
            const SfhLayout before = g_units[i].layout;
            if (!findLayout(g_units[i], &before)) g_units[i].layoutlost = true;
        }
    if (r == 0) return 0;
    if (refused) {
        // The header library has said why; no system call failed.
        sonovar_warn(
            name, "The header of file %d cannot be rewritten in place; the peak stats were not stored.", fno);
        return 1;
    }
    std::fputs("Bad header write\n", stderr);
    std::perror("write");
    return -1;
}

LegacyUnit *descriptorUnit(const char *name, float v, int *fno) {
    LegacyUnit *u = argUnit(name, v);
    if (!u) return nullptr;
    *fno = static_cast<int>(u - g_units);
    if (!u->isopen) {
        sonovar_warn(name, "You haven't opened file %d yet!\n", *fno);
        closesf();
        return nullptr;
    }
    if (u->sfd < 0) {
        sonovar_warn(name, "File %d has been closed.", *fno);
        return nullptr;
    }
    return u;
}

}  // namespace legacydisk

using legacydisk::readFull;
using legacydisk::writeFull;

LegacyUnit *legacy_unit(int fno) { return fno >= 0 && fno < kLegacyUnits ? &g_units[fno] : nullptr; }

int closesf() { return closeAll(true); }
int closesf_noexit() { return closeAll(false); }

void closesf_before_exit() {
    if (!rtsetparams_was_called()) closesf_noexit();
}

int check_byte_order(SFHEADER *sfh, const char *, const char *) {
    const bool bigEndianData = sfh->format == SFH_16_LINEAR || sfh->format == SFH_32_FLOAT;
    swap = bigEndianData != hostIsBigEndian();
    isNext = 0;
    return 0;
}

namespace {

int openUnit(const char *path, int fno, int mode, bool tape) {
    LegacyUnit *u = legacy_unit(fno);
    if (!u) {
        sonovar_warn("m_open", "Only %d files allowed\n", kLegacyUnits);
        closesf();
        return -1;
    }
    if (!path) path = "";
    // A reopened unit first lets go of its old file.
    closeUnit(*u);
    u->sfname = path;
    u->status = mode;
    u->istape = tape;

    struct stat st;
    const int fd = open_file_for_reading(path, nullptr, 0, mode == 0 ? O_RDONLY : O_RDWR);
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        std::fprintf(stderr, "%s: cannot access file %s\n", "KLAV", path);
        closesf();
        return -1;
    }
    // Samples another unit has written past the sound of the same file are
    // counted first, as its closing would: uncounted, they would stand
    // where the header reader looks for the chunks that follow the sound.
    for (LegacyUnit &o : g_units)
        if (&o != u && o.sfd >= 0 && o.sfst.st_dev == st.st_dev && o.sfst.st_ino == st.st_ino) countWrites(o);
    SFHEADER h;
    std::memset(&h, 0, sizeof h);
    if (sfl_rheader(fd, &h) != 0) {
        std::fprintf(stderr, "%s: cannot read header from %s\n", "KLAV", path);
        close(fd);
        closesf();
        return -1;
    }
    if (check_byte_order(&h, "m_open", path) != 0) {
        std::fprintf(stderr, "%s: file is unrecognizable %s\n", "KLAV", path);
        close(fd);
        closesf();
        return -1;
    }
    if (mode == 2 && !writableKind(h.kind)) {
        sonovar_warn("m_open", "can't write this type of header.\n");
        close(fd);
        closesf();
        return -1;
    }
    const int frame = h.chans * h.bytesPerSample;
    if (h.chans < 1 || frame < 1 || !(h.srate > 0)) {
        std::fprintf(stderr, "%s: cannot read header from %s\n", "KLAV", path);
        close(fd);
        closesf();
        return -1;
    }
    const bool firstOpening = u->sndbuf.empty();
    const int64_t blockbytes = nbytes / frame * frame;
    try {
        u->sndbuf.assign(static_cast<size_t>(blockbytes), 0);
    } catch (const std::bad_alloc &) {
        sonovar_warn("KLAV", "malloc sound buffer error\n");
        close(fd);
        closesf();
        return -1;
    }
    try {
        // A reopening with more channels needs longer peak arrays.
        if (u->peakloc.size() < static_cast<size_t>(h.chans)) u->peakloc.resize(h.chans, 0);
    } catch (const std::bad_alloc &) {
        sonovar_warn("KLAV", "malloc ovpeak buffer error\n");
        close(fd);
        closesf();
        return -1;
    }
    try {
        if (u->peak.size() < static_cast<size_t>(h.chans)) u->peak.resize(h.chans, 0.0f);
    } catch (const std::bad_alloc &) {
        sonovar_warn("KLAV", "malloc peak buffer error!\n");
        close(fd);
        closesf();
        return -1;
    }
    if (firstOpening) u->peakoff = false;

    u->sfd = fd;
    u->isopen = 1;
    u->swap_bytes = swap;
    u->sfdesc = h;
    u->sfst = st;
    u->headersize = getheadersize(&h);
    // Where the sound the header counts ends (never past the end of the
    // file): closing takes into the header only samples written beyond it.
    u->soundend = u->headersize + int64_t(h.dataBytes);
    u->writtenend = 0;
    u->resume = 0;
    u->layoutknown = false;
    u->layoutlost = false;
    if (chunkedKind(h.kind)) findLayout(*u, nullptr);
    // A data location past the end of the file leaves no samples, not fewer
    // than none.
    const double seconds = static_cast<double>(std::max<int64_t>(st.st_size - u->headersize, 0)) /
                           h.bytesPerSample / h.chans / h.srate;
    sonovar_advise(nullptr, "name: %s   sr: %.3f  nchans: %d  class: %d\n", path, h.srate, h.chans,
                   h.bytesPerSample);
    sonovar_advise(nullptr, "Soundfile type: %s\n", sfh_header_type_name(h.kind));
    sonovar_advise(nullptr, "   data format: %s\n", sfh_data_format_name(h.format));
    sonovar_advise(nullptr, "Duration of file is %f seconds.\n", seconds);
    u->originalsize = tape ? kTapeSize : static_cast<int64_t>(st.st_size);

    if (h.bytesPerSample == 2) {
        u->addoutpointer = _iaddout;
        u->layoutpointer = _ilayout;
        u->wipeoutpointer = _iwipeout;
        u->getinpointer = _igetin;
    } else {
        u->addoutpointer = _faddout;
        u->layoutpointer = _flayout;
        u->wipeoutpointer = _fwipeout;
        u->getinpointer = _fgetin;
    }
    if (SR() == 0) set_SR(h.srate);
    if (h.srate != SR()) sonovar_advise("KLAV", "Note--> SR reset to %f\n", SR());

    std::memcpy(u->sfm.value, h.peak, sizeof u->sfm.value);
    std::memcpy(u->sfm.samploc, h.peakloc, sizeof u->sfm.samploc);
    u->sfm.timetag = h.timetag;
    for (int c = 0; c < h.chans; ++c) u->peak[c] = h.peak[c];
    u->blockbytes = blockbytes;
    u->bufsize = static_cast<int>(blockbytes / h.bytesPerSample);
    u->pointer = 0;
    u->filepointer = u->headersize;
    return 0;
}

}  // namespace

double m_open(float *p, int n, double *pp) {
    if (n < 2) return die("open", "Usage: open(\"filename\", unit[, mode[, tape]])");
    int mode = 2;
    // The mode stands third whatever follows it: a tape asked for read only
    // is read only.
    if (n >= 3) {
        // Any other mode number would reach the system's open as flags
        // (514 truncates), so only the two modes are taken.
        if (p[2] != 0.0f && p[2] != 2.0f)
            return die("open", "Open mode %g is not 0 (read) or 2 (read and write).",
                       static_cast<double>(p[2]));
        mode = static_cast<int>(p[2]);
    }
    return openUnit(string_from_id(pp[0]), saturate_int(p[1]), mode, n > 3);
}

double m_input(float *p, int n, double *pp) {
    const int fno = n > 1 ? saturate_int(p[1]) : 0;
    sonovar_advise(nullptr, "Opening input file as unit %d\n", fno);
    return openUnit(n > 0 ? string_from_id(pp[0]) : nullptr, fno, 0, false);
}

double m_output(float *p, int n, double *pp) {
    const int fno = n > 1 ? saturate_int(p[1]) : 1;
    sonovar_advise("output", "Opening output file as unit %d\n", fno);
    return openUnit(n > 0 ? string_from_id(pp[0]) : nullptr, fno, 2, false);
}

int64_t _readit(int fno) {
    LegacyUnit *u = usable(fno, 0);
    if (!u) return -1;
    const int64_t block = u->blockbytes;
    // A block within what the unit knows to be samples needs no look at the
    // file. Past it the samples end where a copy's input does: with the
    // file, where what other units on it wrote is; in an AIFF, AIFC or WAVE
    // file (a tape's too) with the sound, or what units wrote past it,
    // never a chunk after it, which reads as silence, as the end of a file
    // does, so that adding into a block there never writes the chunk's
    // bytes back as sound. A tape of another kind reads to the end of the
    // file, its length unknown. Of an AIFF, AIFC or WAVE file the unit knows
    // only the sound its header counted: past that every block looks at the
    // chunks, so that where a read stops after another program rewrote the
    // file does not depend on when the unit first noticed.
    const bool chunked = chunkedKind(u->sfdesc.kind);
    const int64_t known = chunked ? u->soundend : u->originalsize;
    int64_t want = 0;
    if (u->filepointer + block <= known)
        want = block;
    else if (u->istape && !chunked)
        want = u->filepointer <= u->originalsize ? std::min(block, u->originalsize - u->filepointer) : 0;
    else
        want = std::min(block, std::max<int64_t>(legacydisk::samplesEnd(*u) - u->filepointer, 0));
    ssize_t got = 0, whole = 0;
    if (want > 0) {
        // A file another program has cut back ends before what the unit
        // knew of it: there it reads silence, as at the end of any file.
        got = readFull(u->sfd, u->sndbuf.data(), static_cast<size_t>(want));
        if (got < 0) {
            std::perror("read");
            sonovar_warn("KLAV", "Bad UNIX read, nbytes = %lld\n", static_cast<long long>(want));
            sonovar_warn(nullptr, " sfd[fno]= %d\n", u->sfd);
            closesf();
            return -1;
        }
        // Whole frames only, as a copy reads: a frame the end of the sound
        // or a cut splits is silence, not a sample missing its other bytes.
        whole = got - got % frameBytes(*u);
        if (u->swap_bytes) legacydisk::swapSamples(u->sndbuf.data(), whole, u->sfdesc.bytesPerSample);
    }
    if (whole == block) {
        u->filepointer += block;
        return whole;
    }
    std::memset(u->sndbuf.data() + whole, 0, static_cast<size_t>(block - whole));
    // The file position stays one block on, as after a whole block.
    const off_t pos = lseek(u->sfd, static_cast<off_t>(block - got), SEEK_CUR);
    if (pos < 0) {
        std::perror("lseek");
        return -1;
    }
    u->filepointer = pos;
    return want > 0 ? block : 0;
}

int64_t _writeit(int fno) {
    LegacyUnit *u = usable(fno, 0);
    if (!u) return -1;
    if (u->status == 0) {
        sonovar_warn(nullptr, "File %d is write-protected!\n", fno);
        closesf();
        return -1;
    }
    const int64_t block = u->blockbytes;
    const int bps = u->sfdesc.bytesPerSample;
    const off_t at = lseek(u->sfd, 0, SEEK_CUR);
    // A block the header could not count is refused whole, so the file
    // never grows past what its header can describe.
    if (u->swap_bytes) legacydisk::swapSamples(u->sndbuf.data(), block, bps);
    const ssize_t w = legacydisk::writeSamples(*u, u->sndbuf.data(), static_cast<size_t>(block));
    const int err = errno;
    if (u->swap_bytes) legacydisk::swapSamples(u->sndbuf.data(), block, bps);
    // Refused before a byte was written (a chunk the file needs, or chunks
    // another program moved): the same check again says which, so that the
    // usual write checks the file once.
    if (w < 0 && err == EPERM && at >= 0 && !legacydisk::spanWritable("KLAV", *u, fno, at, block)) {
        closesf();
        return -1;
    }
    errno = err;
    std::fputc('.', stdout);
    std::fflush(stdout);
    if (w != block) {
        sonovar_warn("KLAV", "Bad UNIX write, file %d, nbytes = %lld\n", fno, static_cast<long long>(w));
        std::perror("write");
        closesf();
        return -1;
    }
    return w;
}

int64_t _backup(int fno) {
    LegacyUnit *u = usable(fno, 0);
    if (!u) return -1;
    const off_t pos = lseek(u->sfd, -static_cast<off_t>(u->blockbytes), SEEK_CUR);
    if (pos < 0) {
        sonovar_warn("KLAV", "bad back space in file %d\n", fno);
        std::perror("lseek");
        closesf();
        return -1;
    }
    u->filepointer = pos;
    return u->blockbytes;
}

int _chkpeak(int fno) {
    LegacyUnit *u = usable(fno, 0);
    if (!u) return -1;
    const int chans = u->sfdesc.chans;
    const int bps = u->sfdesc.bytesPerSample;
    const int64_t first = (u->filepointer - u->headersize) / frameBytes(*u);
    const int frames = u->pointer / chans;
    const unsigned char *b = u->sndbuf.data();
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < chans; ++c, b += bps) {
            if (bps == 2) {
                const int v = std::abs(static_cast<int>(get16(b)));
                if (v > static_cast<int>(u->peak[c])) {
                    u->peak[c] = static_cast<float>(v);
                    u->peakloc[c] = static_cast<int32_t>(first + f);
                }
            } else {
                const float v = std::fabs(getf(b));
                if (v > u->peak[c]) {
                    u->peak[c] = v;
                    u->peakloc[c] = static_cast<int32_t>(first + f);
                }
            }
        }
    }
    return 0;
}

int _iaddout(float *frame, int fno) { return addOut(frame, fno, 2); }
int _faddout(float *frame, int fno) { return addOut(frame, fno, 4); }
int _ilayout(float *frame, int *chlist, int fno) { return layOut(frame, chlist, fno, 2); }
int _flayout(float *frame, int *chlist, int fno) { return layOut(frame, chlist, fno, 4); }
int _iwipeout(float *frame, int fno) { return wipeOut(frame, fno, 2); }
int _fwipeout(float *frame, int fno) { return wipeOut(frame, fno, 4); }
int _igetin(float *frame, int fno) { return getIn(frame, fno, 2); }
int _fgetin(float *frame, int fno) { return getIn(frame, fno, 4); }

double setnote(float start, float dur, int fno) {
    LegacyUnit *u = legacy_unit(fno);
    if (!u) return die("setnote", "File number %d is not between 0 and %d.", fno, kLegacyUnits - 1);
    if (!u->isopen || u->sfd < 0) {
        sonovar_warn("setnote", "You haven't opened file %d yet!\n", fno);
        closesf();
        return -1;
    }
    const int frame = frameBytes(*u);
    // Offsets are held far below the range of file positions.
    const int64_t limit = (INT64_C(1) << 40) * frame;
    int64_t offset;
    if (start > 0)
        offset = frame *
                 std::min<int64_t>(saturate_int64(static_cast<double>(start) * SR() + 0.5), INT64_C(1) << 40);
    else
        offset = std::min(saturate_int64(-(start * static_cast<float>(frame))), limit);
    offset -= offset % frame;
    if (offset < 0) offset = 0;
    const int64_t offsetFrames = offset / frame;
    const int64_t frames = dur > 0 ? saturate_int64((static_cast<double>(start) + dur) * SR() -
                                                    static_cast<double>(offsetFrames) + 0.5)
                                   : saturate_int64(-dur);
    if (!u->istape) {
        const off_t pos = lseek(u->sfd, static_cast<off_t>(u->headersize + offset), SEEK_SET);
        if (pos < 0) {
            sonovar_warn("setnote", "KLAV: bad lseek in setnote\n");
            closesf();
            return -1;
        }
        u->filepointer = pos;
    }
    u->pointer = 0;
    if (_readit(fno) < 0) return -1;
    std::fill(u->peak.begin(), u->peak.end(), 0.0f);
    std::fill(u->peakloc.begin(), u->peakloc.end(), 0);
    u->wipe_is_off = true;
    times(&u->clockin);
    return static_cast<double>(frames);
}

double peak_off(float *p, int n, double *) {
    LegacyUnit *u = legacydisk::argUnit("peakoff", n > 0 ? p[0] : 0.0f);
    if (!u) return -1;
    const int fno = static_cast<int>(u - g_units);
    u->peakoff = saturate_int(n > 1 ? p[1] : 0.0f) != 0;
    if (u->peakoff)
        sonovar_advise(nullptr, "      peak check turned off for file %d\n", fno);
    else
        sonovar_advise(nullptr, "      peak check turned on for file %d\n", fno);
    return 0;
}

double punch_on(float *p, int n, double *) {
    LegacyUnit *u = legacydisk::argUnit("punch", n > 0 ? p[0] : 0.0f);
    if (!u) return -1;
    const int fno = static_cast<int>(u - g_units);
    if (saturate_int(n > 1 ? p[1] : 0.0f) != 0)
        sonovar_advise(nullptr, "      punch check turned on for file %d\n", fno);
    else
        sonovar_advise(nullptr, "      punch turned off for file %d\n", fno);
    return 0;
}

double m_clean(float *p, int n, double *) {
    int fno = 0;
    LegacyUnit *u = legacydisk::descriptorUnit("sfclean", n > 0 ? p[0] : 0.0f, &fno);
    if (!u || !legacydisk::writableUnit(*u, fno)) return -1;
    const int chans = u->sfdesc.chans;
    const int bps = u->sfdesc.bytesPerSample;
    const int frame = frameBytes(*u);
    const bool whole = n < 2;
    // Cleaning the whole file rewrites its header.
    if (whole && !legacydisk::headerRewritable("sfclean", *u, fno)) return -1;
    if (!legacydisk::chunksInPlace("sfclean", *u, fno)) return -1;
    // Only the sound is cleaned: a chunk after it (a recorder's LIST or
    // APPL) is no sample, and the end of the sound is the end of the file
    // to a span that runs past it.
    const int64_t soundEnd = legacydisk::soundEnd(*u);
    int64_t offset = 0, length = 0;
    int flags[SF_MAXCHAN] = {0, 0, 0, 0};
    if (whole) {
        length = std::max<int64_t>(soundEnd - u->headersize, 0);
    } else {
        offset = framesToBytes(p[1], frame);
        length = framesToBytes(n > 2 ? p[2] : 0.0f, frame);
        for (int c = 0; c < chans && c < SF_MAXCHAN; ++c) flags[c] = n > 3 + c ? saturate_int(p[3 + c]) : 0;
    }
    if (lseek(u->sfd, static_cast<off_t>(u->headersize + offset), SEEK_SET) < 0) {
        sonovar_warn("KLAV", "bad sflseek in clean\n");
        closesf();
        return -1;
    }
    std::printf("Clean %lld bytes\n", static_cast<long long>(length));
    std::fflush(stdout);

    unsigned char *buf = u->sndbuf.data();
    int64_t left = length;
    int64_t at = u->headersize + offset;
    while (left > 0) {
        const size_t piece = static_cast<size_t>(std::min(left, u->blockbytes));
        size_t count = piece;
        if (whole) {
            std::memset(buf, 0, piece);
        } else {
            const size_t sound =
                static_cast<size_t>(std::max<int64_t>(std::min<int64_t>(soundEnd - at, piece), 0));
            const ssize_t got = sound > 0 ? readFull(u->sfd, buf, sound) : 0;
            if (got <= 0) {
                cleanReport("KLAV: Apparent eof in clean\n");
                return -1;
            }
            count = static_cast<size_t>(got);
            if (lseek(u->sfd, -static_cast<off_t>(count), SEEK_CUR) < 0) {
                cleanReport("Bad UNIX lseek in clean\n");
                closesf();
                return -1;
            }
            // Zeros are zeros in either byte order.
            for (size_t s = 0; s < count / bps; ++s)
                if (flags[s % chans]) std::memset(buf + s * bps, 0, static_cast<size_t>(bps));
        }
        const ssize_t w = writeFull(u->sfd, buf, count);
        if (w != static_cast<ssize_t>(count)) {
            cleanReport("KLAV: Apparent eof in clean\n");
            closesf();
            return -1;
        }
        left -= w;
        at += w;
    }
    // The buffer no longer holds the unit's block.
    std::memset(buf, 0, static_cast<size_t>(u->blockbytes));

    if (whole) {
        if (lseek(u->sfd, 0, SEEK_SET) < 0) {
            cleanReport("KLAV: bad lseek in clean\n");
            closesf();
            return -1;
        }
        for (int c = 0; c < chans && c < SF_MAXCHAN; ++c) {
            u->sfm.value[c] = 0;
            u->sfm.samploc[c] = 0;
        }
        putsfcode(&u->sfdesc, reinterpret_cast<const char *>(&u->sfm),
                  reinterpret_cast<const char *>(&legacydisk::ampcode));
        // A header with no room for the peaks leaves the cleaning done: the
        // samples are zero whatever the header says of them.
        if (legacydisk::rewriteHeader("sfclean", *u, fno) < 0) {
            closesf();
            return -1;
        }
    }
    if (lseek(u->sfd, static_cast<off_t>(u->headersize), SEEK_SET) < 0) {
        cleanReport("KLAV: bad lseek in clean\n");
        closesf();
        return -1;
    }
    u->filepointer = u->headersize;
    std::puts("Clean successfully finished.");
    std::fflush(stdout);
    return 0;
}
