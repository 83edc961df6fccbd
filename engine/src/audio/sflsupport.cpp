// The sound-file support layer on the header library: creating files,
// rewriting header comments in place, the peak-statistics comment, the peak
// scan and the legacy header record.
//
// Every function holds the header lock while it touches the header state.
// Messages go to standard error, never into the engine's message buffer.

#include "sflsupport.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "fileopen.h"
#include "sfheaders.h"

namespace {

constexpr unsigned char kNoCommentMarker = 0x01;
constexpr int kCommentTextMax = 511;
constexpr int64_t kScanBlockFrames = 16384;

bool writableKind(int kind) {
    return kind == SFH_NEXT || kind == SFH_AIFC || kind == SFH_RIFF || kind == SFH_RAW || kind == SFH_IRCAM ||
           kind == SFH_AIFF;
}

// Copies at most max characters of src and ends dst (of max + 1 bytes).
void copyText(char *dst, const char *src, size_t max) {
    const size_t n = strnlen(src, max);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

bool pwriteAll(int fd, const void *buf, size_t n, int64_t off) {
    size_t put = 0;
    while (put < n) {
        ssize_t r = pwrite(fd, static_cast<const char *>(buf) + put, n - put, off + int64_t(put));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return false;
        put += size_t(r);
    }
    return true;
}

// The comment area of the header read last: its length and start.
int64_t commentAreaLength() {
    const int64_t d = int64_t(sfh_header_comment_end()) - sfh_header_comment_start();
    return d > 0 ? d + 1 : 0;
}

// A FORM or RIFF container holds its sound chunk and whatever follows it
// (a recorder's LIST or APPL); the new header counts its container as
// ending with the sound. Where the old container reached further, as far as
// the file holds it, the new header keeps that size, so that no chunk falls
// out of it.
void keepContainerSize(int fd, std::vector<unsigned char> &header) {
    unsigned char old[8];
    struct stat st;
    if (header.size() < 12 || read_fully_at(fd, old, sizeof old, 0) != ssize_t(sizeof old) ||
        fstat(fd, &st) != 0)
        return;
    const auto isTag = [](const unsigned char *p, const char *tag) { return memcmp(p, tag, 4) == 0; };
    const auto size = [&](const unsigned char *p) -> int64_t {
        const bool little = isTag(p, "RIFF");
        if (!little && !isTag(p, "RIFX") && !isTag(p, "FORM")) return -1;
        return int64_t(little ? sfh_char_to_ulint(p + 4) : sfh_char_to_ubint(p + 4));
    };
    const int64_t written = size(header.data());
    const int64_t held = std::min<int64_t>(size(old), int64_t(st.st_size) - 8);
    if (written < 0 || held <= written) return;
    const bool little = isTag(header.data(), "RIFF");
    for (int i = 0; i < 4; ++i)
        header[size_t(4 + i)] = (unsigned char) (uint64_t(held) >> (little ? 8 * i : 24 - 8 * i));
}

// The new header's sound chunk ("data" or "SSND", which it ends with) counts
// the whole samples of the old one. Where the old chunk, found at the same
// place, held more (an odd byte and its pad, frames its header did not
// count) and lies within the file, the new header keeps its size, so that
// the chunks after it are still where a walk of the chunks finds them.
void keepSoundChunkSize(int fd, std::vector<unsigned char> &header, bool riff) {
    // "data" and its size; "SSND", its size, an offset (0 here) and a block size.
    const size_t head = riff ? 8 : 16;
    struct stat st;
    unsigned char old[16];
    if (header.size() < 12 + head || fstat(fd, &st) != 0) return;
    const size_t at = header.size() - head;
    if (read_fully_at(fd, old, head, int64_t(at)) != ssize_t(head) ||
        memcmp(old, header.data() + at, 4) != 0 || memcmp(old, riff ? "data" : "SSND", 4) != 0)
        return;
    if (!riff && memcmp(old + 8, header.data() + at + 8, 4) != 0) return;
    const auto size = [riff](const unsigned char *f) -> int64_t {
        return int64_t(riff ? sfh_char_to_ulint(f) : sfh_char_to_ubint(f));
    };
    const int64_t written = size(header.data() + at + 4);
    const int64_t held = size(old + 4);
    if (held <= written || int64_t(at) + 8 + held > int64_t(st.st_size)) return;
    memcpy(header.data() + at + 4, old + 4, 4);
}

// Rewrites the header in place: the new header is written into a scratch
// file first, and copied over the old one only when it ends exactly where
// the sound data begins, so the samples never move and nothing is written
// when the header does not fit. A NeXT header's comment area reaches to its
// data location however far that is, and its text ends at a NUL: only the
// fixed fields and the text are written, the location field keeping the old
// location, so the work is the text's whatever the area's length.
int rewriteHeaderInPlace(int fd, int kind, int format, int rate, int chans, const char *buf, int length,
                         int64_t oldLocation, long long samples, bool *refused) {
    FILE *scratch = tmpfile();
    if (!scratch) {
        perror("sfl_write_header: tmpfile");
        return -1;
    }
    const int tfd = fileno(scratch);
    sfh_clear_error();
    if (sfh_header_write_with_fd(tfd, kind, rate, chans, 0, samples, format, buf, length) != 0) {
        fclose(scratch);
        fputs("sfl_write_header: Can't write header\n", stderr);
        // A header the writer cannot make for these samples (a byte order
        // or size its kind cannot say) is refused as one that would not fit:
        // nothing was written and no system call failed.
        const int code = sfh_last_error_code();
        if (refused && (code == SFH_ERR_FORMAT || code == SFH_ERR_KIND || code == SFH_ERR_SIZE))
            *refused = true;
        return -1;
    }
    const int64_t newLocation = sfh_header_data_location();
    if (kind == SFH_NEXT ? newLocation > oldLocation : newLocation != oldLocation) {
        fclose(scratch);
        fputs("sfl_write_header: The new header would move the sound data; not rewritten.\n", stderr);
        if (refused) *refused = true;
        return -1;
    }
    std::vector<unsigned char> header(size_t(newLocation > 0 ? newLocation : 0));
    bool ok = read_fully_at(tfd, header.data(), header.size(), 0) == ssize_t(header.size());
    fclose(scratch);
    if (ok && kind == SFH_NEXT && header.size() >= 8)
        for (int i = 0; i < 4; ++i)
            header[size_t(4 + i)] = (unsigned char) (uint64_t(oldLocation) >> (24 - 8 * i));
    if (ok && (kind == SFH_AIFF || kind == SFH_AIFC || kind == SFH_RIFF)) {
        keepSoundChunkSize(fd, header, kind == SFH_RIFF);
        keepContainerSize(fd, header);
    }
    ok = ok && pwriteAll(fd, header.data(), header.size(), 0);
    if (!ok) {
        fputs("sfl_write_header: Can't write header\n", stderr);
        return -1;
    }
    return 0;
}

// The statistics text of `sfc` for `chans` channels after its comment text,
// into out (of outSize bytes). 0, or -1 when the statistics are too long.
int formatRawComment(const SFCOMMENT &sfc, int chans, char *out, size_t outSize) {
    out[0] = '\0';
    if (sfc.offset == -1) {
        snprintf(out, outSize, "%s", sfc.comment);
        return 0;
    }
    if (chans > MAXCHANS) chans = MAXCHANS;
    // Eight channels of the longest numbers take about 300 characters.
    char stats[512];
    int n = snprintf(stats, sizeof stats, "[maxamp:");
    for (int c = 0; c < chans; ++c)
        n += snprintf(stats + n, sizeof stats - size_t(n), " %.9g at %ld,", double(sfc.peak[c]),
                      long(sfc.peakloc[c]));
    if (chans > 0) stats[n - 1] = ';';
    n += snprintf(stats + n, sizeof stats - size_t(n), " time=%ld]", long(sfc.timetag));
    if (n > kSflMaxStatsText) {
        fputs("format_raw_comment: Not enough comment space for peak stats\n", stderr);
        return -1;
    }
    snprintf(out, outSize, "%s%s%s", sfc.comment, sfc.comment[0] ? "\n" : "", stats);
    return 0;
}

void resetComment(SFCOMMENT *sfc) {
    memset(sfc, 0, sizeof *sfc);
    sfc->offset = -1;
}

// Parses the statistics beginning at text + pos ("[maxamp:") for at most
// `chans` channels into sfc. True when they parse.
bool parseStats(const char *text, int pos, int chans, SFCOMMENT *sfc) {
    if (chans > MAXCHANS) chans = MAXCHANS;
    if (chans <= 0) return false;
    const char *p = text + pos + 8;
    float peak[MAXCHANS] = {};
    int32_t loc[MAXCHANS] = {};
    bool ended = false;
    for (int c = 0; c < chans && !ended; ++c) {
        char *end = nullptr;
        errno = 0;
        const double v = strtod(p, &end);
        if (end == p || errno == ERANGE || !(fabs(v) <= 3.4028234663852886e38)) return false;
        p = end;
        while (*p == ' ') ++p;
        if (p[0] != 'a' || p[1] != 't') return false;
        p += 2;
        errno = 0;
        const long long f = strtoll(p, &end, 10);
        if (end == p || errno == ERANGE || f < INT32_MIN || f > INT32_MAX) return false;
        p = end;
        peak[c] = float(v);
        loc[c] = int32_t(f);
        if (*p == ';')
            ended = true;
        else if (*p != ',')
            return false;
        ++p;
    }
    if (!ended) return false;
    const char *eq = strchr(p, '=');
    if (!eq) return false;
    char *end = nullptr;
    errno = 0;
    const long long t = strtoll(eq + 1, &end, 10);
    if (end == eq + 1 || errno == ERANGE || t < INT32_MIN || t > INT32_MAX) return false;
    memcpy(sfc->peak, peak, sizeof peak);
    memcpy(sfc->peakloc, loc, sizeof loc);
    sfc->timetag = int32_t(t);
    return true;
}

}  // namespace

int sfl_write_header(int fd, int update, int kind, int format, int rate, int chans, const char *comment,
                     int *dataLocation, bool *refused) {
    if (dataLocation) *dataLocation = 0;
    if (refused) *refused = false;
    if (fd < 0 || kind < 0 || format < 1) return -1;
    SflLock lock;
    int space = kSflCommentSpace;
    int64_t oldLocation = 0;
    long long oldSamples = 0;
    if (update) {
        if (sfh_header_read_with_fd(fd) != 0) {
            fputs("sfl_write_header: Error reading header\n", stderr);
            return -1;
        }
        oldLocation = sfh_header_data_location();
        oldSamples = sfh_header_samples64();
        // A header that puts its samples past the end of the file is not
        // rewritten: the file holds none of the samples it describes, and a
        // header padded out to its data location would grow the file to
        // there.
        const long long fileLength = sfh_header_true_file_length();
        if (oldLocation > fileLength) {
            fprintf(stderr,
                    "sfl_write_header: The header puts the sound data at byte %lld, past the end of the "
                    "file (%lld bytes); not rewritten.\n",
                    (long long) oldLocation, fileLength);
            if (refused) *refused = true;
            return -1;
        }
        if (comment) space = int(commentAreaLength() < INT_MAX ? commentAreaLength() : INT_MAX - 1);
    }
    if (comment && strlen(comment) > size_t(space))
        fputs("WARNING: Not enough room in header for peak stats and comment.\n", stderr);
    int length = space;
    if (kind == SFH_NEXT && space % 4 == 0 && space > 0) --length;
    // A NeXT header rewritten in place takes its text and a NUL only (see
    // rewriteHeaderInPlace).
    if (update && comment && kind == SFH_NEXT) {
        const size_t text = strnlen(comment, size_t(length));
        if (text < size_t(length)) length = int(text) + 1;
    }
    std::vector<char> buf(size_t(length) + 1, 0);
    buf[0] = char(kNoCommentMarker);
    if (comment) strncpy(buf.data(), comment, size_t(length));

    if (update) {
        if (rewriteHeaderInPlace(fd, kind, format, rate, chans, buf.data(), length, oldLocation, oldSamples,
                                 refused) != 0)
            return -1;
        if (dataLocation) *dataLocation = int(oldLocation);
        return 0;
    }
    if (lseek(fd, 0, SEEK_SET) < 0) {
        perror("sfl_write_header: lseek");
        return -1;
    }
    if (sfh_header_write_with_fd(fd, kind, rate, chans, 0, 0, format, buf.data(), length) != 0) {
        fputs("sfl_write_header: Can't write header\n", stderr);
        return -1;
    }
    if (dataLocation) *dataLocation = sfh_header_data_location();
    return 0;
}

int sfl_create_opened(int fd, const char *name, int kind, int format, int rate, int chans,
                      int *dataLocation) {
    if (fd < 0 || !name) return -1;
    SflLock lock;
    int location = 0;
    if (sfl_write_header(fd, 0, kind, format, rate, chans, nullptr, &location) != 0 ||
        sfh_file_set_descriptors(fd, name, format, sfh_data_format_to_bytes_per_sample(format), location,
                                 chans, kind) != 0)
        return -1;
    if (dataLocation) *dataLocation = location;
    return 0;
}

int sfl_create(const char *name, int kind, int format, int rate, int chans) {
    if (!name) return -1;
    const int fd = open_file_for_writing(name, true, nullptr, O_RDWR);
    if (fd < 0) return -1;
    if (sfl_create_opened(fd, name, kind, format, rate, chans, nullptr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int sfl_get_current_header_comment(int fd, SFCOMMENT *sfc) {
    if (!sfc) return -1;
    resetComment(sfc);
    SflLock lock;
    const int64_t length = commentAreaLength();
    if (length == 0) return 0;
    const int64_t start = sfh_header_comment_start();
    // Only the text the record can hold is read, however long the area.
    char area[kCommentTextMax + 1] = {};
    const size_t want = size_t(length < kCommentTextMax ? length : kCommentTextMax);
    const ssize_t got = read_fully_at(fd, area, want, start);
    if (got <= 0) {
        fputs("get_current_header_raw_comment: Read failed\n", stderr);
        return -1;
    }
    if ((unsigned char) area[0] == kNoCommentMarker) return 0;
    copyText(sfc->comment, area, kCommentTextMax);

    const char *bracket = strrchr(sfc->comment, '[');
    if (!bracket || strncmp(bracket, "[maxamp:", 8) != 0) return 0;
    const int pos = int(bracket - sfc->comment);
    if (!parseStats(sfc->comment, pos, sfh_header_chans(), sfc)) {
        memset(sfc->peak, 0, sizeof sfc->peak);
        memset(sfc->peakloc, 0, sizeof sfc->peakloc);
        sfc->timetag = 0;
        fputs("WARNING: Can't parse peak amp stats!\n", stderr);
        return 0;
    }
    sfc->offset = pos;
    sfc->comment[pos] = '\0';
    if (pos > 0 && sfc->comment[pos - 1] == '\n') sfc->comment[pos - 1] = '\0';
    return 0;
}

int sfl_get_header_comment(int fd, SFCOMMENT *sfc) {
    SflLock lock;
    if (sfh_header_read_with_fd(fd) != 0) {
        fputs("sfl_get_header_comment: Error reading header\n", stderr);
        return -1;
    }
    return sfl_get_current_header_comment(fd, sfc);
}

int sfl_put_current_header_comment(int fd, const float peak[], const int64_t peakloc[], const char *comment) {
    SflLock lock;
    const int kind = sfh_header_type();
    if (kind == SFH_RAW) return 0;
    if (!writableKind(kind)) {
        fputs("sfl_put_current_header_comment:\n", stderr);
        fputs("  can't write this type of header.\n", stderr);
        return -1;
    }
    const int format = sfh_header_format(), rate = sfh_header_srate(), chans = sfh_header_chans();
    const int64_t space = commentAreaLength();
    SFCOMMENT sfc;
    resetComment(&sfc);
    if (!(peak && peakloc && comment) && sfl_get_current_header_comment(fd, &sfc) != 0) return -1;
    if (peak && peakloc) {
        for (int c = 0; c < chans && c < MAXCHANS; ++c) {
            sfc.peak[c] = peak[c];
            sfc.peakloc[c] = clamp32(peakloc[c]);
        }
        sfc.timetag = clamp32(int64_t(time(nullptr)));
        sfc.offset = 0;
    }
    if (comment) {
        copyText(sfc.comment, comment, kCommentTextMax);
    }
    char text[1024];
    if (formatRawComment(sfc, chans, text, sizeof text) != 0) return -1;
    if (int64_t(strlen(text)) >= space) {
        fputs("sfl_put_current_header_comment:", stderr);
        fputs("  not enough space for comment in file header\n", stderr);
        return -1;
    }
    return sfl_write_header(fd, 1, kind, format, rate, chans, text, nullptr);
}

int sfl_put_header_comment(int fd, const float peak[], const int64_t peakloc[], const char *comment) {
    SflLock lock;
    if (sfh_header_read_with_fd(fd) != 0) {
        fputs("sfl_put_header_comment: Error reading header\n", stderr);
        return -1;
    }
    return sfl_put_current_header_comment(fd, peak, peakloc, comment);
}

int sfcomment_peakstats_current(const SFCOMMENT *sfc, int fd) {
    struct stat sb;
    if (!sfc || fstat(fd, &sb) != 0) {
        perror("sfcomment_peakstats_current");
        return 0;
    }
    return int64_t(sfc->timetag) + 2 >= int64_t(sb.st_mtime);
}

namespace {

// Statistics over the frames scanned, in the 16-bit scale.
struct Scan {
    int nchans;
    float *peak;
    int64_t *peakloc;
    double amp[MAXCHANS] = {}, dc[MAXCHANS] = {}, rms[MAXCHANS] = {};

    void sample(int c, int64_t frame, float s) {
        const float a = fabsf(s);
        if (a > peak[c]) {
            peak[c] = a;
            peakloc[c] = frame;
        }
        amp[c] += double(a / 32768.0f);
        const float n = s / 32768.0f;
        dc[c] += double(n);
        rms[c] += double(n * n);
    }
};

float s16be(const unsigned char *p) { return float(int16_t(uint16_t((p[0] << 8) | p[1]))); }
float s16le(const unsigned char *p) { return float(int16_t(uint16_t((p[1] << 8) | p[0]))); }
float s24(uint32_t v) {
    const int32_t s = (v & 0x800000u) ? int32_t(v) - 0x1000000 : int32_t(v);
    return float(s) / 256.0f;
}
float s24be(const unsigned char *p) { return s24((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]); }
float s24le(const unsigned char *p) { return s24((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]); }
float f32(uint32_t v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
}
float f32be(const unsigned char *p) {
    return f32((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}
float f32le(const unsigned char *p) {
    return f32((uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
}

// The sample decoder is a template argument, so the per-sample loop makes
// no call through a pointer.
template <float (*decode)(const unsigned char *)>
void scanBlock(Scan &scan, const unsigned char *p, int64_t frames, int64_t frame0, int bps) {
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < scan.nchans; ++c, p += bps) scan.sample(c, frame0 + f, decode(p));
}

}  // namespace

int sfl_findpeak(int infd, int outfd, int64_t indataloc, int64_t outdataloc, int informat, int nchans,
                 int64_t startframe, int64_t nframes, float peak[], int64_t peakloc[], double ampavg[],
                 double dcavg[], double rmsavg[]) {
    if (!peak || !peakloc || nchans < 1 || nchans > MAXCHANS) return -1;
    for (int c = 0; c < nchans; ++c) {
        peak[c] = 0.0f;
        peakloc[c] = 0;
        if (ampavg) ampavg[c] = 0.0;
        if (dcavg) dcavg[c] = 0.0;
        if (rmsavg) rmsavg[c] = 0.0;
    }
    switch (informat) {
    case SFH_16_LINEAR:
    case SFH_L16_LINEAR:
    case SFH_24_LINEAR:
    case SFH_L24_LINEAR:
    case SFH_32_FLOAT:
    case SFH_L32_FLOAT:
        break;
    default:
        return -1;
    }
    if (infd < 0 || indataloc < 0 || startframe < 0 || nframes <= 0) return -1;
    const int bps = sfh_data_format_to_bytes_per_sample(informat);
    const int64_t frameBytes = int64_t(bps) * nchans;
    int64_t offset = 0;
    if (__builtin_mul_overflow(startframe, frameBytes, &offset) ||
        __builtin_add_overflow(offset, indataloc, &offset))
        return -1;
    unsigned char *buf = static_cast<unsigned char *>(malloc(size_t(kScanBlockFrames * frameBytes)));
    if (!buf) {
        perror("sfl_findpeak: malloc");
        return -1;
    }
    Scan scan{nchans, peak, peakloc};
    int result = 0;
    int64_t scanned = 0;
    int64_t outOffset = outdataloc;
    while (scanned < nframes) {
        const int64_t want = nframes - scanned < kScanBlockFrames ? nframes - scanned : kScanBlockFrames;
        const ssize_t got = read_fully_at(infd, buf, size_t(want * frameBytes), offset);
        if (got < 0) {
            perror("sfl_findpeak: read");
            result = -1;
            break;
        }
        const int64_t frames = int64_t(got) / frameBytes;
        if (frames == 0) break;
        switch (informat) {
        case SFH_16_LINEAR:
            scanBlock<s16be>(scan, buf, frames, startframe + scanned, bps);
            break;
        case SFH_L16_LINEAR:
            scanBlock<s16le>(scan, buf, frames, startframe + scanned, bps);
            break;
        case SFH_24_LINEAR:
            scanBlock<s24be>(scan, buf, frames, startframe + scanned, bps);
            break;
        case SFH_L24_LINEAR:
            scanBlock<s24le>(scan, buf, frames, startframe + scanned, bps);
            break;
        case SFH_32_FLOAT:
            scanBlock<f32be>(scan, buf, frames, startframe + scanned, bps);
            break;
        default:
            scanBlock<f32le>(scan, buf, frames, startframe + scanned, bps);
            break;
        }
        if (outfd >= 0) {
            if (!pwriteAll(outfd, buf, size_t(frames * frameBytes), outOffset)) {
                perror("sfl_findpeak: write");
                result = -1;
                break;
            }
            outOffset += frames * frameBytes;
        }
        scanned += frames;
        offset += frames * frameBytes;
        if (frames < want) break;
    }
    free(buf);
    // Averages over the frames the file held: a range running past the end
    // of the data must not dilute them.
    if (scanned > 0)
        for (int c = 0; c < nchans; ++c) {
            if (ampavg) ampavg[c] = scan.amp[c] / double(scanned) * 32768.0;
            if (dcavg) dcavg[c] = scan.dc[c] / double(scanned) * 32768.0;
            if (rmsavg) rmsavg[c] = sqrt(scan.rms[c] / double(scanned)) * 32768.0;
        }
    return result;
}

// ---- The legacy header record ----------------------------------------------

int sfl_rheader(int fd, SFHEADER *sfh) {
    if (fd < 0 || !sfh) return -1;
    SflLock lock;
    if (sfh_header_read_with_fd(fd) != 0) {
        fputs("sfl_rheader: Error reading header\n", stderr);
        return -1;
    }
    const int kind = sfh_header_type();
    if (kind == -1 || kind == SFH_RAW) {
        fputs("File is probably not a sound file.\n", stderr);
        return -1;
    }
    const int format = sfh_header_format();
    if (format != SFH_16_LINEAR && format != SFH_32_FLOAT && format != SFH_L16_LINEAR &&
        format != SFH_L32_FLOAT) {
        fputs("Sound file not in a supported data format. (Can be \n", stderr);
        fputs("16-bit linear or 32-bit float, either byte order.)\n", stderr);
        return -1;
    }
    sfh->kind = int16_t(kind);
    sfh->format = int16_t(format);
    sfh->bytesPerSample = sfh_data_format_to_bytes_per_sample(format);
    sfh->dataLocation = sfh_header_data_location();
    sfh->chans = sfh_header_chans();
    if (sfh->chans > SF_MAXCHAN) {
        fprintf(stderr, "Soundfile has %d channels (only %d supported)\n", int(sfh->chans), SF_MAXCHAN);
        return -1;
    }
    sfh->srate = float(sfh_header_srate());
    const long long bytes = sfh_header_samples64() * sfh->bytesPerSample;
    if (bytes > INT32_MAX) {
        fputs("sfl_rheader: Sound data too large for the header record.\n", stderr);
        return -1;
    }
    sfh->dataBytes = int32_t(bytes);

    SFCOMMENT sfc;
    sfl_get_current_header_comment(fd, &sfc);
    memset(sfh->peak, 0, sizeof sfh->peak);
    memset(sfh->peakloc, 0, sizeof sfh->peakloc);
    sfh->timetag = 0;
    if (sfc.offset != -1) {
        for (int c = 0; c < sfh->chans; ++c) {
            sfh->peak[c] = sfc.peak[c];
            sfh->peakloc[c] = sfc.peakloc[c];
        }
        sfh->timetag = sfc.timetag;
    }
    copyText(sfh->comment, sfc.comment, kCommentTextMax);
    if (lseek(fd, sfh->dataLocation, SEEK_SET) < 0) {
        perror("sfl_rheader: lseek");
        return -1;
    }
    return 0;
}

int sfl_wheader(int fd, SFHEADER *sfh, bool *refused) {
    if (refused) *refused = false;
    if (fd < 0 || !sfh) return -1;
    const int kind = sfh->kind;
    if (kind != SFH_NEXT && kind != SFH_AIFC && kind != SFH_RIFF && kind != SFH_RAW && kind != SFH_IRCAM &&
        kind != SFH_AIFF) {
        fputs("sfl_wheader: Can't write this type of header\n", stderr);
        return -1;
    }
    const int bps = sfh->bytesPerSample;
    if (bps != 2 && bps != 4) return -1;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        perror("sfl_wheader: lseek");
        return -1;
    }
    int format;
    const int recorded = sfh->format;
    const bool recordedFits = ((recorded == SFH_16_LINEAR || recorded == SFH_L16_LINEAR) && bps == 2) ||
                              ((recorded == SFH_32_FLOAT || recorded == SFH_L32_FLOAT) && bps == 4);
    if (end > 0 && recordedFits)
        // The samples already in the file keep their byte order.
        format = recorded;
    else if (kind == SFH_RIFF)
        format = bps == 2 ? SFH_L16_LINEAR : SFH_L32_FLOAT;
    else
        format = bps == 2 ? SFH_16_LINEAR : SFH_32_FLOAT;
    sfh->format = int16_t(format);
    const int writeKind = (kind == SFH_AIFF && bps == 4) ? SFH_AIFC : kind;
    const int rate = int(sfh->srate);
    SflLock lock;
    int location = 0;
    int r;
    if (end == 0) {
        r = sfl_write_header(fd, 0, writeKind, format, rate, sfh->chans, nullptr, &location);
    } else {
        SFCOMMENT sfc;
        resetComment(&sfc);
        sfc.offset = 0;
        const int chans = sfh->chans < SF_MAXCHAN ? sfh->chans : SF_MAXCHAN;
        if (sfh->timetag != 0) {
            for (int c = 0; c < chans; ++c) {
                sfc.peak[c] = sfh->peak[c];
                sfc.peakloc[c] = sfh->peakloc[c];
            }
            sfc.timetag = sfh->timetag;
        }
        copyText(sfc.comment, sfh->comment, kCommentTextMax);
        char text[1024];
        if (formatRawComment(sfc, chans, text, sizeof text) != 0) text[0] = '\0';
        r = sfl_write_header(fd, 1, writeKind, format, rate, sfh->chans, text, &location, refused);
    }
    if (r == 0) sfh->dataLocation = location;
    return r;
}

int getheadersize(const SFHEADER *sfh) { return sfh ? sfh->dataLocation : 0; }

namespace {

bool lengthWritable(const SFHEADER *sfh) {
    const int kind = sfh->kind;
    if (kind == SFH_NEXT || kind == SFH_AIFC || kind == SFH_RIFF || kind == SFH_RAW || kind == SFH_IRCAM ||
        kind == SFH_AIFF)
        return true;
    fputs("putlength: Can't write this type of header.\n", stderr);
    return false;
}

int putLengthTo(int fd, SFHEADER *sfh, int64_t end) {
    if (end < sfh->dataLocation) {
        fputs("putlength: Invalid data_location\n", stderr);
        return -1;
    }
    const int64_t bytes = end - sfh->dataLocation;
    SflLock lock;
    if (bytes > INT32_MAX || sfh_header_update_with_fd(fd, sfh->kind, bytes) != 0) {
        fputs("putlength: Can't update header data size\n", stderr);
        return -1;
    }
    sfh->dataBytes = int32_t(bytes);
    return 0;
}

}  // namespace

int putlength(const char *, int fd, SFHEADER *sfh) {
    if (fd < 0 || !sfh || !lengthWritable(sfh)) return -1;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        perror("putlength: lseek");
        return -1;
    }
    return putLengthTo(fd, sfh, int64_t(end));
}

int putdataend(int fd, SFHEADER *sfh, int64_t end) {
    if (fd < 0 || !sfh || !lengthWritable(sfh)) return -1;
    return putLengthTo(fd, sfh, end);
}

char *getsfcode(SFHEADER *sfh, int code) {
    // Each block is preceded by a 4-byte code header, which is what a
    // caller's address points at.
    switch (code) {
    case 1:
        return reinterpret_cast<char *>(sfh) + offsetof(SFHEADER, peak) - 4;
    case 2:
        return reinterpret_cast<char *>(sfh) + offsetof(SFHEADER, comment) - 4;
    default:
        fputs("getsfcode: Requested code type invalid\n", stderr);
        return nullptr;
    }
}

int putsfcode(SFHEADER *sfh, const char *block, const char *codeRecord) {
    if (!sfh || !block || !codeRecord) return -1;
    int16_t code;
    memcpy(&code, codeRecord, sizeof code);
    switch (code) {
    case 1:
        // Peaks, peak frames and the time tag lie back to back.
        memcpy(reinterpret_cast<char *>(sfh) + offsetof(SFHEADER, peak), block,
               sizeof sfh->peak + sizeof sfh->peakloc + sizeof sfh->timetag);
        return 0;
    case 2:
        copyText(sfh->comment, block, kCommentTextMax);
        return 0;
    default:
        fputs("putsfcode: Requested code type invalid\n", stderr);
        return -1;
    }
}
