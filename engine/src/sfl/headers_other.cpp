// Header reader: the other kinds. Those found by the dispatcher's "RIFF"
// and "FORM" branches are read here on the chunk walker; the rest are each
// a test and a reader, tried in the order of kOtherKinds (at the end).
//
// Every test looks only at bytes that were actually read; every walk over
// blocks, chunks or objects uses unsigned sizes, advances at each step and
// stops at the end of the file.

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "sfh_internal.h"

namespace sfh {
// Recognises and reads the sound-file header kinds not handled elsewhere, filling the shared state
// `st` with the header type, data location and size, rate, channels, sample format and comment
// bounds. read_other_kinds reads the file's first 256 bytes and pairs them with the dispatcher's
// own first read in a Probe. It then runs the test of each kOtherKinds entry in turn: the first
// match either calls its reader or hands its FixedLayout to read_fixed_layout, and 1 comes back
// when none matches. Readers here return 0 through ok(), which calls finish_header, or -1 to
// refuse; the refuse<> entries only name the kind. The AVI, SoundFont, 8SVX, MAUD and CSL readers
// are exported for the dispatcher and walk chunks with ChunkWalker.
int wave_format_for(int tag, int bits, bool little);
}

using namespace sfh;

namespace {

// The bytes of the first read, with a bounds check on every test.
struct Bytes {
    // Points into a buffer the caller holds; Bytes keeps no copy, so it is only usable while that
    // buffer lives (read_other_kinds keeps `first` alive through the whole dispatch).
    const unsigned char *p;
    // Count of valid bytes at p; read_other_kinds turns a failed read into 0, so every has() test
    // then fails and no kind that needs bytes can match.
    int64_t n;
    // True when [off, off + len) lies inside the n bytes: with n = 32, has(16, 4) holds (20 <= 32)
    // but has(30, 4) does not (34 > 32).
    bool has(int64_t off, int64_t len) const { return off >= 0 && off + len <= n; }
    // Compares the string without its terminator, so at(0, "NIST") checks exactly four bytes.
    bool at(int64_t off, const char *s) const {
        int64_t len = int64_t(strlen(s));
        return has(off, len) && memcmp(p + off, s, size_t(len)) == 0;
    }
    // For magic byte tables, which may hold zero bytes where strlen would stop short; the length
    // is given instead.
    bool bytes_at(int64_t off, const unsigned char *s, int64_t len) const {
        return has(off, len) && memcmp(p + off, s, size_t(len)) == 0;
    }
};

// What the kind tests look at: the first bytes as the dispatcher read them
// (up to 32) and the first 256 bytes of the file.
struct Probe {
    // The readers that take fields from h.p stay within the length their own test checked with
    // has() or at(), so they need no further bounds checks.
    Bytes h;
    // The 256 bytes read by read_other_kinds; n is smaller for a shorter file.
    Bytes b;
};

// Every "to the end of the file" size in this file is derived from this shared value.
int64_t file_len() { return st.true_file_length; }

// Clamps end to the last byte and leaves any earlier comment alone when the range is empty: in a
// 100-byte file, set_comment(64, 200) stores 64..99, while set_comment(120, 130) clamps end to 99
// < 120 and changes nothing.
void set_comment(int64_t start, int64_t end) {
    if (end >= file_len()) end = file_len() - 1;
    if (start < 0 || end < start) return;
    st.comment_start = start;
    st.comment_end = end;
}

// Readers here return 0 only through this, so finish_header runs once for each header they accept.
int ok(const char *who) {
    finish_header(who);
    return 0;
}

// Skips spaces, tabs and '=', takes one optional sign, then reads digits up to the first
// non-digit; no digits gives 0. "= -42x" gives -42. Near the limit it saturates to INT64_MAX or
// INT64_MIN + 1 instead of overflowing.
int64_t parse_int(const char *s, const char *end) {
    while (s < end && (*s == ' ' || *s == '\t' || *s == '=')) s++;
    bool neg = false;
    if (s < end && (*s == '-' || *s == '+')) {
        neg = *s == '-';
        s++;
    }
    int64_t v = 0;
    for (; s < end && *s >= '0' && *s <= '9'; s++) {
        // v above (INT64_MAX - 9) / 10 could overflow on v * 10 + 9, so the result saturates here
        // instead.
        if (v > (INT64_MAX - 9) / 10) return neg ? INT64_MIN + 1 : INT64_MAX;
        v = v * 10 + (*s - '0');
    }
    return neg ? -v : v;
}

// Clamps to the int range so counts parsed as 64-bit values can go into the int fields of st.
int to_int(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

// ---- AVR ----------------------------------------------------------------------

int read_avr_header(int fd, const Probe &p) {
    st.header_type = SFH_AVR;
    // Any nonzero stereo word at 12 gives two channels.
    st.chans = sfh_char_to_bshort(p.h.p + 12) != 0 ? 2 : 1;
    // Samples follow the fixed 128-byte header.
    st.data_location = 128;
    // Any width other than 16 is read as 8-bit; the raw width is kept in original_data_format.
    int bits = sfh_char_to_bshort(p.h.p + 14);
    bool is_signed = sfh_char_to_bshort(p.h.p + 16) != 0;
    if (bits == 16)
        st.data_format = is_signed ? SFH_16_LINEAR : SFH_16_UNSIGNED;
    else
        st.data_format = is_signed ? SFH_8_LINEAR : SFH_8_UNSIGNED;
    st.original_data_format = bits;
    // The rate is the 24-bit value at 23 (byte 22 is the replay code).
    st.srate = int((unsigned(p.h.p[23]) << 16) | (unsigned(p.h.p[24]) << 8) | p.h.p[25]);
    // The length counts sample frames.
    st.data_size = mul_sat(sfh_char_to_ubint(p.h.p + 26), st.chans);
    // Frames times channels gives samples: 1000 frames in stereo give a data_size of 2000.
    st.size_in_samples = true;
    unsigned char c[64];
    // The 64 bytes from offset 64 hold the comment text; a failed or empty read rejects the
    // header.
    int64_t n = read_into(fd, 64, c, sizeof c);
    if (n <= 0) {
        sfh_error(SFH_ERR_READ, "AVR header mangled?\n  [%s[%d] %s]", SFH_LOC);
        return -1;
    }
    // The comment runs to the first zero byte: "hi\0" gives k = 2 and the range 64..65; with no
    // zero in the bytes read, k is the count read.
    int64_t k = 0;
    while (k < n && c[k] != 0) k++;
    if (k > 0) set_comment(64, 64 + k - 1);
    return ok("read_avr_header");
}

// ---- VOC ------------------------------------------------------------------------

int read_voc_header(int fd, const Probe &p) {
    st.header_type = SFH_VOC;
    st.data_format = SFH_8_UNSIGNED;
    st.chans = 1;
    // The first block's offset is the 16-bit field at 20, which the test made sure was read.
    int64_t block = sfh_char_to_ulshort(p.h.p + 20);
    bool have_ext = false;
    int ext_rate = 0, ext_chans = 1;
    bool ext_packed = false;
    // Blocks are read from the file one at a time; a block that starts at or past the end reads
    // nothing and fails the n < 4 check below.
    const int64_t length = file_len();
    while (true) {
        unsigned char b[16];
        int64_t n = block < length ? read_into(fd, block, b, sizeof b) : 0;
        // Each block needs at least its type byte and three-byte length.
        if (n < 4) {
            sfh_error(SFH_ERR_READ, "VOC header mangled?\n  [%s[%d] %s]", SFH_LOC);
            return -1;
        }
        int type = b[0];
        // The 24-bit length counts the bytes after this 4-byte block head, so the next block
        // starts 4 + len bytes on.
        int64_t len = int64_t(b[1]) | (int64_t(b[2]) << 8) | (int64_t(b[3]) << 16);
        if (type == 0) {
            // The terminator before any sound data: nothing to read.
            sfh_error(SFH_ERR_READ, "VOC header mangled?\n  [%s[%d] %s]", SFH_LOC);
            return -1;
        }
        if (type == 1) {
            // Time constant, pack byte, then the samples: length - 2 bytes.
            if (have_ext) {
                st.srate = ext_rate;
                st.chans = ext_chans;
                // An extended block (type 8) read earlier overrides the rate, channels and packing
                // of this block.
                st.data_format = ext_packed ? -1 : SFH_8_UNSIGNED;
            } else {
                // Rate from the time constant: b[4] = 156 gives 1000000 / 100 = 10000. The divisor
                // runs from 1 to 256, so it is never zero.
                st.srate = int(1000000 / (256 - int(b[4])));
                // A nonzero pack byte leaves the format unknown (-1).
                st.data_format = b[5] == 0 ? SFH_8_UNSIGNED : -1;
            }
            st.original_data_format = b[5];
            // Four bytes of block head, then the time constant and pack byte, so samples begin at
            // block + 6.
            st.data_location = block + 6;
            st.data_size = len - 2;
            return ok("read_voc_header");
        }
        if (type == 9) {
            // Rate (4), bits (1), channels (1), codec (2), reserved (4), then
            // the samples: they start 16 bytes into the block and run
            // length - 12 bytes.
            st.srate = rate_from_u32(sfh_char_to_ulint(b + 4));
            int bits = b[8];
            // A channel count of 0 is read as mono.
            st.chans = b[9] != 0 ? b[9] : 1;
            int codec = sfh_char_to_ulshort(b + 10);
            st.original_data_format = codec;
            if (bits == 16) {
                st.data_format = SFH_L16_LINEAR;
            } else if (bits == 8) {
                // Codec 7 gives mu-law, 6 A-law, and any other 8-bit codec unsigned 8-bit; widths
                // other than 8 and 16 give -1.
                st.data_format = codec == 7 ? SFH_8_MULAW : codec == 6 ? SFH_8_ALAW : SFH_8_UNSIGNED;
            } else {
                st.data_format = -1;
            }
            st.data_location = block + 16;
            st.data_size = len - 12;
            return ok("read_voc_header");
        }
        // Only used when the first 8 bytes of the block were read.
        if (type == 8 && n >= 8) {
            // Extended block: time constant, pack, mode; the rate it gives is
            // over all channels.
            int tc = sfh_char_to_ulshort(b + 4);
            ext_packed = b[6] != 0;
            ext_chans = b[7] != 0 ? 2 : 1;
            // Worked example: tc = 60416 gives 256000000 / 5120 = 50000 for mono and 25000 for
            // stereo, since the constant covers all channels.
            double rate = 256000000.0 / double(65536 - tc) / ext_chans;
            // The values are kept until a type 1 block uses them; a type 9 block ignores them.
            ext_rate = rate_from_double(rate + 0.5);
            have_ext = true;
        } else if (type == 5) {
            // The text runs from block + 4 to the block's last byte; set_comment clamps it to the
            // file.
            set_comment(block + 4, block + len + 3);
        }
        // len is never negative, so every pass moves on at least 4 bytes and the walk ends at the
        // data, the terminator or the end of the file.
        block += 4 + len;
    }
}

// ---- SMP (Turtle Beach SampleVision) --------------------------------------------

int read_smp_header(int fd, const Probe &) {
    st.header_type = SFH_SMP;
    st.data_format = SFH_L16_LINEAR;
    st.chans = 1;
    // 8000 stands unless the trailer gives a usable rate.
    st.srate = 8000;
    set_comment(22, 81);
    // Samples follow the 116-byte header; the sample count is the 4-byte field at 112.
    st.data_location = 116;
    unsigned char b[4];
    int64_t count = 0;
    if (read_into(fd, 112, b, 4) == 4) count = sfh_char_to_lint(b);
    // A missing or negative count gives no samples.
    if (count < 0) count = 0;
    st.data_size = count;
    st.size_in_samples = true;
    // The trailer after the samples carries the rate, 203 bytes in.
    int64_t trailer = 116 + mul_sat(count, 2);
    // The trailer follows count 16-bit samples: count = 1000 puts it at 2116 and the rate at 2319.
    // The bound keeps trailer + 203 from overflowing; a failed read keeps 8000.
    if (trailer < INT64_MAX - 256 && read_into(fd, trailer + 203, b, 4) == 4) {
        uint32_t rate = sfh_char_to_ulint(b);
        // Zero or a rate too large for an int keeps the default.
        if (rate >= 1 && rate <= 0x7FFFFFFFu) st.srate = int(rate);
    }
    return ok("read_smp_header");
}

// ---- Comdisco SPW -------------------------------------------------------------------

int read_comdisco_header(int fd, const Probe &) {
    st.header_type = SFH_COMDISCO;
    st.chans = 1;
    const int64_t length = file_len();
    // The text header is read in one piece, capped at 64 KiB and at the file length; the buffer is
    // at least 15 bytes so the start offset below is inside it.
    const int64_t kMaxHeader = 1 << 16;
    int64_t limit = length < kMaxHeader ? length : kMaxHeader;
    std::vector<unsigned char> text(size_t(limit > 15 ? limit : 15));
    int64_t n = read_into(fd, 0, text.data(), text.size());
    // limit becomes the bytes actually read, so the scan never looks past them.
    if (n < limit) limit = n < 0 ? 0 : n;
    enum { kNone, kFloat, kDouble, kByte } type = kNone;
    bool in_comment = false;
    bool have_data = false;
    // Lines are scanned from byte 15 on.
    int64_t pos = 15;
    while (pos < limit) {
        // A line ends at '\n' or after 256 bytes; a longer line is split and its remainder is read
        // as the next line.
        int64_t start = pos;
        while (pos < limit && text[size_t(pos)] != '\n' && pos - start < 256) pos++;
        std::string line(reinterpret_cast<const char *>(text.data() + start), size_t(pos - start));
        if (pos < limit && text[size_t(pos)] == '\n') pos++;
        // The data starts on the line after the marker; an open comment section ends on the byte
        // before the marker line.
        if (line.compare(0, 12, "$DATA BINARY") == 0 || line.compare(0, 11, "$DATA ASCII") == 0) {
            if (in_comment) set_comment(st.comment_start, start - 1);
            st.data_location = pos;
            have_data = true;
            break;
        }
        // The comment section starts on the next line and runs until the next line that begins
        // with '$'.
        if (line.compare(0, 13, "$USER_COMMENT") == 0) {
            in_comment = true;
            st.comment_start = pos;
            st.comment_end = pos;
            continue;
        }
        if (!line.empty() && line[0] == '$') {
            if (in_comment) {
                set_comment(st.comment_start, start - 1);
                in_comment = false;
            }
            continue;
        }
        // Key lines are "<8-char key>...= value": in "Sampling Frequency = 8000" the key is
        // "Sampling", '=' is at 19, and eq + 2 skips "= " to give "8000".
        if (line.size() < 8) continue;
        size_t eq = line.find('=', 8);
        if (eq == std::string::npos || eq + 2 > line.size()) continue;
        std::string value = line.substr(eq + 2);
        std::string key = line.substr(0, 8);
        if (key == "Sampling") {
            st.srate = rate_from_double(strtod(value.c_str(), nullptr));
        } else if (key == "Number o") {
            int64_t count = parse_int(value.data(), value.data() + value.size());
            st.data_size = count < 0 ? 0 : count;
            st.size_in_samples = true;
        } else if (key == "Signal T") {
            // The second letter of the type name picks the format: 'o' as in "Double", 'l' as in
            // "Float".
            if (value.size() > 1 && value[1] == 'o')
                type = kDouble;
            else if (value.size() > 1 && value[1] == 'l')
                type = kFloat;
        } else if (key == "Fixed Po") {
            if (value.size() > 1 && value[1] == '8') type = kByte;
        }
    }
    // With no type line the samples are 16-bit linear.
    switch (type) {
    case kNone:
        st.data_format = SFH_16_LINEAR;
        break;
    case kFloat:
        st.data_format = SFH_32_FLOAT;
        break;
    case kDouble:
        st.data_format = SFH_64_DOUBLE;
        break;
    case kByte:
        st.data_format = SFH_8_LINEAR;
        break;
    }
    // Without a data marker no data location is known, so the header is refused.
    if (!have_data) return -1;
    return ok("read_comdisco_header");
}

// ---- snack SMP ------------------------------------------------------------------------

int read_snack_header(int fd, const Probe &) {
    st.header_type = SFH_SNACK_SMP;
    // Samples always start at 1024; the text header is read from byte 10.
    st.data_location = 1024;
    st.chans = 1;
    st.srate = 8000;
    st.data_format = SFH_L16_LINEAR;
    unsigned char text[1024];
    int64_t n = read_into(fd, 10, text, sizeof text);
    if (n < 0) n = 0;
    const char *t = reinterpret_cast<const char *>(text);
    int64_t pos = 0;
    while (pos < n) {
        // Lines end at '\n', '\r' or a zero byte; each terminator is skipped and the scan goes on
        // to n.
        int64_t start = pos;
        while (pos < n && t[pos] != '\n' && t[pos] != '\r' && t[pos] != 0) pos++;
        const char *line = t + start;
        int64_t len = pos - start;
        if (pos < n) pos++;
        // The value starts after the key and one more character; parse_int skips spaces and '=',
        // so "sftot=16000" gives 16000.
        if (len >= 5 && memcmp(line, "sftot", 5) == 0 && len > 6)
            st.srate = rate_from_int(parse_int(line + 6, line + len));
        else if (len >= 6 && memcmp(line, "nchans", 6) == 0 && len > 7)
            st.chans = to_int(parse_int(line + 7, line + len));
        else if (len >= 9 && memcmp(line, "msb", 3) == 0 && memcmp(line + 4, "first", 5) == 0)
            st.data_format = SFH_16_LINEAR;
    }
    // Counts bytes from 1024 to the end of the file.
    st.data_size = file_len() - 1024;
    return ok("read_snack_header");
}

// ---- ESPS -----------------------------------------------------------------------------

int read_esps_header(int fd, const Probe &p) {
    st.header_type = SFH_ESPS;
    // is_esps matched 0x6A1A at 16 in one byte order. Stored little-endian the bytes are 1A 6A 00
    // 00, so byte 18 is 0; big-endian gives 00 00 6A 1A and byte 18 is 0x6A.
    bool little = p.h.p[18] == 0;
    auto i32 = [little](const unsigned char *p) {
        return little ? sfh_char_to_lint(p) : sfh_char_to_bint(p);
    };
    // The data location is the 32-bit field at 8, in the same byte order.
    st.data_location = int64_t(little ? sfh_char_to_ulint(p.h.p + 8) : sfh_char_to_ubint(p.h.p + 8));
    st.data_size = file_len() - st.data_location;
    st.srate = 8000;
    st.chans = 1;
    unsigned char b[256];
    // The counts of shorts, doubles, floats and chars sit in this block; the first nonzero count,
    // in that order, picks the format and gives the channels.
    read_into(fd, 132, b, sizeof b);
    int shorts = i32(b + 12), doubles = i32(b), floats = i32(b + 4), chars = i32(b + 16);
    if (shorts != 0) {
        st.data_format = little ? SFH_L16_LINEAR : SFH_16_LINEAR;
        st.chans = shorts;
    } else if (doubles != 0) {
        st.data_format = little ? SFH_L64_DOUBLE : SFH_64_DOUBLE;
        st.chans = doubles;
    } else if (floats != 0) {
        st.data_format = little ? SFH_L32_FLOAT : SFH_32_FLOAT;
        st.chans = floats;
    } else if (chars != 0) {
        st.data_format = SFH_8_LINEAR;
        st.chans = chars;
    }
    // Look for "record_freq" in the header text from 333 up to the data.
    int64_t end = st.data_location;
    // The search window runs from 333 to the data location, capped at the file length and at 64
    // KiB.
    if (end > file_len()) end = file_len();
    if (end > 333 + (1 << 16)) end = 333 + (1 << 16);
    if (end > 333) {
        std::vector<unsigned char> text(size_t(end - 333));
        int64_t n = read_into(fd, 333, text.data(), text.size());
        static const char kField[] = "record_freq";
        const size_t flen = sizeof kField - 1;
        // Byte-by-byte search for the field name within the bytes actually read.
        for (int64_t i = 0; n > 0 && i + int64_t(flen) <= n; i++) {
            if (memcmp(text.data() + i, kField, flen) == 0) {
                unsigned char v[32];
                // The value is a double 8 bytes after the name's start; all 32 bytes must be read
                // or the header is refused.
                if (read_into(fd, 333 + i, v, sizeof v) != int64_t(sizeof v)) {
                    sfh_error(SFH_ERR_READ, "ESPS header mangled?\n  [%s[%d] %s]", SFH_LOC);
                    return -1;
                }
                double rate = little ? sfh_char_to_ldouble(v + 8) : sfh_char_to_bdouble(v + 8);
                st.srate = rate_from_double(rate);
                // A zero or unusable rate falls back to 8000.
                if (st.srate == 0) st.srate = 8000;
                break;
            }
        }
    }
    return ok("read_esps_header");
}

// ---- PVF --------------------------------------------------------------------------------

int read_pvf_header(int, const Probe &probe) {
    const Bytes &h = probe.h;
    st.header_type = SFH_PVF;
    st.type_specifier = sfh_char_to_uninterpreted_int(h.p);
    const char *t = reinterpret_cast<const char *>(h.p);
    const char *end = t + h.n;
    // The numbers start after "PVFn" and one separator byte.
    const char *p = t + 5;
    int64_t vals[3] = {0, 0, 0};
    // Reads three integers in turn: channels, rate, bits. For "PVF1\n1 8000 16\n" they are 1, 8000
    // and 16; a missing number parses as 0.
    for (int i = 0; i < 3; i++) {
        while (p < end && (*p == ' ' || *p == '\t')) p++;
        const char *q = p;
        if (q < end && (*q == '-' || *q == '+')) q++;
        while (q < end && *q >= '0' && *q <= '9') q++;
        vals[i] = parse_int(p, q);
        p = q;
    }
    // Below 1 channel gives mono, a negative rate gives 8000, and bits below 8 count as 8.
    st.chans = vals[0] < 1 ? 1 : to_int(vals[0]);
    st.srate = vals[1] < 0 ? 8000 : rate_from_int(vals[1]);
    int64_t bits = vals[2] < 8 ? 8 : vals[2];
    int64_t nl = -1;
    // The data starts after the first newline at or past byte 6, searched only within the
    // dispatcher's first read: in "PVF1\n1 8000 16\n" it is at 14, so data_location is 15. No
    // newline there refuses the file.
    for (int64_t i = 6; i < h.n; i++) {
        if (h.p[i] == '\n') {
            nl = i;
            break;
        }
    }
    if (nl < 0) return -1;
    st.data_location = nl + 1;
    // PVF2 gets its type and data location named, then is refused.
    if (h.at(0, "PVF2")) {
        st.data_format = SFH_NO_SND;
        st.original_data_format = int(sfh_char_to_uninterpreted_int(h.p));
        return -1;
    }
    // 16 and 8 bits map directly; any other width is read as 32-bit linear.
    st.data_format = bits == 16 ? SFH_16_LINEAR : bits == 8 ? SFH_8_LINEAR : SFH_32_LINEAR;
    st.data_size = file_len() - st.data_location;
    return ok("read_pvf_header");
}

// ---- Ensoniq Paris ------------------------------------------------------------------------

int read_paf_header(int, const Probe &p) {
    st.header_type = SFH_PARIS;
    // "fap " is the little-endian spelling of the magic; " paf" reads the fields big-endian.
    bool little = p.b.at(0, "fap ");
    auto i32 = [little](const unsigned char *p) {
        return little ? sfh_char_to_lint(p) : sfh_char_to_bint(p);
    };
    // Rate at 12, format at 16 and channels at 20, all within the 24 bytes the test checked.
    st.srate = rate_from_int(i32(p.b.p + 12));
    int fmt = i32(p.b.p + 16);
    st.original_data_format = fmt;
    if (fmt == 0)
        st.data_format = little ? SFH_L16_LINEAR : SFH_16_LINEAR;
    else if (fmt == 2)
        st.data_format = SFH_8_LINEAR;
    else
        st.data_format = -1;
    st.chans = i32(p.b.p + 20);
    st.data_location = 2048;
    // An unknown format leaves data_size unset; samples always start at 2048.
    if (st.data_format != -1) st.data_size = file_len() - 2048;
    return ok("read_paf_header");
}

// ---- asf (the early ASF layout) ---------------------------------------------------------

int read_asf_header(int fd, const Probe &p) {
    st.header_type = SFH_ASF;
    st.data_format = -1;
    st.chans = 1;
    const int64_t length = file_len();
    // The header length at 16 bounds the walk over the objects that follow offset 24.
    int64_t hlen = sfh_char_to_ulint(p.b.p + 16);
    int64_t offset = 24;
    int bits = 0, enc = 0;
    bool flag = false, have_rate = false;
    unsigned char o[256];
    // Objects are read 256 bytes at a time; the walk stops at the header's end, the file's end, a
    // failed read, or once the stream fields are found.
    while (offset < hlen && offset < length && !have_rate) {
        int64_t n = read_into(fd, offset, o, sizeof o);
        if (n <= 0) break;
        // The offsets of the stream fields depend on bits 0x18 of byte 80: any set moves them from
        // base 86 to base 98.
        if (o[0] == 0xD4 && o[1] == 0x29) {
            int b = (o[80] & 0x18) ? 98 : 86;
            st.srate = rate_from_u32(sfh_char_to_ulint(o + b + 47));
            bits = sfh_char_to_lint(o + b + 43);
            st.chans = sfh_char_to_ulshort(o + b + 65);
            enc = sfh_char_to_lint(o + b + 11);
            have_rate = true;
        } else if (o[0] == 0xD0 && o[1] == 0x29) {
            flag = (o[76] & 2) != 0;
        }
        // Each object's size is at 16; a size below 24 ends the walk, so the offset always moves
        // forward.
        int64_t step = sfh_char_to_ulint(o + 16);
        if (step < 24) break;  // an object is at least its GUID and size
        offset += step;
    }
    // The object at the header's end is checked for its first two bytes; data begins 32 bytes into
    // it, 2 more when the flag was set, and the size is its size field less that location.
    if (hlen < length && read_into(fd, hlen, o, sizeof o) > 0 && o[0] == 0xD2 && o[1] == 0x29) {
        st.data_location = hlen + 32 + (flag ? 2 : 0);
        // A missing width counts as 8 bits; wave_format_for maps the encoding tag and width to a
        // format.
        st.data_format = wave_format_for(enc, bits == 0 ? 8 : bits, true);
        st.data_size = int64_t(sfh_char_to_ulint(o + 16)) - st.data_location;
    }
    return ok("read_asf_header");
}

}  // namespace

// ---- The containers ("RIFF"/"FORM" branches) -------------------------------------------------

namespace {

// An AVI stream list ("strl"): "strh" says whose stream it is, "strf" how
// it is encoded. The first audio stream's format gives rate and channels.
void read_avi_stream_list(int fd, int64_t start, int64_t end) {
    // The walker yields each chunk of the list; bytes() points at the chunk's head, so fields are
    // read at head offsets.
    ChunkWalker chunk(fd, start, end, list_chunks(16));
    // Starts true so a format chunk before any stream header is still read.
    bool audio = true;
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *c = chunk.bytes();
        // The stream type sits 8 bytes into the chunk, the first word after its head; each header
        // sets whether the following format chunk counts.
        if (chunk.is("strh")) audio = tag_is(c + 8, "auds");
        // The srate == 0 gate makes only the first audio stream's format count.
        if (chunk.is("strf") && audio && st.srate == 0) {
            // Channels and rate lie 2 and 4 bytes into the chunk's data, after its 8-byte head.
            st.chans = sfh_char_to_ulshort(c + 10);
            st.srate = rate_from_u32(sfh_char_to_ulint(c + 12));
        }
    }
}

// The SoundFont sample headers ("shdr", 46-byte records in [start, end)):
// the first sample's rate, and the largest end of a mono sample.
void read_soundfont_samples(int fd, int64_t start, int64_t end, int64_t *max_end) {
    // Reads whole 46-byte records while one fits before end; a short read stops the walk.
    for (int64_t r = start; r + 46 <= end; r += 46) {
        unsigned char rec[46];
        if (read_into(fd, r, rec, sizeof rec) < 46) break;
        int type = sfh_char_to_ulshort(rec + 44);
        int64_t sample_end = sfh_char_to_lint(rec + 24);
        // Only type 1 records with a positive end count: ends 1000, 5000 and 3000 leave max_end at
        // 5000, and the rate comes from the first.
        if (type == 1 && sample_end > 0) {
            if (st.srate == 0) st.srate = rate_from_u32(sfh_char_to_ulint(rec + 36));
            if (sample_end > *max_end) *max_end = sample_end;
        }
    }
}

}  // namespace

namespace sfh {

// Fields are reset because the loop below stops only once data_location and srate are both
// nonzero.
int read_avi_header(int fd) {
    st.header_type = SFH_AVI;
    st.data_format = -1;
    st.srate = 0;
    st.chans = 1;
    st.data_size = 0;
    st.data_location = 0;
    const int64_t length = file_len();
    // Walks the top-level chunks after the 12-byte RIFF head.
    ChunkWalker chunk = container_chunks(fd, 12, riff_chunks(true, 12));
    while (chunk.next() == ChunkWalker::kChunk) {
        if (chunk.is("LIST")) {
            // The list's type follows its 8-byte head; a "movi" list holds the data, any other
            // list is searched for nested stream lists.
            bool movi = tag_is(chunk.bytes() + 8, "movi");
            const int64_t list_end = chunk.data_end(length);
            // Inner chunks start after the list's head and type (8 + 4 bytes) and end at the
            // list's end.
            ChunkWalker sub(fd, chunk.offset() + 12, list_end, list_chunks(12));
            while (sub.next() == ChunkWalker::kChunk) {
                if (movi) {
                    // The first audio chunk ("##wb") of the movie data.
                    const unsigned char *s = sub.bytes();
                    // The audio chunk's id is checked only at bytes 2 and 3; the location is its
                    // offset, so it includes the chunk head.
                    if (s[2] == 'w' && s[3] == 'b') {
                        st.data_location = sub.offset();
                        break;
                    }
                } else if (sub.is("LIST")) {
                    read_avi_stream_list(fd, sub.offset() + 12, sub.data_end(list_end));
                }
            }
            // A walk that stopped on a chunk it could not read ends the whole read with an error
            // naming where it stopped.
            if (sub.last() == ChunkWalker::kUnread) {
                sfh_error(SFH_ERR_READ, "AVI header chunks confused at %lld\n  [%s[%d] %s]",
                          (long long) sub.offset(), SFH_LOC);
                return -1;
            }
        }
        // Checked after each top-level chunk, so the walk ends as soon as data and rate are both
        // known.
        if (st.data_location != 0 && st.srate != 0) return ok("read_avi_header");
    }
    if (chunk.last() == ChunkWalker::kUnread) {
        sfh_error(SFH_ERR_READ, "AVI header chunks confused at %lld\n  [%s[%d] %s]",
                  (long long) chunk.offset(), SFH_LOC);
    }
    // Reaching the end without both fails; the message is only given for an unread chunk.
    return -1;
}

int read_soundfont_header(int fd) {
    st.header_type = SFH_SOUNDFONT;
    // SoundFont samples are always read as 16-bit little-endian mono.
    st.data_format = SFH_L16_LINEAR;
    st.srate = 0;
    st.chans = 1;
    const int64_t length = file_len();
    int64_t max_end = 0;
    int64_t samples_end = -1;  // where the sample data ends, once known
    // Walks the top-level chunks after the 12-byte RIFF head.
    ChunkWalker chunk = container_chunks(fd, 12, riff_chunks(true, 20));
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        if (chunk.is("LIST") && tag_is(b + 8, "sdta")) {
            // Past the list's head, its type and the "smpl" chunk's head.
            st.data_location = chunk.offset() + 20;
            // The sample headers count apart from the chunk that holds the
            // samples: none past its end (or the list's) are read.
            samples_end = chunk.data_end(length);
            if (tag_is(b + 12, "smpl")) {
                // Example: the list at 12 gives data_location 32; a "smpl" size of 20000 gives
                // smpl_end 20032, which wins if the list runs further.
                const int64_t smpl_end = st.data_location + int64_t(sfh_char_to_ulint(b + 16));
                if (smpl_end < samples_end) samples_end = smpl_end;
            }
        } else if (chunk.is("LIST") && tag_is(b + 8, "pdta")) {
            // Only the first "shdr" chunk of the list is read.
            ChunkWalker sub(fd, chunk.offset() + 12, chunk.data_end(length), list_chunks(8));
            while (sub.next() == ChunkWalker::kChunk) {
                if (sub.is("shdr")) {
                    read_soundfont_samples(fd, sub.data(), sub.data_end(length), &max_end);
                    break;
                }
            }
        }
        // Stops once both the data location and a rate are known.
        if (st.data_location != 0 && st.srate != 0) break;
    }
    if (chunk.last() == ChunkWalker::kUnread) {
        sfh_error(SFH_ERR_READ, "SoundFont header chunks confused at %lld\n  [%s[%d] %s]",
                  (long long) chunk.offset(), SFH_LOC);
        return -1;
    }
    // Without any mono sample header no rate is known, and the file is refused without an error
    // message.
    if (st.srate == 0) return -1;
    // The sample headers' largest end, in samples, is used when known; otherwise every byte to the
    // end of the file counts, two per sample.
    if (max_end > 0) {
        st.data_size = max_end;
    } else {
        st.data_size = (length - st.data_location) / 2;
    }
    if (samples_end >= 0) {
        // Caps the size at what the sample chunk holds: max_end 12000 with (20032 - 32) / 2 =
        // 10000 samples held gives 10000.
        const int64_t held = samples_end > st.data_location ? (samples_end - st.data_location) / 2 : 0;
        if (st.data_size > held) st.data_size = held;
    }
    st.size_in_samples = true;
    return ok("read_soundfont_header");
}

// The IFF kinds below end at the chunk that holds the samples; reaching the
// end of the file before it is an error.

int read_8svx_header(int fd) {
    st.header_type = SFH_SVX;
    st.data_format = SFH_8_LINEAR;
    st.srate = 0;
    st.chans = 1;
    // The form type follows "FORM" and its size in the dispatcher's head bytes.
    st.type_specifier = sfh_char_to_uninterpreted_int(head + 8);
    st.update_form_size = sfh_char_to_ubint(head + 4);
    const int64_t length = file_len();
    // Walks the form's chunks after its 12-byte head.
    ChunkWalker chunk = container_chunks(fd, 12, form_chunks(32));
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        if (chunk.is("VHDR")) {
            // The rate lies 12 bytes into the chunk's data; any nonzero byte at 23 leaves the
            // format unknown and is kept as the original format.
            st.srate = sfh_char_to_ubshort(b + 20);
            st.original_data_format = b[23];
            if (b[23] != 0) st.data_format = -1;
        } else if (chunk.is("CHAN")) {
            // Counts the set bits among the low four: 6 (binary 0110) gives 2 channels.
            unsigned v = sfh_char_to_ubint(b + 8) & 0xF;
            st.chans = __builtin_popcount(v);
        } else if (chunk.is("ANNO") || chunk.is("NAME")) {
            // The text is the whole chunk body, from data() to its last byte; set_comment clamps
            // it to the file.
            set_comment(chunk.data(), chunk.data() - 1 + chunk.size());
        } else if (chunk.is("BODY")) {
            // The first "BODY" chunk ends the read; chunks after it are never looked at.
            st.data_location = chunk.data();
            st.data_size = chunk.size();
            // The chunk's stated size is capped at the bytes left in the file.
            if (st.data_size > length - st.data_location) st.data_size = length - st.data_location;
            return ok("read_8svx_header");
        }
    }
    // The walk ended without a "BODY" chunk.
    sfh_error(SFH_ERR_READ, "IFF header chunks confused at %lld\n  [%s[%d] %s]", (long long) chunk.offset(),
              SFH_LOC);
    return -1;
}

int read_maud_header(int fd) {
    st.header_type = SFH_MAUD;
    st.data_format = SFH_8_LINEAR;
    st.srate = 0;
    st.chans = 1;
    st.type_specifier = sfh_char_to_uninterpreted_int(head + 8);
    ChunkWalker chunk = container_chunks(fd, 12, form_chunks(32));
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        if (chunk.is("MHDR")) {
            // mhdr_Samples counts samples over all channels.
            st.data_size = sfh_char_to_ubint(b + 8);
            st.size_in_samples = true;
            int bits = sfh_char_to_bshort(b + 12);
            uint32_t rate_source = sfh_char_to_ubint(b + 16);
            unsigned divide = unsigned(sfh_char_to_ubshort(b + 20));
            // Rate is the source divided by the divisor: 88200 / 2 gives 44100; a divisor of 0
            // leaves the rate 0.
            st.srate = divide != 0 ? rate_from_u32(rate_source / divide) : 0;
            // A channel word of 0 gives mono, anything else stereo.
            st.chans = sfh_char_to_bshort(b + 22) == 0 ? 1 : 2;
            int compression = sfh_char_to_bshort(b + 26);
            st.original_data_format = compression;
            if (bits == 8) {
                // For 8 bits compression 3 gives mu-law, 2 A-law, 0 unsigned, anything else -1;
                // every other width is read as 16-bit linear.
                st.data_format = compression == 3   ? SFH_8_MULAW
                                 : compression == 2 ? SFH_8_ALAW
                                 : compression == 0 ? SFH_8_UNSIGNED
                                                    : -1;
            } else {
                st.data_format = SFH_16_LINEAR;
            }
        } else if (chunk.is("ANNO")) {
            set_comment(chunk.data(), chunk.data() - 1 + chunk.size());
        } else if (chunk.is("MDAT")) {
            st.data_location = chunk.data();
            // "MHDR" counts the samples apart from this chunk: none past its
            // end are read (a size of 0, never filled in, says nothing).
            const int bps = sfh_data_format_to_bytes_per_sample(st.data_format);
            // The format >= 1 test keeps unknown formats out of the division. Example: 50000
            // samples claimed, a 16-bit format and an 80000-byte chunk give 40000.
            if (st.data_format >= 1 && chunk.size() > 0 && st.data_size > chunk.size() / bps)
                st.data_size = chunk.size() / bps;
            return ok("read_maud_header");
        }
    }
    sfh_error(SFH_ERR_READ, "MAUD header bogus chunk at %lld\n  [%s[%d] %s]", (long long) chunk.offset(),
              SFH_LOC);
    return -1;
}

int read_csl_header(int fd) {
    st.header_type = SFH_CSL;
    st.data_format = SFH_L16_LINEAR;
    st.srate = 0;
    st.chans = 1;
    st.update_form_size = sfh_char_to_ulint(head + 8);
    // A "FORM" with little-endian sizes.
    ChunkWalker chunk = container_chunks(fd, 12, riff_chunks(true, 64));
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        if (chunk.is("HEDR") || chunk.is("HDR8")) {
            // The rate lies 20 bytes into the chunk's data; two 16-bit fields at 36 and 38 that
            // are both not -1 make the sound stereo.
            st.srate = rate_from_u32(sfh_char_to_ulint(b + 28));
            if (sfh_char_to_lshort(b + 36) != -1 && sfh_char_to_lshort(b + 38) != -1) st.chans = 2;
        } else if (chunk.is("NOTE")) {
            set_comment(chunk.data(), chunk.data() - 1 + chunk.size());
        } else if (chunk.is("SDA_") || chunk.is("SD_B") || chunk.is("SDAB")) {
            st.data_location = chunk.data();
            st.data_size = chunk.size();
            return ok("read_csl_header");
        }
    }
    sfh_error(SFH_ERR_READ, "CSL header bogus chunk at %lld\n  [%s[%d] %s]", (long long) chunk.offset(),
              SFH_LOC);
    return -1;
}

}  // namespace sfh

// ---- Further kinds tested on the dispatcher's first bytes -----------------------------------

namespace {

int read_sndt_header(int, const Probe &p) {
    st.header_type = SFH_SNDT;
    st.data_format = SFH_8_UNSIGNED;
    st.chans = 1;
    // The rate word at 20; a value below 2 is replaced by the word at 22.
    st.srate = sfh_char_to_ulshort(p.h.p + 20);
    if (st.srate < 2) st.srate = sfh_char_to_ulshort(p.h.p + 22);
    // The 124-byte SoundTool header (as sox writes and reads it).
    st.data_location = 124;
    // The count at 8; a negative one is replaced by the field at 10.
    int64_t count = sfh_char_to_lint(p.h.p + 8);
    if (count < 0) count = sfh_char_to_lint(p.h.p + 10);
    st.data_size = count;
    st.size_in_samples = true;
    return ok("read_sndt_header");
}

// Adapts read_nist_header to the Reader signature; the probe is not used.
int read_nist(int fd, const Probe &) { return read_nist_header(fd); }

int read_sd1_header(int fd, const Probe &) {
    st.header_type = SFH_SD1;
    st.chans = 1;
    // Samples start at 1336, the same value the test finds in the first two bytes.
    st.data_location = 1336;
    unsigned char b[64];
    // The 64 bytes from 1020 hold the rate (at 1020), the width (at 1028) and the comment length
    // (at 1064).
    read_into(fd, 1020, b, sizeof b);
    st.srate = rate_from_int(sfh_char_to_bint(b));
    st.data_format = sfh_char_to_bshort(b + 8) == 16 ? SFH_16_LINEAR : SFH_8_LINEAR;
    // Bytes past 1336 divided by the bytes per sample give the sample count.
    st.data_size = (file_len() - 1336) / sfh_data_format_to_bytes_per_sample(st.data_format);
    st.size_in_samples = true;
    // The comment follows its length byte: a length of 10 gives 1065..1074.
    if (b[44] != 0) set_comment(1065, 1064 + b[44]);
    return ok("read_sd1_header");
}

int read_gravis_header(int fd, const Probe &) {
    st.header_type = SFH_GRAVIS;
    unsigned char b[256];
    read_into(fd, 0, b, sizeof b);
    // A channel byte of 0 is read as mono.
    st.chans = b[84] != 0 ? b[84] : 1;
    set_comment(22, 81);
    unsigned char w[128];
    // The fields read from these 128 bytes: data size at 247, rate at 259 and mode at 294.
    read_into(fd, 239, w, sizeof w);
    st.srate = sfh_char_to_ulshort(w + 20);
    st.data_size = sfh_char_to_ulint(w + 8);
    int mode = w[55];
    st.original_data_format = mode;
    // Mode bit 0 selects 16-bit and bit 1 unsigned: mode 3 gives unsigned 16-bit little-endian.
    bool wide = mode & 1, unsig = mode & 2;
    st.data_format =
        wide ? (unsig ? SFH_L16_UNSIGNED : SFH_L16_LINEAR) : (unsig ? SFH_8_UNSIGNED : SFH_8_LINEAR);
    st.data_location = 337;
    return ok("read_gravis_header");
}

int read_goldwave_header(int, const Probe &p) {
    st.header_type = SFH_GOLDWAVE;
    st.chans = 1;
    st.data_location = 28;
    st.data_format = SFH_L16_LINEAR;
    st.srate = rate_from_int(sfh_char_to_lint(p.h.p + 18));
    int64_t bytes = sfh_char_to_lint(p.h.p + 22);
    // A byte count of 24 or less is not used; the file's length past 28 is halved instead. A
    // 10028-byte file then gives 5000 samples.
    st.data_size = bytes <= 24 ? (file_len() - 28) / 2 : bytes / 2;
    st.size_in_samples = true;
    return ok("read_goldwave_header");
}

bool is_sds(const Probe &p) {
    const unsigned char *h = p.h.p;
    // Only bytes 0, 1 and 3 are compared; has(0, 13) also covers every byte read_sds_header reads.
    return p.h.has(0, 13) && h[0] == 0xF0 && h[1] == 0x7E && h[3] == 0x01;
}

int read_sds_header(int, const Probe &p) {
    const unsigned char *h = p.h.p;
    st.header_type = SFH_MIDI_SAMPLE_DUMP;
    st.chans = 1;
    // Three 7-bit bytes, low first: h[7] = 20, h[8] = 49, h[9] = 1 give 20 + 6272 + 16384 = 22676,
    // so the rate is 1e9 / 22676, about 44100. A period of 0 leaves the rate 0.
    int64_t period = int64_t(h[9]) * 16384 + int64_t(h[8]) * 128 + h[7];
    st.srate = period != 0 ? rate_from_double(1.0e9 / double(period)) : 0;
    // The sample count packs three 7-bit bytes the same way.
    st.data_size = int64_t(h[12]) * 16384 + int64_t(h[11]) * 128 + h[10];
    st.size_in_samples = true;
    st.data_format = -1;
    st.data_location = 21;  // the first data packet follows the 21-byte dump header
    return ok("read_sds_header");
}

int read_adf_header(int, const Probe &p) {
    st.header_type = SFH_ADF;
    st.chans = 1;
    int bits = sfh_char_to_ulshort(p.h.p + 18);
    // Both 12 and 16 bits are stored in 16-bit words; the word at 20 picks signed (0) or unsigned,
    // and any other width is unknown.
    if (bits == 12 || bits == 16)
        st.data_format = sfh_char_to_ulshort(p.h.p + 20) == 0 ? SFH_L16_LINEAR : SFH_L16_UNSIGNED;
    else
        st.data_format = -1;
    // The rate is a float at 22 and the sample count a 32-bit field at 8.
    st.srate = rate_from_double(sfh_char_to_lfloat(p.h.p + 22));
    int64_t count = sfh_char_to_lint(p.h.p + 8);
    st.data_size = count;
    st.size_in_samples = true;
    st.data_location = 512;
    return ok("read_adf_header");
}

int read_diamondware_header(int fd, const Probe &) {
    st.header_type = SFH_DIAMONDWARE;
    unsigned char b[64];
    // Every field comes from these 64 bytes, including the data location at 46.
    read_into(fd, 0, b, sizeof b);
    st.chans = b[34];
    // Any nonzero byte at 31 leaves the format unknown; otherwise width 8 gives 8-bit linear and
    // any other width 16-bit little-endian.
    if (b[31] != 0)
        st.data_format = -1;
    else
        st.data_format = b[35] == 8 ? SFH_8_LINEAR : SFH_L16_LINEAR;
    st.srate = sfh_char_to_ulshort(b + 32);
    st.data_size = sfh_char_to_lint(b + 38);
    st.data_location = sfh_char_to_lint(b + 46);
    return ok("read_diamondware_header");
}

bool is_esps(const Probe &p) {
    // Accepts the mark in either byte order; read_esps_header then uses byte 18 to tell which.
    return p.h.has(16, 4) &&
           (sfh_char_to_bint(p.h.p + 16) == 0x6A1A || sfh_char_to_lint(p.h.p + 16) == 0x6A1A);
}

// ---- Kinds tested on the first 256 bytes ------------------------------------------------------

int read_sppack_header(int fd, const Probe &p) {
    const unsigned char *b = p.b.p;
    st.header_type = SFH_SPPACK;
    st.data_location = 512;
    st.chans = 1;
    st.data_format = -1;
    // Format and rate are only read when the word at 240 is 1 and bytes 254 and 255 match;
    // otherwise the format stays -1 and the rate is not set.
    if (sfh_char_to_bshort(b + 240) == 1 && b[254] == 0xFC && b[255] == 0x0E) {
        unsigned char x[4];
        // Width and encoding are the two 16-bit words at 256.
        read_into(fd, 256, x, 4);
        int bits = sfh_char_to_bshort(x);
        int enc = sfh_char_to_bshort(x + 2);
        st.original_data_format = enc;
        // Encoding 3 gives mu-law, 2 A-law, 1 linear of the given width; any other leaves -1.
        if (enc == 3)
            st.data_format = SFH_8_MULAW;
        else if (enc == 2)
            st.data_format = SFH_8_ALAW;
        else if (enc == 1)
            st.data_format = bits == 16 ? SFH_16_LINEAR : SFH_8_LINEAR;
        st.srate = rate_from_double(sfh_char_to_bfloat(b + 244));
    }
    st.data_size = (file_len() - 512) / sfh_data_format_to_bytes_per_sample(st.data_format);
    st.size_in_samples = true;
    return ok("read_sppack_header");
}

// The INRS rate for the magic number the file opens with (either byte
// order), or 0 when it is not one of them.
int inrs_rate(const Bytes &b) {
    // Seven words matched against the first four bytes; the index of the match picks the rate from
    // kInrsRate.
    static const uint32_t kInrs[7] = {0xCB460020, 0xD0465555, 0xFA460000, 0x1C470040,
                                      0x3B470080, 0x7A470000, 0x9C470040};
    static const int kInrsRate[7] = {6500, 6667, 8000, 10000, 12000, 16000, 20000};
    if (!b.has(0, 4)) return 0;
    // Each word is tried against both readings, so a file in either byte order matches.
    uint32_t be = sfh_char_to_ubint(b.p), le = sfh_char_to_ulint(b.p);
    for (int i = 0; i < 7; i++)
        if (be == kInrs[i] || le == kInrs[i]) return kInrsRate[i];
    return 0;
}

int read_inrs_header(int, const Probe &p) {
    st.header_type = SFH_INRS;
    // The same lookup that made the test pass gives the rate, so it is never 0 here.
    st.srate = inrs_rate(p.b);
    st.data_format = SFH_L16_LINEAR;
    st.chans = 1;
    st.data_location = 512;
    // Fixed comment range 6..25; samples start at 512.
    set_comment(6, 25);
    st.data_size = file_len() - 512;
    return ok("read_inrs_header");
}

int read_sbstudio_header(int, const Probe &p) {
    const Bytes &b = p.b;
    st.header_type = SFH_SBSTUDIOII;
    st.chans = 1;
    st.srate = 8000;
    st.data_format = SFH_L16_LINEAR;
    // Stays in place unless an "SNDT" block gives its own size.
    st.data_size = file_len() - 56;
    bool found = false;
    int64_t i = 8;
    // Scans the first 256 bytes from 8 one byte at a time for the two marks; each is first checked
    // within b.
    while (i + 4 <= b.n) {
        if (b.at(i, "SNIN")) {
            if (b.has(i + 15, 2)) {
                // Flag bit 0 clear makes the format unknown; bit 1 clear makes it 8-bit linear;
                // both set keeps 16-bit little-endian.
                int flags = sfh_char_to_lshort(b.p + i + 15);
                if ((flags & 1) == 0)
                    st.data_format = -1;
                else if ((flags & 2) == 0)
                    st.data_format = SFH_8_LINEAR;
            }
            // Skips the 26 bytes after the "SNIN" mark.
            i += 26;
            continue;
        }
        if (b.at(i, "SNDT")) {
            if (b.has(i + 4, 4)) st.data_size = sfh_char_to_lint(b.p + i + 4);
            // The size is 4 bytes after "SNDT" and data follows 8 bytes after it: a mark at 40
            // gives data at 48.
            st.data_location = i + 8;
            found = true;
            break;
        }
        i++;
    }
    // Without an "SNDT" block in the first 256 bytes the format is unknown, but the header is
    // still accepted.
    if (!found) st.data_format = -1;
    return ok("read_sbstudio_header");
}

int read_sample_dump_header(int fd, const Probe &p) {
    const Bytes &b = p.b;
    st.header_type = SFH_SAMPLE_DUMP;
    int64_t mark = -1;
    // Looks for the first 0x1A byte from 4 on; the comment length is two bytes after it.
    for (int64_t i = 4; i < b.n; i++) {
        if (b.p[i] == 0x1A) {
            mark = i;
            break;
        }
    }
    if (mark < 0 || !b.has(mark + 2, 1)) return -1;
    int c = b.p[mark + 2];
    // Example: the mark at 10 with c = 5 gives comment 13..17; fields then start at 18 and data at
    // 41.
    if (c > 0) set_comment(mark + 3, mark + 2 + c);
    int64_t off = mark + 3 + c;
    unsigned char x[256];
    read_into(fd, off, x, sizeof x);
    // The rate is a 4-bit-aligned field at off + 5; outside 100..100000 it falls back to 8000.
    int rate = sfh_char_to_lint(x + 5);
    st.srate = (rate < 100 || rate > 100000) ? 8000 : rate;
    st.chans = 1;
    st.data_location = off + 23;
    // A zero first byte gives unsigned 16-bit little-endian; anything else unknown.
    st.data_format = x[0] == 0 ? SFH_L16_UNSIGNED : -1;
    st.data_size = file_len() - st.data_location;
    return ok("read_sample_dump_header");
}

int read_tx16_header(int, const Probe &p) {
    const unsigned char *b = p.b.p;
    st.header_type = SFH_YAMAHA_TX16;
    st.chans = 1;
    st.data_location = 32;
    st.data_format = -1;
    // Two samples for every three bytes past the 32-byte header: 3000 bytes give 2000.
    st.data_size = (file_len() - 32) * 2 / 3;
    st.size_in_samples = true;
    switch (b[23]) {
    case 1:
        st.srate = 33000;
        break;
    case 2:
        st.srate = 50000;
        break;
    case 3:
        st.srate = 16000;
        break;
    // With code 0 the byte at 26, low bit cleared, picks the rate: 0x11 becomes 0x10 and gives
    // 50000.
    case 0: {
        int code = b[26] & 0xFE;
        st.srate = code == 0x10 ? 50000 : code == 6 ? 33000 : 16000;
        break;
    }
    default:
        st.srate = 16000;
        break;
    }
    return ok("read_tx16_header");
}

int read_digiplayer_header(int, const Probe &p) {
    st.header_type = SFH_DIGIPLAYER;
    st.data_location = 80;
    st.srate = 8000;
    int flags = p.b.p[30];
    // Flag bit 1 gives stereo; bit 0 makes the format unknown, else bit 2 picks unsigned 8-bit
    // over unsigned 16-bit.
    st.chans = (flags & 2) ? 2 : 1;
    st.data_format = (flags & 1) ? -1 : (flags & 4) ? SFH_8_UNSIGNED : SFH_L16_UNSIGNED;
    st.data_size = file_len() - 80;
    return ok("read_digiplayer_header");
}

bool is_covox(const Probe &p) {
    const unsigned char *b = p.b.p;
    return p.b.has(0, 4) && b[0] == 0xFF && b[1] == 0x55 && b[2] == 0xFF && b[3] == 0xAA;
}

int read_adc_header(int, const Probe &p) {
    const unsigned char *b = p.b.p;
    st.header_type = SFH_ADC;
    st.data_location = 16;
    // Any nonzero value in the word at 12 selects little-endian samples.
    bool little = sfh_char_to_bint(b + 12) != 0;
    st.data_format = little ? SFH_L16_LINEAR : SFH_16_LINEAR;
    st.chans = sfh_char_to_bshort(b + 4);
    unsigned period = unsigned(sfh_char_to_ubshort(b + 6));
    // Rate is 4000000 divided by the period: 500 gives 8000; a period of 0 leaves 0.
    st.srate = period != 0 ? int(4000000u / period) : 0;
    // The field at 8 is doubled to give data_size.
    st.data_size = mul_sat(sfh_char_to_ubint(b + 8), 2);
    return ok("read_adc_header");
}

bool is_omf(const Probe &p) {
    const unsigned char *b = p.b.p;
    // Four 0xFF bytes and "FORM" at 12; 24 bytes must have been read.
    return p.b.has(0, 24) && b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF &&
           p.b.at(12, "FORM");
}

// An OMF file wraps an AIFF form 12 bytes in.
int read_omf_header(int fd, const Probe &) {
    st.header_type = SFH_OMF;
    // The header type is set before the call, and read_aiff_header is given 12 as where the form
    // begins.
    return read_aiff_header(fd, 12);
}

// ---- Fixed layouts ------------------------------------------------------------------------

// A number of a fixed layout: a constant, the length of the file past the
// data location, or a field of the first 256 bytes (the kind's test has made
// sure the field is there).
struct Num {
    // Selects how get() reads the number.
    enum From { kValue, kToEnd, kLe16, kLe32, kBe32 } from;
    // A constant for kValue, a byte offset into the first 256 bytes for the field kinds, unused
    // for kToEnd.
    int64_t v;  // the constant or the field's offset
};
constexpr Num value(int64_t v) { return {Num::kValue, v}; }
constexpr Num to_end() { return {Num::kToEnd, 0}; }
constexpr Num le16(int64_t at) { return {Num::kLe16, at}; }
constexpr Num le32(int64_t at) { return {Num::kLe32, at}; }
constexpr Num be32(int64_t at) { return {Num::kBe32, at}; }

// A byte whose bits, when any of `mask` is set, give the other format.
struct FormatBit {
    // Offset of the byte to test; -1 means no byte is tested.
    int64_t at;  // -1: none
    // Bits of that byte; any of them set selects format instead of the layout's own.
    int mask;
    // The format used when a masked bit is set.
    int format;
};
constexpr FormatBit kNoBit = {-1, 0, 0};

// A kind whose header is the same few fields at the same places in every
// file. `size` to_end() counts the bytes past the data location in units of
// `width` bytes (samples when wider than one); a field gives the bytes.
struct FixedLayout {
    // The header type stored in st.
    int kind;
    int chans;
    Num location;
    Num rate;
    int format;
    FormatBit bit;
    // Either to_end() or a field giving a byte count; divided by width in read_fixed_layout.
    Num size;
    // Bytes per counted unit; above 1 the size is in samples.
    int width;
};

// Field offsets are not checked here; each table entry's test checks the bytes its layout reads.
int64_t get(const Bytes &b, Num n, int64_t location) {
    switch (n.from) {
    case Num::kValue:
        return n.v;
    case Num::kToEnd:
        // location is the data location for the size; the location and rate are read with 0 here.
        return file_len() - location;
    case Num::kLe16:
        return sfh_char_to_ulshort(b.p + n.v);
    case Num::kLe32:
        return sfh_char_to_lint(b.p + n.v);
    case Num::kBe32:
        return sfh_char_to_bint(b.p + n.v);
    }
    // Reached only for a value outside the enum.
    return 0;
}

int read_fixed_layout(const FixedLayout &f, const Probe &p) {
    st.header_type = f.kind;
    st.chans = f.chans;
    // Location is read first, so a to_end() size can measure from it.
    st.data_location = get(p.b, f.location, 0);
    st.srate = rate_from_int(get(p.b, f.rate, 0));
    const FormatBit &bit = f.bit;
    // Example: the FSM layout tests byte 49 with mask 0xFF, so any nonzero byte there gives 16-bit
    // little-endian instead of 8-bit linear.
    st.data_format = bit.at >= 0 && p.b.has(bit.at, 1) && (p.b.p[bit.at] & bit.mask) ? bit.format : f.format;
    // SRFS example: location 32 and width 2, so an 8032-byte file gives (8032 - 32) / 2 = 4000
    // samples.
    st.data_size = get(p.b, f.size, st.data_location) / f.width;
    if (f.width > 1) st.size_in_samples = true;
    return ok("read_fixed_layout");
}

// Kinds that are recognised but not read: the kind is named, the read
// refused.
template <int kKind>
int refuse(int, const Probe &) {
    // The type is recorded so the caller can tell which kind was refused; finish_header is not
    // called.
    st.header_type = kKind;
    return -1;
}

// Each of these tables holds zero bytes, so they are compared with bytes_at rather than at.
const unsigned char kAdcMagic[4] = {0x00, 0x08, 0x00, 0x01};
const unsigned char kAsfMagic[16] = {0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                     0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
const unsigned char kQtMagic[8] = {0, 0, 0, 0, 'm', 'd', 'a', 't'};

// A kind: its test, and either its reader or its fixed layout.
struct OtherKind {
    using Test = bool (*)(const Probe &p);
    using Reader = int (*)(int fd, const Probe &p);
    // Reader kinds get a value-initialised layout that is never used.
    constexpr OtherKind(Test test, Reader reader) : is(test), read(reader), layout() {}
    // Layout kinds leave read null, which read_other_kinds takes as the sign to use
    // read_fixed_layout.
    constexpr OtherKind(Test test, const FixedLayout &fixed) : is(test), read(nullptr), layout(fixed) {}
    Test is;
    Reader read;  // null: read the fixed layout
    FixedLayout layout;
};

// The tests in the order they are tried: the first that matches reads the
// file. The order matters where a file could pass two tests. The fixed
// layouts' columns: kind, channels, data location, rate, format, the byte
// that may choose another format, data size, and the width it counts in.
const OtherKind kOtherKinds[] = {
    {[](const Probe &p) { return p.h.at(0, "2BIT") && p.h.has(0, 30); }, read_avr_header},
    {[](const Probe &p) { return p.h.at(0, "Creative") && p.h.has(0, 22); }, read_voc_header},
    {[](const Probe &p) { return p.h.at(0, "SOUND SAMPLE"); }, read_smp_header},
    {[](const Probe &p) { return p.h.at(0, "SOUN") && p.h.has(0, 26); }, read_sndt_header},
    {[](const Probe &p) { return p.h.at(0, "NIST"); }, read_nist},
    {[](const Probe &p) { return p.h.has(0, 2) && sfh_char_to_bshort(p.h.p) == 1336; }, read_sd1_header},
    {[](const Probe &p) { return p.h.at(0, "ALawSoun"); },
     {SFH_PSION, 1, value(32), value(8000), SFH_8_ALAW, kNoBit, to_end(), 1}},
    {[](const Probe &p) { return p.h.at(0, "GF1PATCH"); }, read_gravis_header},
    {[](const Probe &p) { return p.h.at(0, "$SIGNAL_"); }, read_comdisco_header},
    {[](const Probe &p) { return p.h.at(0, "GOLD SAM") && p.h.has(0, 26); }, read_goldwave_header},
    {is_sds, read_sds_header},
    {[](const Probe &p) { return p.h.at(0, "file=sam"); }, read_snack_header},
    {[](const Probe &p) { return p.h.at(0, "CSRE") && p.h.has(0, 26); }, read_adf_header},
    {[](const Probe &p) { return p.h.at(0, "DiamondW"); }, read_diamondware_header},
    {[](const Probe &p) { return p.h.at(0, "SRFS") && p.h.has(0, 10); },
     {SFH_SRFS, 1, value(32), le32(6), SFH_L16_LINEAR, kNoBit, to_end(), 2}},
    {is_esps, read_esps_header},
    {[](const Probe &p) { return p.b.has(252, 4) && p.b.p[252] == 0x40 && p.b.p[253] == 0xC3; },
     read_sppack_header},
    {[](const Probe &p) { return p.b.at(65, "FSSD") && p.b.at(128, "HCOM"); }, refuse<SFH_HCOM>},
    {[](const Probe &p) { return inrs_rate(p.b) != 0; }, read_inrs_header},
    {[](const Probe &p) { return p.b.has(0, 4) && sfh_char_to_ubint(p.b.p) == 0xAAAAAAAAu; },
     refuse<SFH_MUS10>},
    {[](const Probe &p) { return p.b.at(0, "%//\n") || p.b.at(0, "%---"); }, refuse<SFH_IEEE>},
    {[](const Probe &p) { return p.b.at(0, "DVSM"); }, refuse<SFH_DVSM>},
    {[](const Probe &p) { return p.h.at(0, "PVF1") || p.h.at(0, "PVF2"); }, read_pvf_header},
    {[](const Probe &p) { return p.b.at(0, "MThd"); }, refuse<SFH_MIDI>},
    {[](const Probe &p) { return p.b.at(0, ".ra\xFD"); }, refuse<SFH_REALAUDIO>},
    {[](const Probe &p) { return p.b.at(0, "Esignal\n"); }, refuse<SFH_ESIGNAL>},
    {[](const Probe &p) { return p.b.at(0, "SND "); }, read_sbstudio_header},
    {[](const Probe &p) { return p.b.at(0, "SDX:"); }, read_sample_dump_header},
    {[](const Probe &p) { return p.b.at(0, "FSM\xFE"); },
     {SFH_FARANDOLE, 1, value(51), value(8000), SFH_8_LINEAR, {49, 0xFF, SFH_L16_LINEAR}, to_end(), 1}},
    {[](const Probe &p) { return p.b.at(0, "DDSF"); },
     {SFH_DELUSION, 1, value(55), value(8000), SFH_L16_LINEAR, kNoBit, to_end(), 2}},
    {[](const Probe &p) { return p.b.at(0, "LM89"); }, read_tx16_header},
    {[](const Probe &p) { return p.b.at(0, "SY85"); },
     {SFH_YAMAHA_SY85, 1, value(1024), value(8000), SFH_16_LINEAR, kNoBit, to_end(), 2}},
    {[](const Probe &p) { return p.b.at(0, "SY80"); },
     {SFH_YAMAHA_SY99, 1, value(1024), value(8000), SFH_16_LINEAR, kNoBit, to_end(), 2}},
    {[](const Probe &p) { return p.b.at(0, "PRAM") && p.b.has(4, 4); },
     {SFH_KURZWEIL_2000, 1, be32(4), value(44100), SFH_16_LINEAR, kNoBit, to_end(), 2}},
    {[](const Probe &p) { return p.b.at(35, "UWFD"); },
     {SFH_ULTRATRACKER, 1, value(64), value(8000), SFH_L16_LINEAR, kNoBit, to_end(), 2}},
    {[](const Probe &p) { return p.b.at(76, "SCRS"); }, read_digiplayer_header},
    {[](const Probe &p) { return (p.b.at(0, "fap ") || p.b.at(0, " paf")) && p.b.has(0, 24); },
     read_paf_header},
    {is_covox, {SFH_COVOX, 1, value(16), value(8000), SFH_8_UNSIGNED, kNoBit, to_end(), 1}},
    {[](const Probe &p) { return p.b.at(0, "DSPL"); },
     {SFH_SPL, 1, value(61), value(8000), SFH_8_LINEAR, {60, 1, SFH_16_LINEAR}, to_end(), 1}},
    {[](const Probe &p) { return p.b.has(0, 36) && sfh_char_to_ubshort(p.b.p) == 0x1A00; },
     {SFH_DESKMATE, 1, value(44), le16(14), SFH_8_UNSIGNED, kNoBit, le32(32), 1}},
    {[](const Probe &p) {
         // Needs 92 bytes because the layout reads the rate at 88 and the size at 46; the mark is
         // the 16-bit word at 44.
         return p.b.has(44, 2) && p.b.has(0, 92) && sfh_char_to_ubshort(p.b.p + 44) == 0x1A80;
     },
     {SFH_DESKMATE_2500, 1, value(160), le16(88), SFH_8_UNSIGNED, kNoBit, le32(46), 1}},
    {[](const Probe &p) { return p.b.bytes_at(0, kAdcMagic, 4) && p.b.has(0, 16); }, read_adc_header},
    {[](const Probe &p) { return p.b.bytes_at(0, kAsfMagic, 16) && p.b.has(0, 24); }, read_asf_header},
    {[](const Probe &p) { return p.b.bytes_at(0, kQtMagic, 8); },
     {SFH_QUICKTIME, 1, value(12), value(11025), SFH_8_UNSIGNED, kNoBit, to_end(), 1}},
    {is_omf, read_omf_header},
};

}  // namespace

namespace sfh {

int read_other_kinds(int fd) {
    unsigned char first[256];
    // The Probe's b keeps pointing at this buffer while the chosen reader runs, so it must stay on
    // this frame.
    int64_t n = read_into(fd, 0, first, sizeof first);
    // h wraps the dispatcher's head bytes; a failed read gives b zero bytes, so only tests on h
    // can still match.
    const Probe p{{head, head_n}, {first, n < 0 ? 0 : n}};
    // The first test that passes decides, so a file is read by at most one kind here.
    for (const OtherKind &kind : kOtherKinds)
        if (kind.is(p)) return kind.read ? kind.read(fd, p) : read_fixed_layout(kind.layout, p);
    // 1 means no kind here matched, apart from 0 for success and -1 for a refused header.
    return 1;
}

}  // namespace sfh
