// Header writers and the size patch.
//
// Every write is checked: a writer whose write fails reports it and returns
// -1. Every size field is checked against what the format can hold before
// anything is written; channel counts below 1 are refused.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sfh_internal.h"

using namespace sfh;

namespace {

// Writes the headers of NeXT/Sun, AIFF, AIFF-C, RIFF/WAVE, NIST and IRCAM sound files, and later
// rewrites their size fields once the data length is known. The public writer turns a sample count
// into a byte count and dispatches to one per-format writer. Each writer checks format, channels,
// rate and sizes, emits bytes through Out (which stages them in the shared st.hdrbuf and writes
// with retries), then records st.data_location. Updating reads the header again into the shared
// state st to find its size fields and overwrites them in place; the prepare and patch pair caches
// those positions in an sfh_size_patch so later patches need no reading. kU32Max is the largest
// value a 32-bit size field can hold.
constexpr int64_t kU32Max = 0xFFFFFFFFLL;

// ---- Names of encodings for the refused-format messages -----------------------

struct TagName {
    int tag;
    const char *name;
};

// Maps RIFF format tags to names for refusal messages; any_format_name searches it linearly, so a
// tag missing here gives an empty name, and some names appear under more than one tag.
const TagName kWaveTagNames[] = {{0x2, "ADPCM"},
                                 {0x4, "VSELP"},
                                 {0x5, "IBM_CVSD"},
                                 {0x10, "OKI_ADPCM"},
                                 {0x11, "DVI_ADPCM"},
                                 {0x12, "MediaSpace_ADPCM"},
                                 {0x13, "Sierra_ADPCM"},
                                 {0x14, "G723_ADPCM"},
                                 {0x15, "DIGISTD"},
                                 {0x16, "DIGIFIX"},
                                 {0x17, "Dialogic ADPCM"},
                                 {0x18, "Mediavision ADPCM"},
                                 {0x19, "HP cu codec"},
                                 {0x20, "Yamaha_ADPCM"},
                                 {0x21, "SONARC"},
                                 {0x22, "DSPGroup_TrueSpeech"},
                                 {0x23, "EchoSC1"},
                                 {0x24, "AudioFile_AF36"},
                                 {0x25, "APTX"},
                                 {0x26, "AudioFile_AF10"},
                                 {0x27, "prosody 1612"},
                                 {0x28, "lrc"},
                                 {0x30, "Dolby_Ac2"},
                                 {0x31, "GSM610"},
                                 {0x32, "MSN audio codec"},
                                 {0x33, "Antext_ADPCM"},
                                 {0x34, "Control_res_vqlpc"},
                                 {0x35, "DIGIREAL"},
                                 {0x36, "DIGIADPCM"},
                                 {0x37, "Control_res_cr10"},
                                 {0x38, "NMS_VBXADPCM"},
                                 {0x39, "oland rdac"},
                                 {0x3A, "echo sc3"},
                                 {0x3B, "Rockwell adpcm"},
                                 {0x3C, "Rockwell digitalk codec"},
                                 {0x3D, "Xebec"},
                                 {0x40, "G721_ADPCM"},
                                 {0x41, "G728 CELP"},
                                 {0x42, "MS G723"},
                                 {0x50, "MPEG"},
                                 {0x52, "RT24"},
                                 {0x53, "PAC"},
                                 {0x55, "Mpeg layer 3"},
                                 {0x59, "Lucent G723"},
                                 {0x60, "Cirrus"},
                                 {0x61, "ESS Tech pcm"},
                                 {0x62, "voxware "},
                                 {0x63, "canopus atrac"},
                                 {0x64, "G726"},
                                 {0x65, "G722"},
                                 {0x66, "DSAT"},
                                 {0x67, "DSAT display"},
                                 {0x69, "voxware "},
                                 {0x70, "voxware ac8 "},
                                 {0x71, "voxware ac10 "},
                                 {0x72, "voxware ac16"},
                                 {0x73, "voxware ac20"},
                                 {0x74, "voxware rt24"},
                                 {0x75, "voxware rt29"},
                                 {0x76, "voxware rt29hw"},
                                 {0x77, "voxware vr12 "},
                                 {0x78, "voxware vr18"},
                                 {0x79, "voxware tq40"},
                                 {0x80, "softsound"},
                                 {0x81, "voxware tq60 "},
                                 {0x82, "MS RT24"},
                                 {0x83, "G729A"},
                                 {0x84, "MVI_MVI2"},
                                 {0x85, "DF G726"},
                                 {0x86, "DF GSM610"},
                                 {0x88, "isaudio"},
                                 {0x89, "onlive"},
                                 {0x91, "sbc24"},
                                 {0x92, "dolby ac3 spdif"},
                                 {0x97, "zyxel adpcm"},
                                 {0x98, "philips lpcbb"},
                                 {0x99, "packed"},
                                 {0x100, "rhetorex adpcm"},
                                 {0x101, "Irat"},
                                 {0x102, "IBM_alaw?"},
                                 {0x103, "IBM_ADPCM?"},
                                 {0x111, "vivo G723"},
                                 {0x112, "vivo siren"},
                                 {0x123, "digital g273"},
                                 {0x200, "Creative_ADPCM"},
                                 {0x202, "Creative fastspeech 8"},
                                 {0x203, "Creative fastspeech 10"},
                                 {0x220, "quarterdeck"},
                                 {0x300, "FM_TOWNS_SND"},
                                 {0x400, "BTV digital"},
                                 {0x680, "VME vmpcm"},
                                 {0x1000, "OLIGSM"},
                                 {0x1001, "OLIADPCM"},
                                 {0x1002, "OLICELP"},
                                 {0x1003, "OLISBC"},
                                 {0x1004, "OLIOPR"},
                                 {0x1100, "LH codec"},
                                 {0x1400, "Norris"},
                                 {0x1401, "isaudio"},
                                 {0x1500, "Soundspace musicompression"},
                                 {0x2000, "DVM"}};

// Names NeXT/Sun encoding codes for refusal messages only; any code not listed yields an empty
// string, never null, so callers can print the result directly.
const char *next_encoding_name(int code) {
    switch (code) {
    case 0:
        return "unspecified";
    case 8:
        return "indirect";
    case 9:
        return "nested";
    case 10:
        return "dsp_core";
    case 11:
        return "dsp_data_8";
    case 12:
        return "dsp_data_16";
    case 13:
        return "dsp_data_24";
    case 14:
        return "dsp_data_32";
    case 16:
        return "display";
    case 17:
        return "mulaw_squelch";
    case 18:
        return "emphasized";
    case 19:
        return "compressed";
    case 20:
        return "compressed_emphasized";
    case 21:
        return "dsp_commands";
    case 22:
        return "dsp_commands_samples";
    case 23:
        return "adpcm_g721";
    case 24:
        return "adpcm_g722";
    case 25:
        return "adpcm_g723";
    case 26:
        return "adpcm_g723_5";
    case 28:
        return "aes";
    case 29:
        return "delat_mulaw_8";
    default:
        return "";
    }
}

// The name of a refused format: its data-format name for 1 to 19, else the
// encoding of the last header read.
const char *any_format_name(int format) {
    // Only formats 1 to 19 have a library name; anything else is described from the shared state
    // st of the last header read, so the answer depends on that read rather than on the argument.
    // The AIFC result lives in this static buffer and is overwritten by the next AIFC call.
    static char four[5];
    if (format >= 1 && format <= 19) return sfh_data_format_name(format);
    switch (st.header_type) {
    case SFH_NEXT:
        return next_encoding_name(st.original_data_format);
    case SFH_AIFC: {
        // The four characters in file order: the value was taken in memory
        // order from the file's bytes.
        uint32_t v = uint32_t(st.original_data_format);
        memcpy(four, &v, 4);
        // Any byte outside printable ASCII 32 to 126 becomes '?', so the message never carries
        // control bytes.
        for (int i = 0; i < 4; i++)
            if (four[i] < 32 || four[i] > 126) four[i] = '?';
        four[4] = 0;
        return four;
    }
    case SFH_RIFF:
        for (const TagName &t : kWaveTagNames)
            if (t.tag == st.original_data_format) return t.name;
        return "";
    case SFH_PVF:
        // A PVF header is named only when its type specifier equals the packed value of the text
        // "PVF2"; other PVF headers give an empty name.
        if (st.type_specifier ==
            sfh_char_to_uninterpreted_int(reinterpret_cast<const unsigned char *>("PVF2")))
            return "ascii text";
        return "";
    default:
        return "";
    }
}

// ---- Checked output through the scratch buffer -------------------------------------

// Writes all n bytes at `off`, or at the file position when `off` is -1,
// going on after short writes and interruptions.
bool write_bytes(int fd, int64_t off, const unsigned char *p, size_t n) {
    // Loops until all n bytes are out: each pass advances p and shrinks n by the count written,
    // and for positioned writes moves off too, so the next pwrite continues where the last ended.
    // A zero-byte write is treated as a full disk with errno ENOSPC so the loop cannot spin; other
    // errors leave errno from write or pwrite for the caller.
    while (n > 0) {
        ssize_t w = off < 0 ? write(fd, p, n) : pwrite(fd, p, n, off_t(off));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
        if (off >= 0) off += w;
    }
    return true;
}

// Writes at the current file position, so the caller must have positioned the file first.
bool write_all(int fd, const unsigned char *p, size_t n) { return write_bytes(fd, -1, p, n); }

// Writes at an absolute offset, used for patching size fields inside an existing header.
bool pwrite_all(int fd, int64_t off, const unsigned char *p, size_t n) { return write_bytes(fd, off, p, n); }

// Accumulates header bytes in the shared st.hdrbuf and sends them to fd whenever the buffer fills
// and at finish. After the first failed write, failed stays set with errno saved in err, and every
// later put, zeros and flush does nothing, so a writer can emit all its fields and check once
// through finish. Two Out objects would share one buffer.
struct Out {
    int fd;
    int used = 0;
    bool failed = false;
    int err = 0;

    explicit Out(int f) : fd(f) { memset(st.hdrbuf, 0, kHdrBufSize); }

    // Writes the used bytes and empties the buffer; used is reset even after a failure, so put's
    // room computation stays in range.
    void flush() {
        if (used > 0 && !failed) {
            if (!write_all(fd, st.hdrbuf, size_t(used))) {
                failed = true;
                err = errno;
            }
        }
        used = 0;
    }
    // Copies in chunks no larger than the free room, flushing each time the buffer is exactly
    // full; e.g. with 10 bytes free and n of 25 it copies 10, flushes, then continues with the
    // remaining 15.
    void put(const void *data, int64_t n) {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        while (n > 0 && !failed) {
            int64_t room = kHdrBufSize - used;
            int64_t k = n < room ? n : room;
            memcpy(st.hdrbuf + used, p, size_t(k));
            used += int(k);
            p += k;
            n -= k;
            if (used == kHdrBufSize) flush();
        }
    }
    // Emits n zero bytes from a 64-byte static block, so padding of any length needs no large
    // array; n of 0 or less writes nothing.
    void zeros(int64_t n) {
        static const unsigned char z[64] = {0};
        while (n > 0 && !failed) {
            int64_t k = n < 64 ? n : 64;
            put(z, k);
            n -= k;
        }
    }
    void u8(int v) {
        unsigned char c = (unsigned char) v;
        put(&c, 1);
    }
    void tag(const char *t) { put(t, 4); }
    // Values up to 0xFFFFFFFF pass through the uint32 cast intact, so 32-bit size fields above
    // INT_MAX are written with the right bits; the writers check sizes against kU32Max before
    // calling.
    void be32(int64_t v) {
        unsigned char b[4];
        sfh_bint_to_char(b, int(uint32_t(v)));
        put(b, 4);
    }
    void be16(int v) {
        unsigned char b[2];
        sfh_bshort_to_char(b, v);
        put(b, 2);
    }
    void le32(int64_t v) {
        unsigned char b[4];
        sfh_lint_to_char(b, int(uint32_t(v)));
        put(b, 4);
    }
    void le16(int v) {
        unsigned char b[2];
        sfh_lshort_to_char(b, v);
        put(b, 2);
    }
    // Flushes what is left and reports a failure once, naming who and the errno saved at the first
    // failed write; returns 0 on success, -1 otherwise.
    int finish(const char *who) {
        flush();
        if (failed) {
            sfh_error(SFH_ERR_WRITE, "%s%sheader write failed: %s\n  [%s[%d] %s]", msg_name, msg_sep,
                      strerror(err), "headers_write.cpp", __LINE__, who);
            return -1;
        }
        return 0;
    }
};

// Reports a value the format cannot hold and returns -1, so callers can return its result
// directly.
int refuse_size(const char *what, long long value, const char *who) {
    sfh_error(SFH_ERR_SIZE, "%s%scan't write %s: %lld\n  [%s[%d] %s]", msg_name, msg_sep, what, value,
              "headers_write.cpp", __LINE__, who);
    return -1;
}

// Common argument checks; 0 or -1 after a message.
int check_args(int srate, int chans, int max_chans, const char *who) {
    // A rate of 0 passes; only negative rates are refused. max_chans is the largest count the
    // format's channel field can hold, e.g. 32767 for AIFF's 16-bit field and 65535 for RIFF.
    if (chans < 1 || chans > max_chans) return refuse_size("channel count", chans, who);
    if (srate < 0) return refuse_size("sampling rate", srate, who);
    return 0;
}

// A null comment or a length of 0 or less means no comment, and the writers then omit their
// comment chunks entirely.
int comment_len(const char *comment, int len) { return (comment && len > 0) ? len : 0; }

// ---- NeXT/Sun -------------------------------------------------------------------

int next_encoding(int format) {
    // Maps a library data format to the NeXT/Sun encoding number written in the header; -1 marks a
    // format the NeXT writer refuses.
    switch (format) {
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 6;
    case 5:
        return 5;
    case 6:
        return 27;
    case 8:
        return 4;
    case 9:
        return 7;
    case 11:
        return 30;
    case 12:
        return 31;
    case 13:
        return 34;
    case 17:
        return 32;
    case 18:
        return 33;
    default:
        return -1;
    }
}

// ---- AIFF and AIFC ---------------------------------------------------------------

int aiff_bits(int format) {
    // Sample width in bits for the AIFF COMM chunk, -1 for formats neither AIFF nor AIFF-C can
    // describe; several formats share a width, and the AIFF-C compression type tells them apart.
    switch (format) {
    case 1:
    case 10:
    case 14:
        return 16;
    case 2:
    case 3:
    case 6:
    case 7:
        return 8;
    case 4:
    case 5:
    case 11:
        return 32;
    case 8:
    case 16:
        return 24;
    case 9:
        return 64;
    default:
        return -1;
    }
}

// AIFF-C compression type for each format, or null when there is none; the result is written twice
// in COMM, once as the type and once as the pascal-string name.
const char *aifc_compression(int format) {
    switch (format) {
    case 1:
    case 3:
    case 5:
    case 8:
        return "NONE";
    case 2:
        return "ulaw";
    case 4:
        return "fl32";
    case 6:
        return "alaw";
    case 7:
    case 14:
        return "raw ";
    case 9:
        return "fl64";
    case 10:
    case 11:
    case 16:
        return "sowt";
    default:
        return nullptr;
    }
}

// Writes a complete AIFF or AIFF-C header for B data bytes. Layout for AIFF: FORM header 12, COMM
// 26, optional APPL 12+L+P, MARK 10, INST 28, SSND header 16, so 92 bytes without a comment;
// AIFF-C adds FVER 12 and 10 bytes of compression fields in COMM, giving 114. The FORM size is
// that total less 8, plus B.
int write_aif_header(int fd, int srate, int chans, int64_t B, int format, const char *comment, int len,
                     bool aifc) {
    int bits = aiff_bits(format);
    const char *comp = aifc ? aifc_compression(format) : nullptr;
    // Plain AIFF holds big-endian two's-complement integers only: it has no
    // way to say little-endian, float, unsigned or companded.
    bool plain_ok = format == 1 || format == 3 || format == 5 || format == 8;
    // Plain AIFF takes only the four formats in plain_ok; AIFF-C takes any format with both a
    // width and a compression type.
    if (bits < 0 || (aifc && !comp) || (!aifc && !plain_ok)) {
        sfh_error(SFH_ERR_FORMAT, "can't write AIFF data format: %d (%s)\n  [%s[%d] %s]", format,
                  any_format_name(format), SFH_LOC);
        return -1;
    }
    if (check_args(srate, chans, 32767, "write_aif_header") != 0) return -1;
    int L = comment_len(comment, len);
    // Pads the comment to a multiple of 4: L of 5 gives P of 3, L of 8 gives 0.
    int P = (4 - L % 4) % 4;
    int bps = sfh_data_format_to_bytes_per_sample(format);
    // Frame count for COMM; e.g. B of 1000 with 2-byte samples and 2 channels gives 250, and a
    // partial frame is dropped.
    int64_t frames = B / (int64_t(bps) * chans);
    int64_t form = 84 + B + (L > 0 ? 12 + int64_t(L) + P : 0) + (aifc ? 22 : 0);
    // All three 32-bit fields are checked before any byte is written, so a refusal leaves the file
    // untouched.
    if (form > kU32Max || B + 8 > kU32Max || frames > kU32Max)
        return refuse_size("AIFF data size", (long long) B, "write_aif_header");
    Out o(fd);
    o.tag("FORM");
    o.be32(form);
    o.tag(aifc ? "AIFC" : "AIFF");
    if (aifc) {
        o.tag("FVER");
        o.be32(4);
        o.be32(0xA2805140LL);
    }
    o.tag("COMM");
    // COMM body: 18 bytes of channels, frames, bits and the 80-bit rate; AIFF-C adds 4 for the
    // type and 6 for the pascal-string name and its pad byte.
    o.be32(aifc ? 28 : 18);
    o.be16(chans);
    o.be32(frames);
    o.be16(bits);
    unsigned char rate[10];
    // The rate goes out as a 10-byte IEEE 80-bit extended float, the only rate encoding this chunk
    // has.
    sfh_double_to_ieee_80(double(srate), rate);
    o.put(rate, 10);
    if (aifc) {
        o.tag(comp);
        o.u8(4);
        o.tag(comp);
        o.u8(0);
    }
    if (L > 0) {
        o.tag("APPL");
        // The chunk size counts the "CLM " tag, the comment and its padding.
        o.be32(int64_t(L) + 4 + P);
        o.tag("CLM ");
        o.put(comment, L);
        o.zeros(P);
    }
    o.tag("MARK");
    // An empty MARK chunk: 2 bytes holding a marker count of 0.
    o.be32(2);
    o.be16(0);
    o.tag("INST");
    o.be32(20);
    o.u8(60);                               // base note
    o.u8(0);                                // detune
    o.u8(0);                                // low note
    o.u8(127);                              // high note
    o.u8(1);                                // low velocity
    o.u8(127);                              // high velocity
    o.be16(0);                              // gain
    for (int i = 0; i < 6; i++) o.be16(0);  // sustain and release loops
    o.tag("SSND");
    // The SSND size covers the 8 bytes of offset and block size that follow plus the data; both
    // are written as 0, so samples start right after.
    o.be32(B + 8);
    o.be32(0);
    o.be32(0);
    if (o.finish("write_aif_header") != 0) return -1;
    // Records where sample data starts, matching the bytes emitted above; e.g. AIFF-C with a
    // 5-byte comment gives 114 + 12 + 5 + 3 = 134.
    st.data_location = (aifc ? 114 : 92) + (L > 0 ? 12 + L + P : 0);
    return 0;
}

// ---- RIFF/WAVE --------------------------------------------------------------------

int write_riff_header(int fd, int srate, int chans, int64_t B, int format, const char *comment, int len) {
    // Only the seven listed formats are accepted; each fixes the WAVE format tag and the bits per
    // sample written in fmt.
    int tag, bits;
    switch (format) {
    case 2:
        tag = 7;
        bits = 8;
        break;
    case 6:
        tag = 6;
        bits = 8;
        break;
    case 7:
        tag = 1;
        bits = 8;
        break;
    case 10:
        tag = 1;
        bits = 16;
        break;
    case 11:
        tag = 1;
        bits = 32;
        break;
    case 12:
        tag = 3;
        bits = 32;
        break;
    case 16:
        tag = 1;
        bits = 24;
        break;
    default:
        sfh_error(SFH_ERR_FORMAT, "can't write RIFF data format: %d (%s)\n  [%s[%d] %s]", format,
                  any_format_name(format), SFH_LOC);
        return -1;
    }
    if (check_args(srate, chans, 65535, "write_riff_header") != 0) return -1;
    int L = comment_len(comment, len);
    int P = (4 - L % 4) % 4;
    int bps = sfh_data_format_to_bytes_per_sample(format);
    // The RIFF size is everything after its first 8 bytes: WAVE 4, fmt chunk 24, data header 8, so
    // 36, plus B, plus 8+L+P for a comment chunk.
    int64_t riff = 36 + B + (L > 0 ? 8 + int64_t(L) + P : 0);
    if (riff > kU32Max || B > kU32Max)
        return refuse_size("RIFF data size", (long long) B, "write_riff_header");
    // block_align is bytes per frame and byte_rate bytes per second; e.g. 2 channels of 2 bytes at
    // 44100 give 4 and 176400. They go in 16 and 32-bit fields, hence the checks after check_args.
    int64_t block_align = int64_t(chans) * bps;
    int64_t byte_rate = int64_t(srate) * block_align;
    if (block_align > 65535) return refuse_size("channel count", chans, "write_riff_header");
    if (byte_rate > kU32Max) return refuse_size("sampling rate", srate, "write_riff_header");
    Out o(fd);
    o.tag("RIFF");
    o.le32(riff);
    o.tag("WAVE");
    o.tag("fmt ");
    o.le32(16);
    o.le16(tag);
    o.le16(chans);
    o.le32(srate);
    o.le32(byte_rate);
    o.le16(int(block_align));
    o.le16(bits);
    if (L > 0) {
        o.tag("clm ");
        o.le32(int64_t(L) + P);
        o.put(comment, L);
        o.zeros(P);
    }
    o.tag("data");
    o.le32(B);
    if (o.finish("write_riff_header") != 0) return -1;
    // 44 header bytes, plus the comment chunk when present.
    st.data_location = 44 + (L > 0 ? 8 + L + P : 0);
    return 0;
}

// ---- NIST -------------------------------------------------------------------------

int write_nist_header(int fd, int srate, int chans, int64_t B, int format) {
    // Each accepted format fixes the bytes per sample, the byte-order string and the coding name;
    // "10" and "01" tell the two byte orders apart for widths 2 to 4, and one-byte formats use
    // "1".
    const char *order;
    const char *coding = "pcm";
    int bytes;
    switch (format) {
    case 1:
        bytes = 2;
        order = "10";
        break;
    case 10:
        bytes = 2;
        order = "01";
        break;
    case 8:
        bytes = 3;
        order = "10";
        break;
    case 16:
        bytes = 3;
        order = "01";
        break;
    case 5:
        bytes = 4;
        order = "10";
        break;
    case 11:
        bytes = 4;
        order = "01";
        break;
    case 3:
        bytes = 1;
        order = "1";
        break;
    case 2:
        bytes = 1;
        order = "1";
        coding = "ulaw";
        break;
    case 6:
        bytes = 1;
        order = "1";
        coding = "alaw";
        break;
    default:
        // NIST has no label for float, unsigned or normalised samples.
        sfh_error(SFH_ERR_FORMAT, "can't write NIST data format: %d (%s)\n  [%s[%d] %s]", format,
                  any_format_name(format), SFH_LOC);
        return -1;
    }
    if (check_args(srate, chans, 0x7FFFFFFF, "write_nist_header") != 0) return -1;
    // sample_count counts frames (samples per channel). The byte order is
    // "10" or "01" whatever the width, after "-s" and the sample width, as
    // libsndfile writes it: sox reads only these two strings (and "1"), and
    // libsndfile wants the width after "-s".
    long long frames = (long long) (B / (int64_t(bytes) * chans));
    // The whole text header must fit in the 1024 bytes its second line declares; the remainder is
    // zero-filled.
    char text[1024];
    int n = snprintf(text, sizeof text,
                     "NIST_1A\n   1024\n"
                     "channel_count -i %d\n"
                     "sample_rate -i %d\n"
                     "sample_n_bytes -i %d\n"
                     "sample_byte_format -s%d %s\n"
                     "sample_sig_bits -i %d\n"
                     "sample_count -i %lld\n"
                     "sample_coding -s%d %s\n"
                     "end_head\n",
                     chans, srate, bytes, bytes, order, bytes * 8, frames, int(strlen(coding)), coding);
    // snprintf returns the length it would have needed, so n at or above the buffer size means
    // truncation; with a 1024-byte buffer this also keeps 1024 - n positive below.
    if (n < 0 || n >= int(sizeof text)) return refuse_size("NIST header", n, "write_nist_header");
    Out o(fd);
    o.put(text, n);
    // Pads to exactly 1024 so the data starts at data_location 1024.
    o.zeros(1024 - n);
    if (o.finish("write_nist_header") != 0) return -1;
    st.data_location = 1024;
    return 0;
}

// ---- IRCAM -------------------------------------------------------------------------

int write_ircam_header(int fd, int srate, int chans, int format, const char *comment, int len) {
    // Only five formats map to an IRCAM encoding. No data size is taken because this header holds
    // none, which is also why updating an IRCAM file does nothing.
    int enc;
    switch (format) {
    case 1:
        enc = 2;
        break;
    case 2:
        enc = 0x20001;
        break;
    case 4:
        enc = 4;
        break;
    case 5:
        enc = 0x40004;
        break;
    case 6:
        enc = 0x10001;
        break;
    default:
        sfh_error(SFH_ERR_FORMAT, "IRCAM unsupported sound data format type: %d (%s)\n  [%s[%d] %s]", format,
                  any_format_name(format), SFH_LOC);
        return -1;
    }
    if (check_args(srate, chans, 0x7FFFFFFF, "write_ircam_header") != 0) return -1;
    int L = comment_len(comment, len);
    // The header is fixed at 1024 bytes: 16 bytes of magic, rate, channels and encoding, then 4
    // bytes of comment code and length (or a zero word), then the comment and zeros, leaving room
    // for at most 1004 comment bytes.
    if (L > 1004) return refuse_size("IRCAM comment length", L, "write_ircam_header");
    Out o(fd);
    // The magic 0x2A364 ("Sun", big-endian data) stored as sox and
    // libsndfile store it for big-endian files: 64 A3 02 00. Both read these
    // bytes as big-endian, and so does this library's reader; the other byte
    // order (00 02 A3 64) is taken by sox for a little-endian file.
    o.le32(0x2A364);
    unsigned char rate[4];
    // The rate is stored as a big-endian 32-bit float, not an integer.
    sfh_bfloat_to_char(rate, float(srate));
    o.put(rate, 4);
    o.be32(chans);
    o.be32(enc);
    if (L > 0) {
        o.be16(2);
        o.be16(L);
        o.put(comment, L);
    } else {
        o.be32(0);
    }
    o.zeros(1004 - L);
    if (o.finish("write_ircam_header") != 0) return -1;
    st.data_location = 1024;
    return 0;
}

// Seeks to the end to measure the file, leaving the position there; -1 on failure.
int64_t file_length_of(int fd) {
    off_t end = lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : int64_t(end);
}

// Reports a failed seek or positioned write with the current errno and returns -1.
int patch_failed(const char *who) {
    sfh_error(SFH_ERR_WRITE, "header size patch failed: %s\n  [%s[%d] %s]", strerror(errno),
              "headers_write.cpp", __LINE__, who);
    return -1;
}

// Reads the header of an AIFF, AIFF-C, RIFF or NIST file again, so that its
// size fields can be found; this replaces the header state. A RIFF header
// must have a data chunk. 0, or -1 after a message.
int reread_header(int fd, int kind, const char *who) {
    // Records the true file length, then loads up to sizeof head bytes from offset 0 into the
    // shared head buffer that the tag checks and format readers use.
    st.true_file_length = file_length_of(fd);
    if (st.true_file_length < 0) return patch_failed(who);
    int64_t n = read_into(fd, 0, head, sizeof head);
    head_n = n < 0 ? 0 : int(n);
    if (kind == SFH_AIFF || kind == SFH_AIFC) {
        if (!tag_is(head, "FORM")) {
            sfh_error(SFH_ERR_READ, "no AIFF header to update\n  [%s[%d] %s]", "headers_write.cpp", __LINE__,
                      who);
            return -1;
        }
        // AIFF and AIFF-C share one reader, with header_type set beforehand to tell them apart.
        st.header_type = kind;
        return read_aiff_header(fd, 0) != 0 ? -1 : 0;
    }
    if (kind == SFH_RIFF) {
        if (!tag_is(head, "RIFF") && !tag_is(head, "RIFX")) {
            sfh_error(SFH_ERR_READ, "no RIFF header to update\n  [%s[%d] %s]", "headers_write.cpp", __LINE__,
                      who);
            return -1;
        }
        st.header_type = SFH_RIFF;
        read_riff_header(fd);
        // A RIFF header is usable only if reading it located the data chunk's size field; both
        // RIFF and RIFX headers get this far.
        if (st.update_ssnd_location == 0) {
            sfh_error(SFH_ERR_READ, "RIFF header has no data chunk to update\n  [%s[%d] %s]",
                      "headers_write.cpp", __LINE__, who);
            return -1;
        }
        return 0;
    }
    if (!tag_is(head, "NIST")) {
        sfh_error(SFH_ERR_READ, "no NIST header to update\n  [%s[%d] %s]", "headers_write.cpp", __LINE__,
                  who);
        return -1;
    }
    return read_nist_header(fd) != 0 ? -1 : 0;
}

// The data bytes an AIFF header read again held: the "SSND" body less its
// offset and block-size fields (the frame count may have been rounded down).
int64_t aiff_header_data_bytes() {
    // Example: an SSND chunk size of 1008 with offset 0 gives 1000 data bytes. A chunk size too
    // small to hold its own fields falls back to the raw data byte count.
    if (st.ssnd_chunk_size >= 8 + st.ssnd_offset) return st.ssnd_chunk_size - 8 - st.ssnd_offset;
    return st.raw_data_bytes;
}

}  // namespace

// ---- Entry points -------------------------------------------------------------------

extern "C" int sfh_header_write_next_header(int fd, int srate, int chans, int loc, long long size_bytes,
                                            int format, const char *comment, int len) {
    // Takes a byte count directly. Writes the 24-byte fixed header, the comment, and zeros up to
    // the data location D, which is the comment length rounded down to a multiple of 4 plus 28, or
    // loc if larger; e.g. L of 5 gives D of 32, L of 0 gives 28.
    if (sfh_header_initialize() != 0) return -1;
    int enc = next_encoding(format);
    if (enc < 0) {
        sfh_error(SFH_ERR_FORMAT, "can't write NeXT/Sun data format: %d (%s)\n  [%s[%d] %s]", format,
                  any_format_name(format), SFH_LOC);
        return -1;
    }
    const char *who = "sfh_header_write_next_header";
    if (check_args(srate, chans, 0x7FFFFFFF, who) != 0) return -1;
    // 0xFFFFFFFF means "unknown size"; anything larger cannot be stored.
    if (size_bytes < 0 || size_bytes >= kU32Max) return refuse_size("NeXT data size", size_bytes, who);
    int L = comment_len(comment, len);
    int64_t D = int64_t(L / 4) * 4 + 28;
    if (loc > D) D = loc;
    if (D > 0x7FFFFFFF) return refuse_size("NeXT data location", (long long) D, who);
    Out o(fd);
    o.tag(".snd");
    o.be32(D);
    o.be32(size_bytes);
    o.be32(enc);
    o.be32(srate);
    o.be32(chans);
    o.put(comment, L);
    // Padding is D - L - 24, at least 1 and at most 4 without loc, since D exceeds L + 24 by 4
    // minus L mod 4; L of 5 gives 3.
    o.zeros(D - L - 24);
    if (o.finish(who) != 0) return -1;
    st.data_location = D;
    return 0;
}

extern "C" int sfh_header_write_with_fd_and_name(int fd, int kind, int srate, int chans, int loc,
                                                 long long size, int format, const char *comment,
                                                 int comment_len, const char *name) {
    if (sfh_header_initialize() != 0) return -1;
    // msg_name and msg_sep prefix messages from Out and refuse_size during this call only, and are
    // cleared before returning on every path.
    msg_name = name ? name : "";
    msg_sep = name ? ": " : "";
    const char *who = "sfh_header_write_with_fd_and_name";
    int r = -1;
    int64_t B = 0;
    // size counts samples and is scaled to bytes by the format's sample width; e.g. 1000 samples
    // of a 2-byte format give B of 2000. A negative size or a product that overflows int64 is
    // refused.
    if (size < 0 ||
        __builtin_mul_overflow(int64_t(size), int64_t(sfh_data_format_to_bytes_per_sample(format)), &B)) {
        r = refuse_size("data size", size, who);
    } else {
        switch (kind) {
        case SFH_NEXT:
            // The NeXT writer validates format and rate itself and receives B, not size.
            r = sfh_header_write_next_header(fd, srate, chans, loc, B, format, comment, comment_len);
            break;
        case SFH_AIFC:
            r = write_aif_header(fd, srate, chans, B, format, comment, comment_len, true);
            break;
        case SFH_AIFF:
            r = write_aif_header(fd, srate, chans, B, format, comment, comment_len, false);
            break;
        case SFH_RIFF:
            r = write_riff_header(fd, srate, chans, B, format, comment, comment_len);
            break;
        case SFH_NIST:
            r = write_nist_header(fd, srate, chans, B, format);
            break;
        case SFH_IRCAM:
            // IRCAM holds no data size, so B is not passed.
            r = write_ircam_header(fd, srate, chans, format, comment, comment_len);
            break;
        case SFH_RAW:
            // A raw file has no header: nothing is written, the description is kept in st, and
            // data starts at offset 0. The stored size is the unscaled one, not B.
            if (check_args(srate, chans, 0x7FFFFFFF, who) == 0) {
                st.data_location = 0;
                st.data_size = size;
                st.srate = srate;
                st.chans = chans;
                st.header_type = SFH_RAW;
                st.data_format = format;
                r = 0;
            }
            break;
        default:
            sfh_error(SFH_ERR_KIND, "%s%scan't write %s headers\n  [%s[%d] %s]", msg_name, msg_sep,
                      sfh_header_type_name(kind), SFH_LOC);
            r = -1;
            break;
        }
    }
    msg_name = "";
    msg_sep = "";
    return r;
}

// Same as the named variant with no file name, so messages carry no name prefix.
extern "C" int sfh_header_write_with_fd(int fd, int kind, int srate, int chans, int loc, long long size,
                                        int format, const char *comment, int comment_len) {
    return sfh_header_write_with_fd_and_name(fd, kind, srate, chans, loc, size, format, comment, comment_len,
                                             nullptr);
}

// Rewrites the size fields of an existing header for size_bytes data bytes. NeXT writes one
// big-endian word at offset 8; AIFF, AIFF-C and RIFF read the header again to locate their fields
// and keep the header's own overhead; NIST is regenerated whole. Raw and IRCAM have no size field
// and succeed without touching the file.
extern "C" int sfh_header_update_with_fd(int fd, int kind, long long size_bytes) {
    if (sfh_header_initialize() != 0) return -1;
    const char *who = "sfh_header_update_with_fd";
    if (size_bytes < 0) return refuse_size("data size", size_bytes, who);
    if (kind == SFH_RAW || kind == SFH_IRCAM) return 0;
    if (kind != SFH_NEXT && kind != SFH_AIFF && kind != SFH_AIFC && kind != SFH_RIFF && kind != SFH_NIST) {
        sfh_error(SFH_ERR_KIND, "Sound-file library can't update %s headers\n  [%s[%d] %s]",
                  sfh_header_type_name(kind), SFH_LOC);
        return -1;
    }
    if (lseek(fd, 0, SEEK_SET) < 0) return patch_failed(who);
    unsigned char b[4];
    if (kind == SFH_NEXT) {
        // 0xFFFFFFFF marks an unknown size, so sizes from that value upward are refused.
        if (size_bytes >= kU32Max) return refuse_size("NeXT data size", size_bytes, who);
        sfh_bint_to_char(b, int(uint32_t(size_bytes)));
        if (!pwrite_all(fd, 8, b, 4)) return patch_failed(who);
        return 0;
    }
    // The other kinds read the header again.
    if (reread_header(fd, kind, who) != 0) return -1;
    if (kind == SFH_AIFF || kind == SFH_AIFC) {
        // A header read back without channels is left unchanged, and this counts as success.
        if (st.chans <= 0) return 0;
        if (st.update_ssnd_location == 0 || st.update_frames_location == 0) {
            sfh_error(SFH_ERR_READ, "AIFF header has no COMM or SSND chunk to update\n  [%s[%d] %s]",
                      SFH_LOC);
            return -1;
        }
        int bps = sfh_data_format_to_bytes_per_sample(st.data_format);
        // The FORM size keeps its non-data overhead: e.g. an old FORM of 1084 holding 1000 data
        // bytes has overhead 84, so 2000 new bytes give 2084.
        int64_t form = size_bytes + (st.update_form_size - aiff_header_data_bytes());
        int64_t frames = size_bytes / (int64_t(st.chans) * bps);
        // The SSND size counts its offset and block-size words plus any offset bytes; with offset
        // 0 and 2000 bytes it is 2008.
        int64_t ssnd = size_bytes + 8 + st.ssnd_offset;
        if (form < 0 || form > kU32Max || ssnd > kU32Max || frames > kU32Max)
            return refuse_size("AIFF data size", size_bytes, who);
        // The writes go FORM size at offset 4, frame count, then SSND size; a failure midway
        // leaves the earlier fields already changed.
        sfh_bint_to_char(b, int(uint32_t(form)));
        if (!pwrite_all(fd, 4, b, 4)) return patch_failed(who);
        sfh_bint_to_char(b, int(uint32_t(frames)));
        if (!pwrite_all(fd, st.update_frames_location, b, 4)) return patch_failed(who);
        sfh_bint_to_char(b, int(uint32_t(ssnd)));
        if (!pwrite_all(fd, st.update_ssnd_location, b, 4)) return patch_failed(who);
        return 0;
    }
    if (kind == SFH_RIFF) {
        // As for AIFF, the header's overhead is kept; e.g. a RIFF size of 1036 over 1000 data
        // bytes becomes 2036 for 2000 bytes.
        int64_t riff = size_bytes + (st.update_form_size - st.raw_data_bytes);
        if (riff < 0 || riff > kU32Max || size_bytes > kU32Max)
            return refuse_size("RIFF data size", size_bytes, who);
        // RIFX headers are big-endian, so the byte order comes from the header just read.
        auto put32 = [](unsigned char *p, int64_t v) {
            if (st.little_endian)
                sfh_lint_to_char(p, int(uint32_t(v)));
            else
                sfh_bint_to_char(p, int(uint32_t(v)));
        };
        put32(b, riff);
        if (!pwrite_all(fd, 4, b, 4)) return patch_failed(who);
        put32(b, size_bytes);
        if (!pwrite_all(fd, st.update_ssnd_location, b, 4)) return patch_failed(who);
        return 0;
    }
    // NIST: rewrite it whole for the new size.
    int srate = st.srate, chans = st.chans, format = st.data_format;
    // Out writes at the current position, which file_length_of in reread_header left at the end of
    // the file.
    if (lseek(fd, 0, SEEK_SET) < 0) return patch_failed(who);
    return write_nist_header(fd, srate, chans, size_bytes, format);
}

// The size fields are found once, by the same reading the update does, so
// that a file written block by block can be kept complete with a few
// writes per block instead of a header read.
extern "C" int sfh_header_size_patch_prepare(int fd, int kind, sfh_size_patch *p) {
    // The record is zeroed first; kind -1 means nothing to patch, which raw and IRCAM files get
    // with success. NIST is refused here although sfh_header_update_with_fd handles it.
    if (!p || sfh_header_initialize() != 0) return -1;
    *p = sfh_size_patch{};
    p->kind = -1;
    if (kind == SFH_RAW || kind == SFH_IRCAM) return 0;
    const char *who = "sfh_header_size_patch_prepare";
    if (kind != SFH_NEXT && kind != SFH_AIFF && kind != SFH_AIFC && kind != SFH_RIFF) {
        sfh_error(SFH_ERR_KIND, "Sound-file library can't update %s headers\n  [%s[%d] %s]",
                  sfh_header_type_name(kind), SFH_LOC);
        return -1;
    }
    // NeXT needs no reading: its size word is at offset 8, and the zeroed little_endian flag makes
    // it big-endian.
    if (kind == SFH_NEXT) {
        p->kind = kind;
        p->size_location = 8;
        return 0;
    }
    if (reread_header(fd, kind, who) != 0) return -1;
    if (kind == SFH_AIFF || kind == SFH_AIFC) {
        if (st.chans <= 0 || st.update_ssnd_location == 0 || st.update_frames_location == 0) {
            sfh_error(SFH_ERR_READ, "AIFF header has no COMM or SSND chunk to update\n  [%s[%d] %s]",
                      SFH_LOC);
            return -1;
        }
        // form_base is the FORM size less the data, size_base the 8 bytes plus offset that SSND
        // also counts, and frame_bytes divides sizes into frames; e.g. 2 channels of 2 bytes give
        // 4.
        p->form_base = st.update_form_size - aiff_header_data_bytes();
        p->frames_location = st.update_frames_location;
        p->size_location = st.update_ssnd_location;
        p->size_base = 8 + st.ssnd_offset;
        p->frame_bytes = st.chans * sfh_data_format_to_bytes_per_sample(st.data_format);
        // Refusing a width of 0 here keeps sfh_header_size_patch from dividing by zero.
        if (p->frame_bytes <= 0) return -1;
    } else {
        // RIFF stores its data size with no base and has no frame count, so size_base and
        // frames_location stay 0 from the zeroed record.
        p->form_base = st.update_form_size - st.raw_data_bytes;
        p->size_location = st.update_ssnd_location;
        p->little_endian = st.little_endian ? 1 : 0;
    }
    p->kind = kind;
    return 0;
}

// Writes the new sizes from a record made by sfh_header_size_patch_prepare alone, with no seeking
// or reading, so it can run after every block. Each field is one positioned 4-byte write in the
// record's byte order.
extern "C" int sfh_header_size_patch(int fd, const sfh_size_patch *p, long long size_bytes) {
    const char *who = "sfh_header_size_patch";
    if (!p) return -1;
    if (size_bytes < 0) return refuse_size("data size", size_bytes, who);
    // Kind -1 means prepare found nothing to patch; that succeeds without writing.
    if (p->kind < 0) return 0;
    unsigned char b[4];
    auto put = [&](int64_t where, int64_t v) {
        if (p->little_endian)
            sfh_lint_to_char(b, int(uint32_t(v)));
        else
            sfh_bint_to_char(b, int(uint32_t(v)));
        return pwrite_all(fd, where, b, 4);
    };
    if (p->kind == SFH_NEXT) {
        if (size_bytes >= kU32Max) return refuse_size("NeXT data size", size_bytes, who);
        return put(p->size_location, size_bytes) ? 0 : patch_failed(who);
    }
    // E.g. an AIFF record with form_base 84 and size_base 8 turns 2000 bytes into a FORM size of
    // 2084 and an SSND size of 2008. The frame count needs no range check of its own, since it is
    // at most size_bytes, which is below field.
    const int64_t form = size_bytes + p->form_base;
    const int64_t field = size_bytes + p->size_base;
    if (form < 0 || form > kU32Max || field > kU32Max) return refuse_size("data size", size_bytes, who);
    if (!put(4, form)) return patch_failed(who);
    // Written only for AIFF and AIFF-C, whose records have a nonzero frames_location; RIFF skips
    // it.
    if (p->frames_location && !put(p->frames_location, size_bytes / p->frame_bytes)) return patch_failed(who);
    return put(p->size_location, field) ? 0 : patch_failed(who);
}
