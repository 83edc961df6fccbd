// The header state, its names and accessors, and the header
// reader's dispatch and main kinds.
//
// Soundness rules kept throughout, because every byte read comes from an
// untrusted file:
// - every tag + size chunk walk goes through ChunkWalker: unsigned sizes,
//   at least 8 bytes forward at each step, bounded by the file's length,
//   the enclosing chunk or the fixed header; the walks over other block
//   layouts (IRCAM, VOC, asf) likewise move forward at each step and stop
//   at their bound;
// - rates from header values go through rate_from_double/rate_from_u32, so
//   a huge or non-finite rate becomes 0; every division is guarded;
// - sizes and counts are 64-bit inside; 32-bit size fields are read
//   unsigned, so sizes at or above 2^31 read correctly;
// - every read zero-fills what it did not read, and comment scans look only
//   at bytes that were read.

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "sfh_internal.h"

extern "C" {
// Rate, channel count and encoding that set_raw gives a file whose header is not recognized. They
// have C linkage, so code outside the namespace can change them before a read.
int header_raw_srate = 44100;
int header_raw_chans = 2;
int header_raw_format = SFH_16_LINEAR;
}

namespace sfh {

// The one header state that every reader here fills and every accessor reads. Each read starts
// from reset_state, so a second read overwrites everything the first left except true_file_length
// and hdrbuf.
State st;
// The file's first 32 bytes, zero-filled past what was read. head_n counts the bytes actually
// read, and a reader checks it before trusting bytes far into head: read_next_header needs 32
// before it looks at head + 28.
unsigned char head[32];
int head_n = 0;
// Message prefix for one read: the file's name and ": ", or both empty.
// sfh_header_read_with_fd_and_name sets them and empties them again on the way out, so later
// messages carry no stale name.
const char *msg_name = "";
const char *msg_sep = "";

// Reads with pread, so the descriptor's position is left alone, and repeats short and interrupted
// reads. Every byte not read is zeroed, so a caller parsing a fixed layout sees zeros, never
// leftovers. It returns the count read, 0 at or past the end, or -1 for a negative offset or a
// first read that fails.
int64_t read_into(int fd, int64_t off, unsigned char *dst, size_t n) {
    if (off < 0) {
        memset(dst, 0, n);
        return -1;
    }
    // An offset where off + n would overflow is treated as past the end: nothing is read, the
    // buffer is all zeros and 0 is returned.
    if (off > INT64_MAX - int64_t(n)) {
        memset(dst, 0, n);
        return 0;
    }
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, dst + got, n - got, off_t(off + int64_t(got)));
        if (r < 0) {
            if (errno == EINTR) continue;
            // A failure after some bytes returns the partial count, not -1, so a caller that
            // compares with the full count still sees a short read.
            memset(dst + got, 0, n - got);
            return got > 0 ? int64_t(got) : -1;
        }
        // pread returning 0 is the end of the file: the loop stops and the zeroing below fills the
        // rest.
        if (r == 0) break;
        got += size_t(r);
    }
    memset(dst + got, 0, n - got);
    return int64_t(got);
}

// Reads into the shared st.hdrbuf, capped at its size. The whole buffer is cleared first, so bytes
// past n read as zero too, not only those past the end of the file.
int64_t read_at(int fd, int64_t off, size_t n) {
    if (n > size_t(kHdrBufSize)) n = kHdrBufSize;
    memset(st.hdrbuf, 0, kHdrBufSize);
    return read_into(fd, off, st.hdrbuf, n);
}

// Turns a header's rate into an int. NaN, infinities, negatives and values at or above 2^31 all
// give 0, the rate unknown, because converting them to int would be undefined. Fractions are
// truncated: 44100.9 gives 44100.
int rate_from_double(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483648.0 || v < 0.0) return 0;
    return int(v);
}

// Multiplies counts from a header. A negative operand gives 0 and an overflowing product gives
// INT64_MAX, so frames x bytes x channels never wraps to a small or negative size; finish_header
// then cuts a huge size down to the file.
int64_t mul_sat(int64_t a, int64_t b) {
    if (a < 0 || b < 0) return 0;
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return INT64_MAX;
    return r;
}

}  // namespace sfh

using namespace sfh;

// ---- Names -----------------------------------------------------------------

namespace {

// Names indexed by header type number; sfh_header_type_name only indexes 0..60, matching the 61
// entries.
const char *const kTypeNames[61] = {"Sun",
                                    "AIFC",
                                    "RIFF",
                                    "BICSF",
                                    "NIST",
                                    "INRS",
                                    "ESPS",
                                    "SVX8",
                                    "VOC",
                                    "SNDT",
                                    "raw (no header)",
                                    "SMP",
                                    "Sound Designer 2",
                                    "AVR",
                                    "IRCAM",
                                    "Sound Designer 1",
                                    "SPPACK",
                                    "Mus10",
                                    "HCOM",
                                    "PSION",
                                    "MAUD",
                                    "IEEE text",
                                    "DeskMate",
                                    "DeskMate_2500",
                                    "Matlab",
                                    "ADC/OGI",
                                    "SoundEdit",
                                    "SoundEdit 16",
                                    "DVSM",
                                    "MIDI",
                                    "Esignal",
                                    "SoundFont",
                                    "Gravis Ultrasound patch",
                                    "Comdisco SPW signal",
                                    "Goldwave sample",
                                    "SRFS",
                                    "MIDI sample dump",
                                    "DiamondWare",
                                    "RealAudio",
                                    "CSRE adf",
                                    "SBStudioII",
                                    "Delusion",
                                    "Farandole",
                                    "Sample dump",
                                    "Ultratracker",
                                    "Sy-85",
                                    "TX-16",
                                    "Digiplayer ST3",
                                    "Covox V8",
                                    "Digitracker SPL",
                                    "AVI",
                                    "OMF",
                                    "Quicktime",
                                    "asf",
                                    "Sy-99",
                                    "Kurzweil 2000",
                                    "AIFF",
                                    "Ensoniq Paris",
                                    "CSL",
                                    "snack SMP",
                                    "Portable Voice Format"};

// Indexed by format + 1, so that -1 (unsupported) sits at index 0: format 10 reads entry 11,
// "little endian short".
const char *const kFormatNames[21] = {"unsupported",                             // -1
                                      "no_snd",                                  // 0
                                      "big endian short (16 bits)",              // 1
                                      "mulaw (8 bits)",                          // 2
                                      "signed byte (8 bits)",                    // 3
                                      "big endian float (32 bits)",              // 4
                                      "big endian int (32 bits)",                // 5
                                      "alaw (8 bits)",                           // 6
                                      "unsigned byte (8 bits)",                  // 7
                                      "big endian int (24 bits)",                // 8
                                      "big endian double (64 bits)",             // 9
                                      "little endian short (16 bits)",           // 10
                                      "little endian int (32 bits)",             // 11
                                      "little endian float (32 bits)",           // 12
                                      "little endian double (64 bits)",          // 13
                                      "unsigned big endian short (16 bits)",     // 14
                                      "unsigned little endian short (16 bits)",  // 15
                                      "little endian int (24 bits)",             // 16
                                      "normalized big endian int (32 bits)",     // 17
                                      "normalized little endian int (32 bits)",  // 18
                                      "little endian int (12 bits)"};            // 19

// Bytes per sample for formats 0..18. The lookup only reads 1..18, so entry 0 is never used; every
// other format, -1 and 19 included, counts as 1 byte.
const int kBytesPerSample[19] = {0, 2, 1, 1, 4, 4, 1, 1, 3, 8, 2, 4, 4, 8, 2, 2, 3, 4, 4};

// Narrows a 64-bit state value for the int accessors. A value over INT_MAX reads as INT_MAX rather
// than a wrapped negative; the 64-bit accessors give it exactly.
int clamp_int(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

}  // namespace

extern "C" {

// Allocates the header buffer once; later calls return 0 at once. Each read calls it first, so a
// failed allocation ends the read before anything writes into the buffer.
int sfh_header_initialize(void) {
    if (st.hdrbuf) return 0;
    st.hdrbuf = static_cast<unsigned char *>(calloc(kHdrBufSize, 1));
    if (!st.hdrbuf) {
        sfh_error(SFH_ERR_BUFFER, "header buffer allocation trouble\n  [%s[%d] %s]", SFH_LOC);
        return -1;
    }
    return 0;
}

// After finish_header, data_size counts samples. A file of 3e9 samples reads as INT_MAX here and
// exactly from sfh_header_samples64.
int sfh_header_samples(void) { return clamp_int(st.data_size); }
long long sfh_header_samples64(void) { return st.data_size; }
int sfh_header_data_location(void) { return clamp_int(st.data_location); }
int sfh_header_chans(void) { return st.chans; }
int sfh_header_srate(void) { return st.srate; }
int sfh_header_type(void) { return st.header_type; }
int sfh_header_format(void) { return st.data_format; }
int sfh_header_comment_start(void) { return clamp_int(st.comment_start); }
int sfh_header_comment_end(void) { return clamp_int(st.comment_end); }
long long sfh_header_true_file_length(void) { return st.true_file_length; }
int sfh_header_original_format(void) { return st.original_data_format; }

// A result of 1 for an unknown format (-1 after an unread encoding) leaves finish_header's
// division a no-op and never divides by zero.
int sfh_data_format_to_bytes_per_sample(int format) {
    if (format >= 1 && format <= 18) return kBytesPerSample[format];
    return 1;
}

int sfh_header_data_format_to_bytes_per_sample(void) {
    return sfh_data_format_to_bytes_per_sample(st.data_format);
}

// Any kind outside 0..60 gets "unknown" instead of indexing past the table.
const char *sfh_header_type_name(int kind) {
    if (kind >= 0 && kind <= 60) return kTypeNames[kind];
    return "unknown";
}

// Formats outside -1..19 get "unknown"; inside that range, format + 1 picks the entry.
const char *sfh_data_format_name(int format) {
    if (format >= -1 && format <= 19) return kFormatNames[format + 1];
    return "unknown";
}

}  // extern "C"

// ---- The 80-bit IEEE extended float -----------------------------------------

extern "C" double sfh_ieee_80_to_double(const unsigned char *p) {
    // The 80-bit extended float that AIFF rates use: the sign and a 15-bit biased exponent share
    // the first two bytes, then the 64-bit mantissa follows as two big-endian halves, with its
    // integer bit stored explicitly as the top bit of hi.
    unsigned se = (unsigned(p[0]) << 8) | p[1];
    unsigned exponent = se & 0x7FFF;
    uint32_t hi = sfh_char_to_ubint(p + 2);
    uint32_t lo = sfh_char_to_ubint(p + 6);
    // A zero exponent with a zero mantissa is 0, whatever the sign bit.
    if (exponent == 0 && hi == 0 && lo == 0) return 0.0;
    if (exponent == 0x7FFF) {
        // Infinity (mantissa 0 apart from the integer bit) or NaN.
        if ((hi & 0x7FFFFFFFu) == 0 && lo == 0) return (se & 0x8000) ? -HUGE_VAL : HUGE_VAL;
        return NAN;
    }
    // The value is mantissa x 2^(exponent - 16383 - 63). Splitting it into hi and lo keeps each
    // term exact before the sum. For 44100, exponent 16398, hi 0xAC440000 and lo 0 give 2890137600
    // x 2^-16 = 44100.
    double v = ldexp(double(hi), int(exponent) - 16383 - 31) + ldexp(double(lo), int(exponent) - 16383 - 63);
    return (se & 0x8000) ? -v : v;
}

// Writes val in the same 10-byte layout. Zero, infinities, NaN and values outside the normal range
// all leave ten zero bytes.
extern "C" void sfh_double_to_ieee_80(double val, unsigned char *p) {
    memset(p, 0, 10);
    if (val == 0.0 || !std::isfinite(val)) return;
    unsigned sign = 0;
    if (val < 0) {
        sign = 0x8000;
        val = -val;
    }
    // val = f x 2^k with f in [0.5, 1): the integer part of log2(val) is
    // k - 1, exactly, where log(val)/log(2) may round the wrong way.
    int k;
    // For 44100, frexp gives f = 0.6729... and k = 16, so e = 15 + 16383 = 16398, the exponent
    // traced above. Scaling f by 2^32 puts the integer bit at the top of hi.
    double f = frexp(val, &k);
    int e = (k - 1) + 16383;
    if (e >= 0x7FFF || e <= 0) return;  // outside the format's normal range
    double m = ldexp(f, 32);            // the mantissa in [2^31, 2^32)
    uint32_t hi = uint32_t(m);
    // lo takes the fraction left after hi, scaled by 2^32. A double has 53 significant bits, so hi
    // holds 32 of them and lo the remaining 21 at its top.
    uint32_t lo = uint32_t(ldexp(m - double(hi), 32));
    unsigned se = unsigned(e) | sign;
    p[0] = (unsigned char) (se >> 8);
    p[1] = (unsigned char) se;
    for (int i = 0; i < 4; i++) {
        p[2 + i] = (unsigned char) (hi >> (24 - 8 * i));
        p[6 + i] = (unsigned char) (lo >> (24 - 8 * i));
    }
}

// ---- Finishing ------------------------------------------------------------------

namespace sfh {

// Turns data_size from bytes into samples unless the reader already counted samples. It then
// bounds the size and the comment by the file. It always returns 0.
int finish_header(const char * /*reporter*/) {
    int bps = sfh_data_format_to_bytes_per_sample(st.data_format);
    // 1000 bytes of 16-bit samples become 500 samples. With an unknown format bps is 1, so the
    // size stays in bytes.
    if (!st.size_in_samples) st.data_size /= bps;
    // No header claims samples past the end of the file (when the encoding
    // is known, so that samples can be counted in bytes).
    if (st.data_format >= 1) {
        // The room from the data location to the end of the file, in samples. With data at 1024 in
        // a 2024-byte file and 16-bit samples, data_size is capped at 500 whatever the header
        // claimed; a location past the end gives 0.
        int64_t room = st.true_file_length - st.data_location;
        if (room < 0) room = 0;
        if (st.data_size > room / bps) st.data_size = room / bps;
    }
    if (st.data_size < 0) st.data_size = 0;
    // A comment lies inside the file, or there is none.
    if (st.comment_end >= st.true_file_length) st.comment_end = st.true_file_length - 1;
    // A comment end past the file was cut to its last byte just above. A comment that starts at 0
    // or before, or after its end, is dropped: start and end both 0 mean no comment.
    if (st.comment_start <= 0 || st.comment_start > st.comment_end) {
        st.comment_start = 0;
        st.comment_end = 0;
    }
    return 0;
}

}  // namespace sfh

namespace {

// Maps a WAVE format tag and bits per sample to an engine format, or -1 when the pair is not
// handled. Tag 1 goes by width to linear formats, 3 to float or double, 6 and 7 only at 8 bits,
// and 257 and 258 at any width.
int wave_format(int tag, int bits, bool little) {
    switch (tag) {
    case 1:
        // Samples are stored in whole bytes: a width that is not a multiple
        // of 8 sits in the next larger container.
        if (bits > 24 && bits <= 32) return little ? SFH_L32_LINEAR : SFH_32_LINEAR;
        // A 20-bit width sits in a 24-bit container (SFH_L24_LINEAR for RIFF). Widths of 8 and
        // below are unsigned bytes in either byte order.
        if (bits > 16 && bits <= 24) return little ? SFH_L24_LINEAR : SFH_24_LINEAR;
        if (bits > 8 && bits <= 16) return little ? SFH_L16_LINEAR : SFH_16_LINEAR;
        if (bits > 0 && bits <= 8) return SFH_8_UNSIGNED;
        return -1;
    case 3:
        // Every width other than 64, 0 included, is taken as 32-bit float.
        if (bits == 64) return little ? SFH_L64_DOUBLE : SFH_64_DOUBLE;
        return little ? SFH_L32_FLOAT : SFH_32_FLOAT;
    case 6:
        return bits == 8 ? SFH_8_ALAW : -1;
    case 7:
        return bits == 8 ? SFH_8_MULAW : -1;
    case 258:
        return SFH_8_ALAW;
    case 257:
        return SFH_8_MULAW;
    default:
        return -1;
    }
}

}  // namespace

namespace sfh {
// The same mapping for readers outside this file's unnamed namespace.
int wave_format_for(int tag, int bits, bool little) { return wave_format(tag, bits, little); }
}  // namespace sfh

// ---- NeXT/Sun and BICSF ------------------------------------------

namespace {

// Maps the encoding field of a .snd header to a format. Codes not listed give -1: the header is
// still read, but its samples have no format.
int next_to_format(int enc) {
    switch (enc) {
    case 1:
        return SFH_8_MULAW;
    case 2:
        return SFH_8_LINEAR;
    case 3:
        return SFH_16_LINEAR;
    case 4:
        return SFH_24_LINEAR;
    case 5:
        return SFH_32_LINEAR;
    case 6:
        return SFH_32_FLOAT;
    case 7:
        return SFH_64_DOUBLE;
    case 18:
        return SFH_16_LINEAR;
    case 27:
        return SFH_8_ALAW;
    case 30:
        return SFH_L32_LINEAR;
    case 31:
        return SFH_L32_FLOAT;
    case 32:
        return SFH_32_NORMALIZED;
    case 33:
        return SFH_L32_NORMALIZED;
    case 34:
        return SFH_L64_DOUBLE;
    default:
        return -1;
    }
}

// Finds the first non-blank byte in [24, loc) of the file; a NUL ends the
// search with no comment. Only bytes actually read are looked at.
void scan_next_comment(int fd, int64_t loc) {
    // The comment may run neither past the data nor past the file: a data location of 1000 in a
    // 600-byte file is scanned only up to 600.
    int64_t end = loc;
    if (end > st.true_file_length) end = st.true_file_length;
    int64_t pos = 24;
    unsigned char buf[256];
    while (pos < end) {
        int64_t n = read_into(fd, pos, buf, sizeof buf);
        if (n <= 0) return;
        // A full 256-byte read can reach past end, so each byte is checked against it. comment_end
        // is end - 1, the last byte before the data.
        for (int64_t i = 0; i < n && pos + i < end; i++) {
            unsigned char c = buf[i];
            if (c == 0) return;
            if (c != ' ') {
                st.comment_start = pos + i;
                st.comment_end = end - 1;
                return;
            }
        }
        // Advancing by the count actually read lets a short read carry on from where it stopped; a
        // read of 0 or less ends the scan above.
        pos += n;
    }
}

// Takes over from read_next_header. It keeps the rate, channels and size read there, moves the
// data to 1024, and changes the format only for codes 4 and 2; other codes leave the .snd format.
int read_bicsf_header(int fd) {
    st.header_type = SFH_BICSF;
    st.type_specifier = sfh_char_to_uninterpreted_int(head + 28);
    st.data_location = 1024;
    // A size still 0 at this point takes everything after the 1024-byte header.
    if (st.data_size == 0) st.data_size = st.true_file_length - 1024;
    unsigned char enc[4];
    // The code at byte 40 lies past the 32 bytes in head, so it is read from the file. A short
    // read leaves the .snd format in place.
    if (read_into(fd, 40, enc, 4) == 4) {
        int code = sfh_char_to_bint(enc);
        st.original_data_format = code;
        if (code == 4)
            st.data_format = SFH_32_FLOAT;
        else if (code == 2)
            st.data_format = SFH_16_LINEAR;
    }
    int result = 0;
    // The chunks after the fixed fields: big-endian, unpadded, inside the
    // 1,024-byte header; a zero tag or size ends them.
    const ChunkLayout bicsf_chunks{false, false, false, 32, false};
    // The walk starts at 44, past the fixed fields, and ends at 1024; the walker also caps its
    // bound at its own head limit.
    ChunkWalker chunk(fd, 44, 1024, bicsf_chunks);
    while (chunk.next() == ChunkWalker::kChunk) {
        // The walker still hands over a zero tag or a zero size, so this reader stops at them
        // itself.
        if (sfh_char_to_ubint(chunk.bytes()) == 0 || chunk.size() == 0) break;
        if (chunk.is("COMM")) {
            st.comment_start = chunk.data();
            // comment_end is the chunk's last data byte: a 40-byte COMM with data at 60 ends at
            // 99.
            st.comment_end = chunk.data() - 1 + chunk.size();
            break;
        }
    }
    // A walk that reaches 1024 or the file's end without COMM just leaves no comment. A failed
    // read fails the whole read, yet the state is still finished below.
    if (chunk.last() == ChunkWalker::kUnread) {
        sfh_error(SFH_ERR_READ, "Bicsf header chunks confused at %lld\n  [%s[%d] %s]",
                  (long long) chunk.offset(), SFH_LOC);
        result = -1;
    }
    finish_header("read_bicsf_header");
    return result;
}

// Reads the .snd fields from head, all big-endian: data location at 4, size at 8, encoding at 12,
// rate at 16 and channels at 20.
int read_next_header(int fd) {
    st.header_type = SFH_NEXT;
    st.type_specifier = sfh_char_to_uninterpreted_int(head);
    // Location and size are read unsigned, so values at or above 2^31 stay positive in the 64-bit
    // state.
    uint32_t loc = sfh_char_to_ubint(head + 4);
    uint32_t size = sfh_char_to_ubint(head + 8);
    int enc = sfh_char_to_bint(head + 12);
    st.srate = rate_from_u32(sfh_char_to_ubint(head + 16));
    st.chans = sfh_char_to_bint(head + 20);
    st.data_location = loc;
    // 0xFFFFFFFF is "unknown"; a size of 24 or less is taken as unset too.
    if (size <= 24 || size == 0xFFFFFFFFu)
        st.data_size = st.true_file_length - int64_t(loc);
    else
        st.data_size = int64_t(size);
    st.original_data_format = enc;
    st.data_format = next_to_format(enc);
    // Bytes between the 24-byte fixed header and the data are scanned for a comment only when the
    // data location is 26 or more.
    if (loc >= 26) scan_next_comment(fd, loc);
    // When all 32 bytes were read and the word at 28 holds this value, the file is read as BICSF
    // instead, starting from the fields just set.
    if (head_n >= 32 && sfh_char_to_bint(head + 28) == 107364) return read_bicsf_header(fd);
    finish_header("read_next_header");
    return 0;
}

}  // namespace

// ---- AIFF and AIFC -------------------------------------------------

namespace sfh {

// Reads a FORM AIFF or AIFC container starting at base, walking its chunks from base + 12. COMM
// gives channels, frames, width, rate and the AIFC compression; SSND gives where the samples
// start. It also keeps the offsets of the form size, the COMM frame count and the SSND size field
// in the update_ fields.
int read_aiff_header(int fd, int64_t base) {
    unsigned char first[12];
    // The 12-byte FORM head is read before the state is reset, so a file too short for it fails
    // with the caller's state untouched.
    if (read_into(fd, base, first, 12) < 12) {
        sfh_error(SFH_ERR_READ, "AIFF header chunks confused at %lld\n  [%s[%d] %s]", (long long) base,
                  SFH_LOC);
        return -1;
    }
    // reset_state clears header_type too, so the kind the caller set is kept across it.
    const int kind = st.header_type;  // AIFF, AIFC or OMF, set by the caller
    reset_state();
    st.header_type = kind;
    st.type_specifier = sfh_char_to_uninterpreted_int(first + 8);
    bool aifc = tag_is(first + 8, "AIFC");
    st.update_form_size = sfh_char_to_ubint(first + 4);
    st.data_format = SFH_16_LINEAR;
    int aux_comments = 0;
    bool aux_reported = false;
    bool got_ssnd = false;
    bool ssnd_empty = false;
    ChunkWalker chunk = container_chunks(fd, base + 12, form_chunks(32));
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        const int64_t offset = chunk.offset();
        int64_t size = chunk.size();
        if (tag_is(b, "COMM")) {
            st.chans = sfh_char_to_bshort(b + 8);
            // The frame count is read unsigned, so counts at or above 2^31 stay positive.
            int64_t frames = sfh_char_to_ubint(b + 10);
            st.update_frames_location = offset + 10;
            int bits = sfh_char_to_bshort(b + 14);
            // A width that is not a multiple of 8 is rounded up to whole bytes: 12 gives (12 + 8)
            // & ~7 = 16, and 20 gives 24.
            if (bits & 7) bits = (bits + 8) & ~7;
            switch (bits) {
            case 8:
                st.data_format = SFH_8_LINEAR;
                break;
            case 16:
                st.data_format = SFH_16_LINEAR;
                break;
            case 24:
                st.data_format = SFH_24_LINEAR;
                break;
            case 32:
                st.data_format = SFH_32_LINEAR;
                break;
            default:
                st.data_format = -1;
                break;
            }
            st.srate = rate_from_double(sfh_ieee_80_to_double(b + 16));
            if (aifc) {
                // An AIFC "COMM" whose size field gives the AIFF size (18): it runs
                // to the end of the compression name, the Pascal string at 30.
                if (size == 18) {
                    // 22 bytes of fields run through the compression type at 26, then come the
                    // name's length byte at 30 and its characters. A 4-character name gives 23 + 4
                    // = 27, and set_size makes the walker step past the name rather than into it.
                    size = 23 + b[30];
                    chunk.set_size(size);
                }
                const unsigned char *c = b + 26;
                // "NONE" and "twos" keep the big-endian integer format that COMM's width chose.
                // Any other type is kept as its four bytes in original_data_format.
                if (!tag_is(c, "NONE") && !tag_is(c, "twos")) {
                    st.original_data_format = int(sfh_char_to_uninterpreted_int(c));
                    if (tag_is(c, "ALAW") || tag_is(c, "alaw")) {
                        st.data_format = SFH_8_ALAW;
                    } else if (tag_is(c, "ULAW") || tag_is(c, "ulaw")) {
                        st.data_format = SFH_8_MULAW;
                    } else if (tag_is(c, "FL32") || tag_is(c, "fl32")) {
                        st.data_format = SFH_32_FLOAT;
                    } else if (tag_is(c, "fl64") || tag_is(c, "FL64")) {
                        st.data_format = SFH_64_DOUBLE;
                    } else if (tag_is(c, "raw ")) {
                        // "raw " turns the signed 8- and 16-bit formats into unsigned ones; other
                        // widths keep their signed format.
                        if (st.data_format == SFH_16_LINEAR)
                            st.data_format = SFH_16_UNSIGNED;
                        else if (st.data_format == SFH_8_LINEAR)
                            st.data_format = SFH_8_UNSIGNED;
                    } else if (tag_is(c, "sowt")) {
                        // "sowt" picks the little-endian format of the same width; 8-bit samples
                        // stay as they are.
                        if (st.data_format == SFH_24_LINEAR)
                            st.data_format = SFH_L24_LINEAR;
                        else if (st.data_format == SFH_32_LINEAR)
                            st.data_format = SFH_L32_LINEAR;
                        else if (st.data_format == SFH_16_LINEAR)
                            st.data_format = SFH_L16_LINEAR;
                    } else {
                        // An unknown compression type sets the format to -1: the header is read,
                        // but the samples cannot be decoded.
                        st.data_format = -1;
                    }
                }
            }
            int bps = sfh_data_format_to_bytes_per_sample(st.data_format);
            // Frames x bytes per sample x channels, saturating: 1000 frames of 16-bit stereo give
            // 4000 bytes. A channel count of 0 or less gives 0.
            st.raw_data_bytes = st.chans > 0 ? mul_sat(mul_sat(frames, bps), st.chans) : 0;
            st.data_size = st.raw_data_bytes;
        } else if (tag_is(b, "SSND")) {
            got_ssnd = true;
            // A size of 0 that a chunk head follows is an empty chunk, too
            // short to hold even its offset field; otherwise a stream's.
            ssnd_empty = size == 0 && chunk_head_at(fd, offset + 8, st.true_file_length, false);
            st.update_ssnd_location = offset + 4;
            // An empty chunk has no offset field: the 8 bytes after its head belong to the next
            // chunk, so they are not read as an offset.
            st.ssnd_offset = ssnd_empty ? 0 : sfh_char_to_ubint(b + 8);
            st.ssnd_chunk_size = size;
            // The samples start after the 8-byte head, the 8 bytes of offset and block size, and
            // the offset itself: an SSND at 54 with offset 0 puts the data at 70.
            st.data_location = offset + 16 + st.ssnd_offset;
            // A stream's SSND of size 0 runs to the end of the file, so the walk stops here rather
            // than step 8 bytes into the samples.
            if (size == 0 && !ssnd_empty) break;
        } else if (tag_is(b, "APPL")) {
            if (tag_is(b + 8, "CLM ")) {
                // A CLM application chunk holds a comment from just past its signature at 12
                // through the chunk's last byte, offset + 8 + size - 1.
                st.comment_start = offset + 12;
                st.comment_end = offset + size + 7;
            } else if (tag_is(b + 8, "SU7M") || tag_is(b + 8, "SU7R")) {
                sfh_print("this is an SU700 ssp file?");
                // Samples at 512 in one channel. A COMM that comes later sets the channel count
                // again, so chunk order decides.
                st.data_location = 512;
                st.chans = 1;
            }
        } else if (tag_is(b, "ANNO") || tag_is(b, "AUTH") || tag_is(b, "COMT") || tag_is(b, "NAME")) {
            // These chunks are only counted; none of their text is kept.
            aux_comments++;
            if (aux_comments > 4 && !aux_reported) {
                // Reported once per read, however many more such chunks follow.
                aux_reported = true;
                sfh_print("%s[%d] %s: ran out of auxiliary comment space", SFH_LOC);
            }
        }
    }
    // The walk stays within the file, so only a failing read stops it here.
    if (chunk.last() == ChunkWalker::kUnread) {
        sfh_error(SFH_ERR_READ, "AIFF header chunks confused at %lld\n  [%s[%d] %s]",
                  (long long) chunk.offset(), SFH_LOC);
        return -1;
    }
    // Without a sound-data chunk the samples would be read from the file's
    // start: its own header taken for sound. (An SU700 file says where its
    // samples are in its application chunk.)
    if (!got_ssnd && st.data_location == 0) return refuse_missing_chunk(chunk, "AIFF", "SSND", SFH_LOC);
    // "COMM" counts the frames apart from the "SSND" chunk that holds them: a
    // count past the chunk's end would take the chunks after it for samples.
    // (A size of 0 is a stream's, never filled in: its samples run to the end
    // of the file; unless a chunk follows it, when it holds none.)
    if (got_ssnd && (st.ssnd_chunk_size > 0 || ssnd_empty)) {
        // The bytes left after SSND's 8 bytes of offset and block size and the offset: a 1008-byte
        // chunk with offset 0 holds 1000, so a COMM claiming 4000 bytes gives 1000.
        const int64_t holds = st.ssnd_chunk_size - 8 - st.ssnd_offset;
        if (st.data_size > holds) st.data_size = holds > 0 ? holds : 0;
    }
    // Still in bytes here; finish_header turns the result into samples.
    if (st.data_size > st.true_file_length - st.data_location)
        st.data_size = st.true_file_length - st.data_location;
    finish_header("read_aiff_header");
    return 0;
}

}  // namespace sfh

// ---- WAVE -------------------------------------------------------------

namespace sfh {

// Reads RIFF WAVE or RIFX. Every field follows the byte order of the first tag: big-endian for
// RIFX, little otherwise. "fmt " sets channels, rate and format; the first "data" chunk sets
// location and size; "clm " gives a comment.
int read_riff_header(int fd) {
    unsigned char first[12];
    // The result is not checked: read_dispatch already read these 12 bytes into head, and any
    // short read leaves zeros here.
    read_into(fd, 0, first, 12);
    const int kind = st.header_type;  // set by the caller
    reset_state();
    st.header_type = kind;
    bool little = !tag_is(first, "RIFX");
    st.little_endian = little;
    auto u32 = [little](const unsigned char *p) {
        return little ? sfh_char_to_ulint(p) : sfh_char_to_ubint(p);
    };
    auto u16 = [little](const unsigned char *p) {
        return little ? sfh_char_to_ulshort(p) : sfh_char_to_ubshort(p);
    };
    st.type_specifier = sfh_char_to_uninterpreted_int(first + 8);
    st.update_form_size = u32(first + 4);
    bool got_data = false;
    ChunkWalker chunk = container_chunks(fd, 12, riff_chunks(little, 64));
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        const int64_t offset = chunk.offset();
        const int64_t size = chunk.size();
        if (tag_is(b, "fmt ")) {
            // The fmt fields sit at data offsets 0, 2, 4 and 14: tag, channels, rate and bits per
            // sample.
            int tag = u16(b + 8);
            st.chans = u16(b + 10);
            st.srate = rate_from_u32(u32(b + 12));
            int bits = u16(b + 22);
            // WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID.
            if (tag == 0xFFFE && size >= 26) tag = u16(b + 32);
            // An extensible file keeps the tag from its sub-format here, not 0xFFFE.
            st.original_data_format = tag;
            st.data_format = wave_format(tag, bits, little);
        } else if (tag_is(b, "data")) {
            // Only the first data chunk is taken; later ones are passed over.
            if (!got_data) {
                got_data = true;
                // The offset of the chunk's size field, 4 bytes into its head.
                st.update_ssnd_location = offset + 4;
                st.data_location = offset + 8;
                st.data_size = size;
                st.raw_data_bytes = size;
                // A stream's chunk runs to the end of the file; one of size
                // 0 that a chunk follows is empty, and the chunks after it
                // (a format chunk among them) are read.
                if (size == 0 && !chunk_head_at(fd, offset + 8, st.true_file_length, little)) break;
            }
        } else if (tag_is(b, "clm ")) {
            // From the start of the data through the chunk's last byte.
            st.comment_start = offset + 8;
            st.comment_end = offset + size + 7;
        }
    }
    // A data chunk the walk never reached (none written, or behind a chunk
    // whose size runs past the end of the file or past where a readable one
    // may start) leaves nothing to read: the file is not an empty sound.
    if (!got_data) return refuse_missing_chunk(chunk, "RIFF", "data", SFH_LOC);
    if (st.data_size > st.true_file_length - st.data_location)
        st.data_size = st.true_file_length - st.data_location;
    finish_header("read_riff_header");
    return 0;
}

}  // namespace sfh

// ---- IRCAM ---------------------------------------------------------------

namespace {

// Reads the fixed 1024-byte IRCAM header from head: rate at 4, channels at 8 and encoding at 12,
// in the byte order the magic word shows. A chain of coded blocks from 16 may then hold a comment.
int read_ircam_header(int fd) {
    st.header_type = SFH_IRCAM;
    st.type_specifier = sfh_char_to_uninterpreted_int(head);
    uint32_t magic_le = sfh_char_to_ulint(head);
    // Only these two magic values, read little-endian, make the header little-endian; any other
    // matched value is read big-endian.
    bool little = magic_le == 0x1A364u || magic_le == 0x3A364u;
    st.data_location = 1024;
    st.data_size = st.true_file_length - 1024;
    int enc = little ? sfh_char_to_lint(head + 12) : sfh_char_to_bint(head + 12);
    st.original_data_format = enc;
    switch (enc) {
    case 0x20001:
        st.data_format = SFH_8_MULAW;
        break;
    case 0x10001:
        st.data_format = SFH_8_ALAW;
        break;
    case 1:
        st.data_format = SFH_8_LINEAR;
        break;
    case 2:
        st.data_format = little ? SFH_L16_LINEAR : SFH_16_LINEAR;
        break;
    case 4:
        if (!little)
            st.data_format = SFH_32_FLOAT;
        else
            st.data_format = magic_le == 0x1A364u ? -1 : SFH_L32_FLOAT;
        break;
    case 0x40004:
        st.data_format = little ? SFH_L32_LINEAR : SFH_32_LINEAR;
        break;
    default:
        st.data_format = -1;
        break;
    }
    // The rate is a 32-bit float, so rate_from_double turns a NaN, negative or huge one into 0.
    float rate = little ? sfh_char_to_lfloat(head + 4) : sfh_char_to_bfloat(head + 4);
    st.srate = rate_from_double(rate);
    st.chans = little ? sfh_char_to_lint(head + 8) : sfh_char_to_bint(head + 8);
    // Each block opens with a 16-bit code and a 16-bit length. Code 2 with a positive length is a
    // comment of len bytes after the 4-byte block head, cut at 1023 so it stays inside the header.
    int64_t offset = 16;
    while (true) {
        int64_t n = read_at(fd, offset, 32);
        // A read of 0 bytes means the file ended before this block, which fails the read as a read
        // error does.
        if (n <= 0) {
            sfh_error(SFH_ERR_READ, "IRCAM header chunks confused at %lld\n  [%s[%d] %s]", (long long) offset,
                      SFH_LOC);
            return -1;
        }
        const unsigned char *b = st.hdrbuf;
        int code = little ? sfh_char_to_lshort(b) : sfh_char_to_bshort(b);
        int len = little ? sfh_char_to_lshort(b + 2) : sfh_char_to_bshort(b + 2);
        if (code == 2 && len > 0) {
            st.comment_start = offset + 4;
            st.comment_end = offset + 3 + len;
            if (st.comment_end > 1023) st.comment_end = 1023;
            break;
        }
        // A code or length under 1, or a block reaching past 1023, ends the chain. Each step moves
        // at least 1 byte forward, so the loop ends.
        if (code < 1 || len < 1 || offset + len > 1023) break;
        offset += len;
    }
    finish_header("read_ircam_header");
    return 0;
}

}  // namespace

// ---- NIST -------------------------------------------------------------------

namespace {

// Reads an optional sign and decimal digits from at most n bytes, after leading blanks, stopping
// at the first non-digit. No digits give 0, and a value that would overflow becomes INT64_MAX or
// its negative: "  1024" gives 1024 and "-5x" gives -5.
int64_t parse_decimal(const char *s, size_t n) {
    size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) i++;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        i++;
    }
    int64_t v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; i++) {
        // Above (INT64_MAX - 9) / 10, v * 10 + 9 could overflow, so the value saturates first.
        if (v > (INT64_MAX - 9) / 10) {
            v = INT64_MAX;
            break;
        }
        v = v * 10 + (s[i] - '0');
    }
    return neg ? -v : v;
}

int clamp_to_int(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

}  // namespace

namespace sfh {

// Parses the NIST text header: the header size in bytes 8 to 15, then lines of name, type tag and
// value up to end_head. Fields may come in any order, so width, coding and byte order are gathered
// first and the format is chosen after the loop.
int read_nist_header(int fd) {
    st.header_type = SFH_NIST;
    unsigned char text[1024];
    // Only the first 1024 bytes are parsed; lines past them are never seen.
    int64_t n = read_into(fd, 0, text, sizeof text);
    if (n < 16) {
        sfh_error(SFH_ERR_READ, "%s%sNIST header truncated? read only %lld bytes\n  [%s[%d] %s]", msg_name,
                  msg_sep, (long long) (n < 0 ? 0 : n), SFH_LOC);
        return -1;
    }
    st.type_specifier = sfh_char_to_uninterpreted_int(text);
    st.data_location = parse_decimal(reinterpret_cast<const char *>(text + 8), 8);
    st.srate = 0;
    st.chans = 0;
    st.comment_start = 16;
    st.comment_end = 16;
    // The size computed below is in bytes, so finish_header divides it into samples.
    st.size_in_samples = false;
    int64_t bytes = 0;       // 0: not yet known
    int64_t count = -1;      // sample_count (frames), -1 when absent
    bool big_endian = true;  // byte format 10 until told
    bool shortpack = false;
    enum { kUnknown, kPcm, kUlaw, kAlaw, kOther } coding = kUnknown;
    int64_t limit = n;
    // A header size past 16 and inside what was read bounds the scan, so sample data is never
    // parsed as lines.
    if (st.data_location > 16 && st.data_location < limit) limit = st.data_location;
    int64_t pos = 16;
    bool done = false;
    while (!done && pos < limit) {
        // One line: up to a NUL, a newline, 80 characters or the limit.
        int64_t start = pos;
        int64_t len = 0;
        // A line ends at a NUL, a newline, 80 characters or the limit; a NUL ends only the line,
        // not the header.
        while (pos < limit && len < 80 && text[pos] != 0 && text[pos] != '\n') {
            pos++;
            len++;
        }
        int64_t line_end = pos;  // the offset of the character that ends it
        // The ending NUL or newline is skipped. After an 80-character cut nothing is skipped, so
        // the rest of that line is read as the next one.
        if (pos < limit && (text[pos] == 0 || text[pos] == '\n')) pos++;
        const char *line = reinterpret_cast<const char *>(text + start);
        size_t name_len = 0;
        while (name_len < size_t(len) && line[name_len] != ' ') name_len++;
        // name_len can reach 80 only when a line fills all 80 characters without a blank. Such a
        // header is refused, and the file is marked raw with no format.
        if (name_len >= 80) {
            sfh_error(SFH_ERR_KIND, "invalid NIST header (field length = %d)?\n  [%s[%d] %s]", int(name_len),
                      SFH_LOC);
            st.header_type = SFH_RAW;
            st.data_format = -1;
            return -1;
        }
        // pos has already moved past an empty line's end, so skipping it still moves the loop
        // forward.
        if (len == 0) continue;
        std::string name(line, name_len);
        // The value: past the type tag ('-' ...) and the blank after it.
        const char *value = nullptr;
        size_t value_len = 0;
        // "sample_rate -i 16000" gives the name sample_rate and the value 16000: the first '-'
        // after the name, the rest of its tag, then the blanks are passed over.
        for (size_t i = name_len; i < size_t(len); i++) {
            if (line[i] == '-') {
                size_t j = i;
                while (j < size_t(len) && line[j] != ' ') j++;
                while (j < size_t(len) && line[j] == ' ') j++;
                value = line + j;
                value_len = size_t(len) - j;
                while (value_len > 0 && (value[value_len - 1] == ' ' || value[value_len - 1] == '\r' ||
                                         value[value_len - 1] == '\t'))
                    value_len--;
                break;
            }
        }
        if (name == "end_head") {
            // The comment runs from 16 to the byte before end_head: with end_head alone on a line
            // at 200, line_end is 208 and comment_end 199.
            st.comment_end = line_end - 9;
            if (st.comment_end < st.comment_start) st.comment_end = st.comment_start;
            done = true;
            continue;
        }
        if (!value) continue;
        // A value that starts with 's' counts as 2; any other is read as a decimal.
        auto number = [&]() -> int64_t {
            if (value_len > 0 && value[0] == 's') return 2;
            return parse_decimal(value, value_len);
        };
        if (name == "sample_rate") {
            st.srate = rate_from_int(number());
        } else if (name == "channel_count") {
            st.chans = clamp_to_int(number());
        } else if (name == "sample_count") {
            count = number();
        } else if (name == "sample_n_bytes") {
            // Whichever of sample_n_bytes and sample_sig_bits first gives a nonzero width sets it:
            // sig_bits 16 gives 2.
            if (bytes == 0) bytes = number();
        } else if (name == "sample_sig_bits") {
            if (bytes == 0) bytes = number() / 8;
        } else if (name == "sample_byte_format") {
            // "10", "210" and "3210" are big-endian; "01", "012", "0123" and
            // the single-byte "1" little-endian; a leading 's' is shortpack.
            if (value_len > 0 && value[0] == 's') {
                shortpack = true;
            } else {
                shortpack = false;
                big_endian = value_len >= 2 && value[0] != '0';
            }
        } else if (name == "sample_coding") {
            std::string c(value, value_len);
            if (c == "pcm")
                coding = kPcm;
            else if (c == "ulaw" || c == "mu-law" || c == "mulaw")
                coding = kUlaw;
            else if (c == "alaw" || c == "a-law")
                coding = kAlaw;
            else
                coding = kOther;
        }
    }
    // Shortpack samples get no format, and original_data_format 2 records why.
    if (shortpack) {
        st.data_format = -1;
        st.original_data_format = 2;
    } else if (coding == kOther) {
        st.data_format = -1;
    } else {
        // A width that is missing, 0, or outside 1..4 falls back to 8-bit linear.
        switch (bytes) {
        case 1:
            st.data_format = coding == kPcm ? SFH_8_LINEAR : coding == kAlaw ? SFH_8_ALAW : SFH_8_MULAW;
            break;
        case 2:
            st.data_format = big_endian ? SFH_16_LINEAR : SFH_L16_LINEAR;
            break;
        case 3:
            st.data_format = big_endian ? SFH_24_LINEAR : SFH_L24_LINEAR;
            break;
        case 4:
            st.data_format = big_endian ? SFH_32_LINEAR : SFH_L32_LINEAR;
            break;
        default:
            st.data_format = SFH_8_LINEAR;
            break;
        }
        // mu-law and A-law are only read one byte wide.
        if ((coding == kUlaw || coding == kAlaw) && bytes != 1) st.data_format = -1;
    }
    // 16000 frames of 2 channels at 2 bytes give 64000 bytes. A channel count of 0 or less gives
    // 0, and the read then fails on its channel count.
    int bps = sfh_data_format_to_bytes_per_sample(st.data_format);
    // NIST's sample_count counts frames (samples per channel).
    if (count >= 0)
        st.data_size = mul_sat(mul_sat(count, st.chans > 0 ? st.chans : 0), bps);
    else
        st.data_size = st.true_file_length - st.data_location;
    finish_header("read_nist_header");
    return 0;
}

}  // namespace sfh

// ---- Dispatch ----------------------------------------------------------------

namespace sfh {

// Puts every field the readers set back to unknown. true_file_length is left alone, because
// read_dispatch sets it before the AIFF and RIFF readers call this again. ssnd_chunk_size starts
// at -1, a value a real SSND of size 0 never leaves.
void reset_state() {
    st.header_type = -1;
    st.data_format = -1;
    st.original_data_format = 0;
    st.type_specifier = 0;
    st.srate = 0;
    st.chans = 0;
    st.data_location = 0;
    st.data_size = 0;
    st.size_in_samples = false;
    st.comment_start = 0;
    st.comment_end = 0;
    st.update_form_size = 0;
    st.update_ssnd_location = 0;
    st.update_frames_location = 0;
    st.raw_data_bytes = 0;
    st.ssnd_offset = 0;
    st.ssnd_chunk_size = -1;
    st.little_endian = false;
}

}  // namespace sfh

namespace {

// The whole file is samples in the header_raw_ format: with the 16-bit default, a 1000-byte file
// gives 500 samples.
void set_raw() {
    st.header_type = SFH_RAW;
    st.srate = header_raw_srate;
    st.chans = header_raw_chans;
    st.data_format = header_raw_format;
    st.data_location = 0;
    st.data_size = st.true_file_length;
    st.size_in_samples = false;
    finish_header("read_raw");
}

int read_dispatch(int fd) {
    // Seeking to the end moves the descriptor's position; read_into reads with pread and does not
    // depend on it.
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        int err = errno;
        sfh_error(SFH_ERR_READ, "%s%sread header failed: %s!\n  [%s[%d] %s]", msg_name, msg_sep,
                  strerror(err), "headers.cpp", __LINE__, "sfh_header_read_with_fd_and_name");
        return -1;
    }
    st.true_file_length = int64_t(end);
    int64_t n = read_into(fd, 0, head, sizeof head);
    // hdrbuf gets the same first 32 bytes, with the rest zeroed, for readers that look at it
    // rather than at head.
    memcpy(st.hdrbuf, head, sizeof head);
    memset(st.hdrbuf + sizeof head, 0, kHdrBufSize - sizeof head);
    head_n = n < 0 ? 0 : int(n);
    const char *fn = "sfh_header_read_with_fd_and_name";
    if (n < 0) {
        int err = errno;
        sfh_error(SFH_ERR_READ, "%s%sread header failed: %s!\n  [%s[%d] %s]", msg_name, msg_sep,
                  strerror(err), "headers.cpp", __LINE__, fn);
        return -1;
    }
    if (n == 0) {
        sfh_error(SFH_ERR_READ, "%s%sattempt to read header of an empty file!\n  [%s[%d] %s]", msg_name,
                  msg_sep, "headers.cpp", __LINE__, fn);
        return -1;
    }
    // Fewer than 4 bytes cannot hold any of the tags checked below, so such a file is read as raw.
    if (n < 4) {
        set_raw();
        return 0;
    }
    if (head[0] == 'R' && (tag_is(head, "RIFF") || tag_is(head, "RIFX"))) {
        // 12 bytes are needed for the form type at 8, which picks the reader.
        if (n < 12) {
            sfh_error(SFH_ERR_READ, "%s%sRIFF header truncated? read only %d bytes\n  [%s[%d] %s]", msg_name,
                      msg_sep, int(n), "headers.cpp", __LINE__, fn);
            return -1;
        }
        if (tag_is(head + 8, "AVI ")) return read_avi_header(fd);
        if (tag_is(head + 8, "sfbk")) return read_soundfont_header(fd);
        if (tag_is(head + 8, "WAVE")) {
            st.header_type = SFH_RIFF;
            return read_riff_header(fd);
        }
        sfh_print("%s%sunrecognized \"RIFF\" (i.e. 'wave') header\n  [%s[%d] %s]", msg_name, msg_sep,
                  "headers.cpp", __LINE__, fn);
        return -1;
    }
    if (head[0] == 'F' && tag_is(head, "FORM")) {
        if (n < 12) {
            sfh_error(SFH_ERR_READ, "%s%sAIFF header truncated? read only %d bytes\n  [%s[%d] %s]", msg_name,
                      msg_sep, int(n), "headers.cpp", __LINE__, fn);
            return -1;
        }
        if (tag_is(head + 8, "8SVX")) return read_8svx_header(fd);
        if (tag_is(head + 8, "MAUD")) return read_maud_header(fd);
        if (tag_is(head + 8, "AIFF")) {
            st.header_type = SFH_AIFF;
            return read_aiff_header(fd, 0);
        }
        if (tag_is(head + 8, "AIFC")) {
            st.header_type = SFH_AIFC;
            return read_aiff_header(fd, 0);
        }
        // DS16 is looked for at 4, where the size would be, and not at 8 like the other form
        // types.
        if (tag_is(head + 4, "DS16")) return read_csl_header(fd);
        sfh_print("%s%sunrecognized \"FORM\" (i.e. AIFF) header\n  [%s[%d] %s]", msg_name, msg_sep,
                  "headers.cpp", __LINE__, fn);
        return -1;
    }
    // Either ".snd" or the three characters ".sd" followed by a NUL is read as NeXT/Sun.
    if (tag_is(head, ".snd") || (head[0] == '.' && head[1] == 's' && head[2] == 'd' && head[3] == 0)) {
        if (n < 24) {
            sfh_error(SFH_ERR_READ, "%s%sNeXT header truncated? read only %d bytes\n  [%s[%d] %s]", msg_name,
                      msg_sep, int(n), "headers.cpp", __LINE__, fn);
            return -1;
        }
        return read_next_header(fd);
    }
    {
        // The magic words are compared in both byte orders; read_ircam_header then works out which
        // one matched.
        uint32_t be = sfh_char_to_ubint(head), le = sfh_char_to_ulint(head);
        static const uint32_t kIrcam[4] = {0x1A364, 0x2A364, 0x3A364, 0x4A364};
        for (uint32_t magic : kIrcam) {
            if (be == magic || le == magic) {
                if (n < 24) {
                    sfh_error(SFH_ERR_READ, "%s%sIRCAM header truncated? read only %d bytes\n  [%s[%d] %s]",
                              msg_name, msg_sep, int(n), "headers.cpp", __LINE__, fn);
                    return -1;
                }
                return read_ircam_header(fd);
            }
        }
    }
    // read_other_kinds returns 0 or less when it read a header or failed, and more than 0 when it
    // recognized nothing; the file is then raw.
    int r = read_other_kinds(fd);
    if (r <= 0) return r;
    set_raw();
    return 0;
}

}  // namespace

// Reads the header of an open descriptor into the state the accessors report, with name, when
// given, prefixing messages. It returns 0 with the state filled and checked, or -1.
extern "C" int sfh_header_read_with_fd_and_name(int fd, const char *name) {
    if (sfh_header_initialize() != 0) return -1;
    msg_name = name ? name : "";
    msg_sep = name ? ": " : "";
    // What the buffer holds after a failed read is why this read failed.
    sfh_clear_error();
    reset_state();
    int r = read_dispatch(fd);
    if (r == 0) {
        // The checks that make the state usable: a channel count the data can
        // be divided by and a data location the int accessor can carry.
        const char *fn = "sfh_header_read_with_fd_and_name";
        // A NIST header with no channel_count leaves 0 here and fails, even though its reader
        // returned 0.
        if (st.chans <= 0) {
            sfh_error(SFH_ERR_READ, "%s%sinvalid channel count: %d\n  [%s[%d] %s]", msg_name, msg_sep,
                      st.chans, "headers.cpp", __LINE__, fn);
            r = -1;
        } else if (st.data_location < 0 || st.data_location > INT_MAX) {
            sfh_error(SFH_ERR_READ, "%s%sinvalid data location: %lld\n  [%s[%d] %s]", msg_name, msg_sep,
                      (long long) st.data_location, "headers.cpp", __LINE__, fn);
            r = -1;
        }
    }
    // Emptied on every path, so messages outside a read carry no file name.
    msg_name = "";
    msg_sep = "";
    return r;
}

// The same read, with no name in its messages.
extern "C" int sfh_header_read_with_fd(int fd) { return sfh_header_read_with_fd_and_name(fd, nullptr); }
