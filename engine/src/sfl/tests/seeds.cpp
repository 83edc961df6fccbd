/*
 * Builds the byte images of sound-file headers of many kinds in memory, and pairs each with what a
 * header reader should report: result, kind, format, rate, channels, data location, sample count
 * and comment bounds. Small builders append fields, padding and generated sample bytes to a Bytes
 * buffer, and compose chunks into FORM and RIFF containers. main_kinds and other_kinds push the
 * cases onto one vector, built through rc, ok and with_comment, and read_cases returns it in that
 * fixed order. seed_files reuses every case's bytes under its name. It also adds headers written
 * by sfh_header_write_with_fd into memory files, each followed by 64 generated bytes.
 */
#include "seeds.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "sfheaders.h"
#include "sfl_test_util.h"

namespace sfltest {

namespace {

// ---- Builders ---------------------------------------------------------------

Bytes data(size_t n) {
    // Produces n generated bytes, i*7+1 for the i-th (1, 8, 15, ...). Every sample area below
    // comes from here, and its length, not its values, sets the expected sample counts.
    Bytes d;
    for (size_t i = 0; i < n; i++) d.u8(unsigned(i * 7 + 1));
    return d;
}

// Takes `a` by value and appends `b`, so calls can nest, as in cat(cat(x, y), z), without changing
// their arguments.
Bytes cat(Bytes a, const Bytes &b) {
    a.b.insert(a.b.end(), b.b.begin(), b.b.end());
    return a;
}

// NeXT/Sun: the 24-byte head, `comment` bytes, zeros up to loc, n data bytes.
Bytes next_file(uint32_t loc, uint32_t size, uint32_t enc, uint32_t rate, uint32_t chans,
                const std::string &comment, size_t n) {
    // The head is the four magic characters and five 32-bit fields (location, size, encoding,
    // rate, channels), 24 bytes. A loc of 24 puts the data right after it. With loc 28 and comment
    // "abc", the comment takes 24..26 and one zero fills 27.
    Bytes f;
    f.s(".snd").be32(loc).be32(size).be32(enc).be32(rate).be32(chans);
    f.raw(comment.data(), comment.size());
    f.pad_to(loc);
    return cat(f, data(n));
}

// An IFF chunk (big-endian size) or RIFF chunk (little-endian size) with
// its pad byte.
Bytes chunk(const char *id, const Bytes &body, bool big = true) {
    // The size field holds the body's own length, without the pad byte: a 5-byte body is written
    // with size 5 and takes 8 + 5 + 1 = 14 bytes.
    Bytes c;
    c.s(id);
    if (big)
        c.be32(uint32_t(body.size()));
    else
        c.le32(uint32_t(body.size()));
    c = cat(c, body);
    if (body.size() & 1) c.u8(0);
    return c;
}

Bytes form(const char *type, const Bytes &chunks) {
    // The FORM size counts the 4-byte type as well as the chunks, so the type sits at 8 and the
    // first chunk at 12.
    Bytes f;
    f.s("FORM").be32(uint32_t(4 + chunks.size())).s(type);
    return cat(f, chunks);
}

Bytes comm(unsigned chans, uint32_t frames, unsigned bits, double rate, const char *comp = nullptr,
           const char *comp_name = nullptr) {
    // The plain body is 18 bytes (channels 2, frames 4, bits 2, an 80-bit rate), a 26-byte chunk.
    // A compression type adds the type, a count byte and the name, then a zero when count plus
    // name is odd: "sowt" gives 18 + 4 + 1 + 4 + 1 = 28. With no comp_name the name repeats the
    // type.
    Bytes b;
    b.be16(chans).be32(frames).be16(bits).ext80(rate);
    if (comp) {
        b.s(comp);
        std::string name = comp_name ? comp_name : comp;
        b.u8(unsigned(name.size())).s(name.c_str());
        if ((name.size() + 1) & 1) b.u8(0);
    }
    return chunk("COMM", b);
}

Bytes ssnd(size_t n, uint32_t offset = 0) {
    // The body is the offset, a zero block size, `offset` zero bytes, then the samples, 8 + offset
    // bytes in. An AIFF with one plain COMM thus puts them at 12 + 26 + 8 + 8 = 54.
    Bytes b;
    b.be32(offset).be32(0).zeros(offset);
    return chunk("SSND", cat(b, data(n)));
}

Bytes riff(bool little, const Bytes &chunks) {
    // "RIFF" gets a little-endian size and "RIFX" a big-endian one. Both sizes count the "WAVE"
    // type, and the chunks begin at 12.
    Bytes f;
    f.s(little ? "RIFF" : "RIFX");
    if (little)
        f.le32(uint32_t(4 + chunks.size()));
    else
        f.be32(uint32_t(4 + chunks.size()));
    f.s("WAVE");
    return cat(f, chunks);
}

Bytes fmt_chunk(bool little, unsigned tag, unsigned chans, uint32_t rate, unsigned bits) {
    Bytes b;
    // The block align is the channels times whole bytes per sample, rounded up. 2 channels of 16
    // bits give 4 and a byte rate of 44100 * 4 = 176400, and 4-bit samples still count one byte.
    // The 16-byte body is sized in the file's own byte order.
    unsigned align = chans * ((bits + 7) / 8);
    if (little)
        b.le16(tag).le16(chans).le32(rate).le32(rate * align).le16(align).le16(bits);
    else
        b.be16(tag).be16(chans).be32(rate).be32(rate * align).be16(align).be16(bits);
    return chunk("fmt ", b, !little);
}

Bytes wave(bool little, unsigned tag, unsigned chans, uint32_t rate, unsigned bits, size_t n) {
    // The fmt chunk takes 12..35 and the data head 36..43, so every file built here has its
    // samples at 44.
    return riff(little, cat(fmt_chunk(little, tag, chans, rate, bits), chunk("data", data(n), !little)));
}

// IRCAM: magic bytes as given, then rate, channels and encoding in the
// file's order, zero fields up to 1024, n data bytes.
Bytes ircam(const uint8_t magic[4], bool little, float rate, uint32_t chans, uint32_t enc, size_t n,
            const std::string &comment = "") {
    // Magic, rate, channels and encoding fill 16 bytes. A comment follows as a 16-bit code 2 and a
    // 16-bit length, so its text starts at 20: "hello" takes 20..24. The data always starts at
    // 1024.
    Bytes f;
    f.raw(magic, 4);
    if (little)
        f.le_float(rate).le32(chans).le32(enc);
    else
        f.be_float(rate).be32(chans).be32(enc);
    if (!comment.empty()) {
        if (little)
            f.le16(2).le16(unsigned(comment.size()));
        else
            f.be16(2).be16(unsigned(comment.size()));
        f.s(comment.c_str());
    }
    f.pad_to(1024);
    return cat(f, data(n));
}

Bytes nist(const std::string &lines, size_t n) {
    // The fixed opening "NIST_1A\n   1024\n" is 16 bytes, so the caller's lines start at 16. The
    // header is padded to 1024, where the data begins.
    Bytes f;
    f.s("NIST_1A\n   1024\n").s(lines.c_str()).s("end_head\n");
    f.pad_to(1024);
    return cat(f, data(n));
}

Bytes voc_head() {
    // The magic text with its 0x1A is 20 bytes. The first of the three 16-bit fields, 26, equals
    // this head's own length, and voc_len appends the first block right there.
    Bytes f;
    f.s("Creative Voice File\x1a").le16(26).le16(0x010A).le16(0x1129);
    return f;
}

Bytes voc_len(Bytes f, unsigned type, uint32_t len) {
    // A block head is a type byte and a 24-bit little-endian length, 4 bytes in all. Bits of `len`
    // above 2^24 are dropped by the masks.
    return f.u8(type).u8(len & 0xFF).u8((len >> 8) & 0xFF).u8((len >> 16) & 0xFF);
}

const uint8_t kIrcamSunLe[4] = {0x64, 0xA3, 0x02, 0x00};  // 0x2A364 in LE bytes: big-endian
const uint8_t kIrcamSunBe[4] = {0x00, 0x02, 0xA3, 0x64};  // 0x2A364 in BE bytes: big-endian
const uint8_t kIrcamMips[4] = {0x64, 0xA3, 0x03, 0x00};   // 0x3A364: little-endian
const uint8_t kIrcamVax[4] = {0x64, 0xA3, 0x01, 0x00};    // 0x1A364: little-endian (VAX)
const uint8_t kIrcamNext[4] = {0x00, 0x04, 0xA3, 0x64};   // 0x4A364: big-endian

ReadCase rc(std::string name, const Bytes &b, int result, int kind) {
    // Only the result and kind are set; every other field keeps ReadCase's defaults. Failing cases
    // use result -1, and kind -1 is used where the bytes should match no kind.
    ReadCase c;
    c.name = std::move(name);
    c.bytes = b.b;
    c.result = result;
    c.kind = kind;
    return c;
}

ReadCase ok(std::string name, const Bytes &b, int kind, int64_t format, int64_t srate, int64_t chans,
            int64_t loc, int64_t samples) {
    // Expected success (result 0) with every reported field. The sample count counts
    // single-channel values, not frames: 400 bytes of 16-bit stereo are expected as 200.
    ReadCase c = rc(std::move(name), b, 0, kind);
    c.format = format;
    c.srate = srate;
    c.chans = chans;
    c.location = loc;
    c.samples = samples;
    return c;
}

ReadCase with_comment(ReadCase c, int64_t start, int64_t end) {
    // The bounds 0, 0 are expected where no comment should be reported. That includes a
    // single-byte comment area and one that holds a NUL.
    c.comment_start = start;
    c.comment_end = end;
    return c;
}

void main_kinds(std::vector<ReadCase> &v) {
    // ---- NeXT/Sun
    v.push_back(with_comment(
        ok("next_be16_stereo", next_file(28, 400, 3, 44100, 2, "", 400), 0, 1, 44100, 2, 28, 200), 0, 0));
    // "abc" sits at 24..26 of the 28-byte head, and 8 bytes of encoding 3 (2 bytes per sample in
    // the table below) make 4 samples.
    v.push_back(with_comment(
        ok("next_comment_abc", next_file(28, 8, 3, 8000, 1, "abc", 8), 0, 1, 8000, 1, 28, 4), 24, 27));
    // Leading blanks are skipped: "   hi   " fills 24..31, and the bounds start at 27, where "hi"
    // begins.
    v.push_back(with_comment(
        ok("next_blank_then_comment", next_file(32, 8, 3, 8000, 1, "   hi   ", 8), 0, 1, 8000, 1, 32, 4), 27,
        31));
    // A NUL inside the comment area is expected to give no comment at all, not the text after it.
    v.push_back(with_comment(
        ok("next_nul_comment", next_file(32, 8, 3, 8000, 1, "  \0hi", 8), 0, 1, 8000, 1, 32, 4), 0, 0));
    // The size 0xFFFFFFFF leaves the count to the file's length: 100 bytes of encoding 1, one byte
    // each, are 100 samples.
    v.push_back(
        ok("next_unknown_size", next_file(28, 0xFFFFFFFF, 1, 8000, 1, "", 100), 0, 2, 8000, 1, 28, 100));
    // The size 20 is below the 60 bytes present, yet all 60 samples are expected.
    v.push_back(ok("next_small_size", next_file(28, 20, 2, 8000, 1, "", 60), 0, 3, 8000, 1, 28, 60));
    // With loc 24 there is no room for a comment, and the data follows the head at once.
    v.push_back(
        with_comment(ok("next_loc24", next_file(24, 4, 3, 8000, 1, "", 4), 0, 1, 8000, 1, 24, 2), 0, 0));
    // A 25-byte head leaves one comment byte, "x", and still no comment is expected.
    v.push_back(
        with_comment(ok("next_loc25", next_file(25, 4, 3, 8000, 1, "x", 4), 0, 1, 8000, 1, 25, 2), 0, 0));
    // Each row gives the encoding written, the format expected (-1 where none is known) and the
    // bytes per sample that divide the 48 data bytes. Encoding 4 at 3 bytes gives 16 samples, and
    // encoding 7 at 8 gives 6.
    struct {
        uint32_t enc;
        int format;
        int bps;
    } encs[] = {{1, 2, 1},   {2, 3, 1},   {3, 1, 2},   {4, 8, 3},   {5, 5, 4},   {6, 4, 4},
                {7, 9, 8},   {18, 1, 2},  {27, 6, 1},  {30, 11, 4}, {31, 12, 4}, {32, 17, 4},
                {33, 18, 4}, {34, 13, 8}, {99, -1, 1}, {23, -1, 1}};
    for (auto &e : encs) {
        v.push_back(ok("next_enc_" + std::to_string(e.enc), next_file(28, 48, e.enc, 8000, 1, "", 48), 0,
                       e.format, 8000, 1, 28, 48 / e.bps));
    }
    {
        // Bytes 2 and 3 turn the magic into ".sd\0", which must read as the same kind with the
        // same fields: 40 bytes, 20 samples.
        Bytes f = next_file(28, 40, 3, 22050, 1, "", 40);
        f.b[2] = 'd';
        f.b[3] = 0;  // ".sd\0"
        v.push_back(ok("next_sd_magic", f, 0, 1, 22050, 1, 28, 20));
    }
    // A size at or above 2^31 reads unsigned, and is cut to what the file
    // holds (the sparse-file test reads such sizes in full).
    v.push_back(ok("next_size_2g_cut", next_file(28, 0x80000000u, 3, 8000, 1, "", 16), 0, 1, 8000, 1, 28, 8));
    // 0xFFFFFFF0 is not the all-ones size of next_unknown_size, yet it too is cut to the 16 bytes
    // present: 16 one-byte samples.
    v.push_back(
        ok("next_size_4g_cut", next_file(28, 0xFFFFFFF0u, 1, 8000, 1, "", 16), 0, 2, 8000, 1, 28, 16));
    {
        // Magic and four fields make 20 bytes, short of the 24-byte head, so no kind is expected.
        Bytes f;
        f.s(".snd").be32(28).be32(0).be32(3).be32(8000);
        v.push_back(rc("next_truncated", f, -1, -1));
    }
    // Channel counts of 0 and 0xFFFFFFFE (-2 as a signed 32-bit value) are both refused with kind
    // 0.
    v.push_back(rc("next_zero_chans", next_file(28, 8, 3, 8000, 0, "", 8), -1, 0));
    v.push_back(rc("next_negative_chans", next_file(28, 8, 3, 8000, 0xFFFFFFFE, "", 8), -1, 0));
    // Built with location 28, then rewritten below: bytes 4..7 are the location field, and byte 4
    // is its top byte.
    v.push_back(rc("next_location_past_int", next_file(28, 8, 3, 8000, 1, "", 8), 0, 0));
    v.back().bytes[4] = 0x90;  // location 0x9000001C: refused
    v.back().result = -1;
    {
        // A location past the end of the file (INT_MAX) leaves no samples.
        Bytes f;
        // The file is 24 + 204 = 228 bytes, far short of the location, so 0 samples are expected
        // even though the size is all ones.
        f.s(".snd").be32(0x7FFFFFFF).be32(0xFFFFFFFF).be32(3).be32(8000).be32(1);
        v.push_back(ok("next_location_past_eof", cat(f, data(204)), 0, 1, 8000, 1, 0x7FFFFFFF, 0));
    }

    // ---- BICSF
    {
        // Past the NeXT head, two more 32-bit fields sit at 24 and 28, an encoding at 40 and a
        // COMM record at 44. Its 5-byte "hello" takes 52..56, and the 800 data bytes at 1024 are
        // expected as 200 four-byte samples.
        Bytes f;
        f.s(".snd").be32(1024).be32(800).be32(3).be32(16000).be32(1).be32(0).be32(107364);
        f.pad_to(40).be32(4);  // IRCAM float encoding
        f.s("COMM").be32(5).s("hello");
        f.pad_to(1024);
        f = cat(f, data(800));
        v.push_back(with_comment(ok("bicsf_float", f, 3, 4, 16000, 1, 1024, 200), 52, 56));
    }

    // ---- AIFF
    v.push_back(ok("aiff_16_stereo", form("AIFF", cat(comm(2, 100, 16, 44100), ssnd(400))), 56, 1, 44100, 2,
                   54, 200));
    // Every AIFF here has a 26-byte COMM at 12..37 and SSND's head at 38, so the samples start at
    // 54. 100 bytes of 8-bit samples are 100.
    v.push_back(ok("aiff_8", form("AIFF", cat(comm(1, 100, 8, 8000), ssnd(100))), 56, 3, 8000, 1, 54, 100));
    // Sample sizes round up to whole bytes: 12 bits read as 16 (100 bytes, 50 samples), and 20
    // bits as 24 (150 bytes, 50 samples).
    v.push_back(
        ok("aiff_12bits_as_16", form("AIFF", cat(comm(1, 50, 12, 8000), ssnd(100))), 56, 1, 8000, 1, 54, 50));
    v.push_back(ok("aiff_20bits_as_24", form("AIFF", cat(comm(1, 50, 20, 48000), ssnd(150))), 56, 8, 48000, 1,
                   54, 50));
    v.push_back(
        ok("aiff_24", form("AIFF", cat(comm(2, 50, 24, 96000), ssnd(300))), 56, 8, 96000, 2, 54, 100));
    // 32-bit samples: 100 bytes give 25.
    v.push_back(ok("aiff_32", form("AIFF", cat(comm(1, 25, 32, 22050), ssnd(100))), 56, 5, 22050, 1, 54, 25));
    {
        // The 5-byte NAME body plus its pad byte makes a 14-byte chunk before COMM. The pad must
        // be stepped over to reach COMM at 26, and the samples move to 54 + 14 = 68.
        Bytes name;
        name.s("abcde");
        v.push_back(ok("aiff_odd_chunk_first",
                       form("AIFF", cat(cat(chunk("NAME", name), comm(1, 10, 16, 8000)), ssnd(20))), 56, 1,
                       8000, 1, 54 + 14, 10));
        // The APPL body "CLM " + "hello!" is 10 bytes, an 18-byte chunk, so the samples move to 54
        // + 18 = 72.
        Bytes appl;
        appl.s("CLM ").s("hello!");
        // COMM at 12 (26 bytes), APPL at 38: comment from 50 to 38 + 10 + 7.
        v.push_back(
            with_comment(ok("aiff_clm_comment",
                            form("AIFF", cat(cat(comm(1, 10, 16, 8000), chunk("APPL", appl)), ssnd(20))), 56,
                            1, 8000, 1, 54 + 18, 10),
                         50, 55));
    }
    // An SSND offset of 4 puts four zero bytes before the samples: 54 + 4 = 58.
    v.push_back(ok("aiff_ssnd_offset", form("AIFF", cat(comm(1, 10, 16, 8000), ssnd(20, 4))), 56, 1, 8000, 1,
                   58, 10));
    {
        // The form's size, past the end of the file or short of its chunks,
        // is not what the chunks are read by.
        Bytes f = form("AIFF", cat(comm(1, 100, 16, 8000), ssnd(200)));
        // Offset 4 holds the FORM size. Whether it reads 10000 (past the file) or 20 (inside
        // COMM), the samples must still be found at 54.
        f.set_be32(4, 10000);
        v.push_back(ok("aiff_form_past_eof", f, 56, 1, 8000, 1, 54, 100));
        f.set_be32(4, 20);
        v.push_back(ok("aiff_form_before_chunks", f, 56, 1, 8000, 1, 54, 100));
    }
    {
        // The 80-bit rate starts at 28: FORM head 12, COMM head 8, then channels at 20, frames at
        // 22 and bits at 26.
        Bytes f = form("AIFF", cat(comm(2, 100, 16, 8000), ssnd(400)));
        // Infinity in the rate: exponent 0x7FFF, mantissa 0x8000000000000000.
        f.b[28] = 0x7F;
        f.b[29] = 0xFF;
        f.b[30] = 0x80;
        for (int i = 31; i < 38; i++) f.b[size_t(i)] = 0;
        // An infinite, NaN or overlarge rate is expected as 0, while the other fields stay as
        // read.
        v.push_back(ok("aiff_rate_inf", f, 56, 1, 0, 2, 54, 200));
        f.b[31] = 0x01;  // NaN
        v.push_back(ok("aiff_rate_nan", f, 56, 1, 0, 2, 54, 200));
        // With the exponent bias of 16383 (0x3FFF), exponent 0x4040 is 2^65 once the mantissa's
        // top bit, still set at byte 30, is the only one.
        f.b[28] = 0x40;
        f.b[29] = 0x40;
        f.b[31] = 0;  // 2^65
        v.push_back(ok("aiff_rate_huge", f, 56, 1, 0, 2, 54, 200));
    }
    // Zero channels are refused, but the kind is still the AIFF kind, 56.
    v.push_back(rc("aiff_zero_chans", form("AIFF", cat(comm(0, 100, 16, 8000), ssnd(200))), -1, 56));
    {
        Bytes f = form("AIFF", cat(comm(1, 100, 16, 8000), ssnd(200)));
        // SSND starts at 38, so its size field is at 42. The 100 samples expected match COMM's 100
        // frames and the 200 bytes present.
        f.set_be32(42, 0);  // SSND size 0 ends the walk
        v.push_back(ok("aiff_ssnd_size_0", f, 56, 1, 8000, 1, 54, 100));
    }
    // No SSND chunk: nothing says where the samples are, and the header is
    // not to be read as sound.
    v.push_back(rc("aiff_no_ssnd", form("AIFF", comm(1, 50, 16, 8000)), -1, 56));
    {
        // COMM counts 100 frames, SSND holds 50 and a chunk follows it: the
        // frames end with the SSND chunk.
        Bytes appl;
        // "abcd" and 12 filler bytes make a 16-byte APPL body after SSND. SSND's 100 bytes give 50
        // samples although COMM claims 100.
        appl.s("abcd").fill(12, 0x63);
        v.push_back(ok("aiff_comm_past_ssnd",
                       form("AIFF", cat(cat(comm(1, 100, 16, 8000), ssnd(100)), chunk("APPL", appl))), 56, 1,
                       8000, 1, 54, 50));
        // An SSND offset that puts the samples at the end of the file: none.
        Bytes f = form("AIFF", cat(comm(1, 10, 16, 8000), ssnd(20)));
        // The offset field is at 46, after SSND's id and size. An offset equal to the file's
        // length puts the samples past the end: location 54 + size, count 0.
        f.set_be32(46, uint32_t(f.size()));
        v.push_back(ok("aiff_ssnd_offset_to_eof", f, 56, 1, 8000, 1, int64_t(54 + f.size()), 0));
        // A chunk head cut by the end of the file is no SSND chunk.
        Bytes cut = form("AIFF", comm(1, 0, 16, 8000));
        // Only 6 of the 8 head bytes follow "SSND", and the FORM size, fixed before they were
        // appended, does not count them.
        cut.s("SSND").zeros(2);
        v.push_back(rc("aiff_cut_ssnd_head", cut, -1, 56));
    }
    {
        Bytes f;
        // Eight bytes end before the form type.
        f.s("FORM").be32(4);
        v.push_back(rc("form_truncated", f, -1, -1));
        // A FORM of an unknown type is claimed by no kind, even with a well-formed COMM inside.
        Bytes g = form("ABCD", comm(1, 1, 16, 8000));
        v.push_back(rc("form_unknown", g, -1, -1));
    }
    // ---- AIFC
    {
        Bytes fver;
        // FVER's single 32-bit value makes a 12-byte chunk at 12..23, in front of COMM.
        fver.be32(0xA2805140);
        Bytes head = chunk("FVER", fver);
        // Every AIFC case shares this layout whatever the compression, so each expects location
        // 76. Frames times sample size match the SSND bytes, as in 50 16-bit frames in 100 bytes.
        auto aifc = [&](const char *comp, unsigned bits, size_t frames, size_t bytes) {
            return form("AIFC", cat(cat(head, comm(1, uint32_t(frames), bits, 44100, comp)), ssnd(bytes)));
        };
        // FVER 12 + COMM (8 + 18 + 4 + 1 + 4 + 1 = 36) at 12..47 -> SSND at 60.
        v.push_back(ok("aifc_sowt_16", aifc("sowt", 16, 50, 100), 1, 10, 44100, 1, 76, 50));
        v.push_back(ok("aifc_none_16", aifc("NONE", 16, 50, 100), 1, 1, 44100, 1, 76, 50));
        v.push_back(ok("aifc_twos_16", aifc("twos", 16, 50, 100), 1, 1, 44100, 1, 76, 50));
        // ima4 is expected with format -1 but still with a location and a count.
        v.push_back(ok("aifc_ima4", aifc("ima4", 16, 50, 100), 1, -1, 44100, 1, 76, 50));
        v.push_back(ok("aifc_fl32", aifc("fl32", 32, 25, 100), 1, 4, 44100, 1, 76, 25));
        v.push_back(ok("aifc_FL32", aifc("FL32", 32, 25, 100), 1, 4, 44100, 1, 76, 25));
        // 64-bit samples: 80 bytes give 10.
        v.push_back(ok("aifc_fl64", aifc("fl64", 64, 10, 80), 1, 9, 44100, 1, 76, 10));
        v.push_back(ok("aifc_ulaw", aifc("ulaw", 16, 100, 100), 1, 2, 44100, 1, 76, 100));
        v.push_back(ok("aifc_alaw", aifc("alaw", 16, 100, 100), 1, 6, 44100, 1, 76, 100));
        v.push_back(ok("aifc_raw_8", aifc("raw ", 8, 100, 100), 1, 7, 44100, 1, 76, 100));
        v.push_back(ok("aifc_raw_16", aifc("raw ", 16, 50, 100), 1, 14, 44100, 1, 76, 50));
        v.push_back(ok("aifc_sowt_24", aifc("sowt", 24, 30, 90), 1, 16, 44100, 1, 76, 30));
        v.push_back(ok("aifc_sowt_32", aifc("sowt", 32, 25, 100), 1, 11, 44100, 1, 76, 25));
        // A legacy COMM whose size says 18 though it holds the compression
        // type and name: stepped by 23 + the name's count byte.
        Bytes c;
        // The body really runs 18 + 4 + 1 + 4 + 1 = 28 bytes, the same 36-byte chunk as the other
        // AIFC cases, so the samples stay at 76.
        c.s("COMM").be32(18).be16(1).be32(50).be16(16).ext80(8000).s("NONE").u8(4).s("NONE").u8(0);
        v.push_back(
            ok("aifc_comm_size_18", form("AIFC", cat(cat(head, c), ssnd(100))), 1, 1, 8000, 1, 76, 50));
    }

    // ---- WAVE
    v.push_back(ok("wave_riff_16_stereo", wave(true, 1, 2, 44100, 16, 400), 2, 10, 44100, 2, 44, 200));
    // RIFF and RIFX share each layout. The byte order changes the expected format for 16-, 24-,
    // 32-bit and float samples (10/1, 16/8, 11/5, 12/4) but not for 8-bit (7).
    v.push_back(ok("wave_rifx_16_stereo", wave(false, 1, 2, 44100, 16, 400), 2, 1, 44100, 2, 44, 200));
    v.push_back(ok("wave_riff_8", wave(true, 1, 1, 8000, 8, 100), 2, 7, 8000, 1, 44, 100));
    v.push_back(ok("wave_rifx_8", wave(false, 1, 1, 8000, 8, 100), 2, 7, 8000, 1, 44, 100));
    v.push_back(ok("wave_riff_24", wave(true, 1, 1, 48000, 24, 300), 2, 16, 48000, 1, 44, 100));
    v.push_back(ok("wave_rifx_24", wave(false, 1, 1, 48000, 24, 300), 2, 8, 48000, 1, 44, 100));
    v.push_back(ok("wave_riff_32", wave(true, 1, 1, 48000, 32, 400), 2, 11, 48000, 1, 44, 100));
    v.push_back(ok("wave_rifx_32", wave(false, 1, 1, 48000, 32, 400), 2, 5, 48000, 1, 44, 100));
    v.push_back(ok("wave_riff_float", wave(true, 3, 1, 48000, 32, 400), 2, 12, 48000, 1, 44, 100));
    v.push_back(ok("wave_rifx_float", wave(false, 3, 1, 48000, 32, 400), 2, 4, 48000, 1, 44, 100));
    // 64-bit float: 400 bytes give 50.
    v.push_back(ok("wave_riff_double", wave(true, 3, 1, 48000, 64, 400), 2, 13, 48000, 1, 44, 50));
    v.push_back(ok("wave_alaw", wave(true, 6, 1, 8000, 8, 100), 2, 6, 8000, 1, 44, 100));
    v.push_back(ok("wave_mulaw", wave(true, 7, 1, 8000, 8, 100), 2, 2, 8000, 1, 44, 100));
    // Tag 2 with 4-bit samples is expected with format -1 and one sample per byte: 100.
    v.push_back(ok("wave_adpcm", wave(true, 2, 1, 8000, 4, 100), 2, -1, 8000, 1, 44, 100));
    {
        Bytes b;
        // The body is the 16 common bytes with tag 0xFFFE, an extension size of 22 and those 22
        // bytes: 40 in all. That makes a 48-byte chunk at 12..59 and puts the samples at 68; 600
        // bytes of 24-bit give 200.
        b.le16(0xFFFE).le16(2).le32(44100).le32(44100 * 6).le16(6).le16(24);
        b.le16(22).le16(24).le32(3).le16(1).le16(0).le32(0x00100000).le32(0xAA000080).le32(0x719B3800);
        v.push_back(ok("wave_extensible_24",
                       riff(true, cat(chunk("fmt ", b, false), chunk("data", data(600), false))), 2, 16,
                       44100, 2, 68, 200));
    }
    {
        Bytes f = wave(true, 1, 1, 8000, 16, 100);
        // The data size field is at 40. 1000 exceeds the 100 bytes present, so the count is cut to
        // 50.
        f.set_le32(40, 1000);  // data longer than the file: cut
        v.push_back(ok("wave_data_past_eof", f, 2, 10, 8000, 1, 44, 50));
        // Only the first data chunk counts: its 10 bytes give 5 samples at 44, and the second
        // chunk's 40 bytes are not counted.
        Bytes g = riff(true, cat(cat(fmt_chunk(true, 1, 1, 8000, 16), chunk("data", data(10), false)),
                                 chunk("data", data(40), false)));
        v.push_back(ok("wave_two_data_chunks", g, 2, 10, 8000, 1, 44, 5));
        Bytes clm;
        // The 5-byte "clm " body plus its pad takes 36..49, and its text sits at 44..48. The data
        // chunk follows at 50, so the samples start at 58.
        clm.s("hello");
        Bytes h = riff(true, cat(cat(fmt_chunk(true, 1, 1, 8000, 16), chunk("clm ", clm, false)),
                                 chunk("data", data(10), false)));
        v.push_back(with_comment(ok("wave_clm_comment", h, 2, 10, 8000, 1, 58, 5), 44, 48));
        Bytes odd;
        // The 3-byte LIST body is padded to 4, making a 12-byte chunk. fmt starts at 24 and the
        // samples at 56.
        odd.s("abc");
        Bytes k = riff(true, cat(cat(chunk("LIST", odd, false), fmt_chunk(true, 1, 1, 8000, 16)),
                                 chunk("data", data(10), false)));
        v.push_back(ok("wave_odd_chunk_first", k, 2, 10, 8000, 1, 56, 5));
        // An empty chunk is just its 8-byte head, so fmt starts at 20 and the samples at 52.
        Bytes empty;
        Bytes z = riff(true, cat(cat(chunk("junk", empty, false), fmt_chunk(true, 1, 1, 8000, 16)),
                                 chunk("data", data(10), false)));
        v.push_back(ok("wave_empty_chunk_first", z, 2, 10, 8000, 1, 52, 5));
        // Data with no fmt chunk is refused, with the kind still 2.
        Bytes nofmt = riff(true, chunk("data", data(10), false));
        v.push_back(rc("wave_no_fmt", nofmt, -1, 2));
        // The fmt body starts at 20 (tag, then channels), so the rate is at 24. 0xFFFFFFFF is
        // expected as rate 0.
        Bytes big = wave(true, 1, 1, 8000, 16, 10);
        big.set_le32(24, 0xFFFFFFFF);  // a rate beyond int
        v.push_back(ok("wave_huge_rate", big, 2, 10, 0, 1, 44, 5));
        Bytes huge_chunk = riff(true, cat(fmt_chunk(true, 1, 1, 8000, 16), chunk("data", data(10), false)));
        Bytes j;
        j.s("junk").le32(0xFFFFFFFF);
        // Inserted at 12, right after "WAVE", this junk head becomes the first chunk, and fmt and
        // data both lie inside the length it claims.
        huge_chunk.b.insert(huge_chunk.b.begin() + 12, j.b.begin(), j.b.end());
        v.push_back(rc("wave_huge_chunk_first", huge_chunk, -1, 2));  // the walk jumps past the end: no fmt
        // A data chunk head cut inside its size field is no data chunk.
        Bytes cut = riff(true, fmt_chunk(true, 1, 1, 8000, 16));
        // Only two of the four size bytes follow "data".
        cut.s("data").u8(0x10).u8(0);
        v.push_back(rc("wave_cut_data_head", cut, -1, 2));
    }
    {
        Bytes f;
        // Eight bytes with no type after the size.
        f.s("RIFF").le32(4);
        v.push_back(rc("riff_truncated", f, -1, -1));
        Bytes g;
        // An unknown RIFF type, followed by 20 zero bytes, is claimed by no kind.
        g.s("RIFF").le32(100).s("XXXX").zeros(20);
        v.push_back(rc("riff_unknown", g, -1, -1));
    }

    // ---- IRCAM
    v.push_back(
        ok("ircam_sun_le_bytes", ircam(kIrcamSunLe, false, 22050, 1, 2, 200), 14, 1, 22050, 1, 1024, 100));
    // Both byte layouts of the first magic read their fields big-endian, so 16-bit samples are
    // format 1. The MIPS and VAX magics are written little-endian and give format 10. In each, 200
    // bytes at 1024 are 100 samples.
    v.push_back(
        ok("ircam_sun_be_bytes", ircam(kIrcamSunBe, false, 22050, 2, 2, 200), 14, 1, 22050, 2, 1024, 100));
    v.push_back(ok("ircam_next", ircam(kIrcamNext, false, 8000, 1, 4, 200), 14, 4, 8000, 1, 1024, 50));
    v.push_back(ok("ircam_mips_16", ircam(kIrcamMips, true, 44100, 2, 2, 200), 14, 10, 44100, 2, 1024, 100));
    v.push_back(
        ok("ircam_mips_float", ircam(kIrcamMips, true, 44100, 1, 4, 200), 14, 12, 44100, 1, 1024, 50));
    // VAX float has no expected format (-1), and the count falls to one per byte: 200.
    v.push_back(ok("ircam_vax_float", ircam(kIrcamVax, true, 44100, 1, 4, 200), 14, -1, 44100, 1, 1024, 200));
    v.push_back(ok("ircam_vax_16", ircam(kIrcamVax, true, 44100, 1, 2, 200), 14, 10, 44100, 1, 1024, 100));
    // The same encoding value gives format 5 after a big-endian magic and 11 after a little-endian
    // one.
    v.push_back(
        ok("ircam_int32_be", ircam(kIrcamSunLe, false, 8000, 1, 0x40004, 200), 14, 5, 8000, 1, 1024, 50));
    v.push_back(
        ok("ircam_int32_le", ircam(kIrcamMips, true, 8000, 1, 0x40004, 200), 14, 11, 8000, 1, 1024, 50));
    v.push_back(
        ok("ircam_mulaw", ircam(kIrcamSunLe, false, 8000, 1, 0x20001, 200), 14, 2, 8000, 1, 1024, 200));
    v.push_back(
        ok("ircam_alaw", ircam(kIrcamSunLe, false, 8000, 1, 0x10001, 200), 14, 6, 8000, 1, 1024, 200));
    v.push_back(ok("ircam_byte", ircam(kIrcamSunLe, false, 8000, 1, 1, 200), 14, 3, 8000, 1, 1024, 200));
    // The comment block puts "hello" at 20..24, and 20 data bytes give 10 samples.
    v.push_back(with_comment(
        ok("ircam_comment", ircam(kIrcamSunLe, false, 8000, 1, 2, 20, "hello"), 14, 1, 8000, 1, 1024, 10), 20,
        24));
    // A NaN rate, and 1e20, which is beyond int, are both expected as 0.
    v.push_back(
        ok("ircam_rate_nan", ircam(kIrcamSunLe, false, __builtin_nanf(""), 1, 2, 20), 14, 1, 0, 1, 1024, 10));
    v.push_back(ok("ircam_rate_huge", ircam(kIrcamSunLe, false, 1e20f, 1, 2, 20), 14, 1, 0, 1, 1024, 10));
    {
        // Magic, rate and channels make 12 bytes, short of the 16 the fixed fields need.
        Bytes f;
        f.raw(kIrcamSunLe, 4).be_float(8000).be32(1);
        v.push_back(rc("ircam_truncated", f, -1, -1));
    }

    // ---- NIST
    v.push_back(ok("nist_le16",
                   nist("sample_n_bytes -i 2\nsample_byte_format -s2 01\nsample_count -i 1000\n"
                        "channel_count -i 1\nsample_rate -i 16000\n",
                        2000),
                   4, 10, 16000, 1, 1024, 1000));
    // Byte format "01" is expected as format 10 and "10" as format 1. The 2000 bytes hold the 1000
    // samples sample_count states.
    v.push_back(ok("nist_be16",
                   nist("sample_n_bytes -i 2\nsample_byte_format -s2 10\nsample_count -i 1000\n"
                        "channel_count -i 1\nsample_rate -i 16000\n",
                        2000),
                   4, 1, 16000, 1, 1024, 1000));
    // shortpack-v0 leaves the format unknown (-1), yet the stated count is kept.
    v.push_back(ok("nist_shortpack",
                   nist("sample_n_bytes -i 2\nsample_byte_format -s10 shortpack-v0\n"
                        "sample_count -i 1000\nchannel_count -i 1\nsample_rate -i 16000\n",
                        2000),
                   4, -1, 16000, 1, 1024, 1000));
    // With sample_sig_bits 16 before sample_n_bytes 4, the expected format is 1 and 100 samples,
    // not a 4-byte format.
    v.push_back(ok("nist_sig_bits_first",
                   nist("sample_sig_bits -i 16\nsample_n_bytes -i 4\nsample_count -i 100\n"
                        "channel_count -i 1\nsample_rate -i 8000\n",
                        200),
                   4, 1, 8000, 1, 1024, 100));
    // sample_count counts frames: 500 with two channels is expected as 1000 samples.
    v.push_back(ok("nist_stereo_frames",
                   nist("channel_count -i 2\nsample_rate -i 44100\nsample_n_bytes -i 2\n"
                        "sample_byte_format -s2 01\nsample_count -i 500\n",
                        2000),
                   4, 10, 44100, 2, 1024, 1000));
    // One-byte codings: ulaw gives format 2, pcm (byte format "1") gives 3, and alaw gives 6.
    v.push_back(ok("nist_ulaw",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 1\n"
                        "sample_coding -s4 ulaw\nsample_count -i 100\n",
                        100),
                   4, 2, 8000, 1, 1024, 100));
    v.push_back(ok("nist_pcm8",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 1\n"
                        "sample_byte_format -s1 1\nsample_coding -s3 pcm\nsample_count -i 100\n",
                        100),
                   4, 3, 8000, 1, 1024, 100));
    v.push_back(ok("nist_alaw",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 1\n"
                        "sample_coding -s4 alaw\nsample_count -i 100\n",
                        100),
                   4, 6, 8000, 1, 1024, 100));
    // An embedded-shorten coding leaves the format unknown.
    v.push_back(ok("nist_shorten",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 2\n"
                        "sample_coding -s26 pcm,embedded-shorten-v2.00\nsample_count -i 100\n",
                        100),
                   4, -1, 8000, 1, 1024, 100));
    // Three-byte samples: "210" gives format 8 and "01" gives 16. Four-byte ones: "3210" gives 5
    // and "0123" gives 11.
    v.push_back(ok("nist_be24",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 3\n"
                        "sample_byte_format -s3 210\nsample_count -i 10\n",
                        30),
                   4, 8, 8000, 1, 1024, 10));
    v.push_back(ok("nist_le24",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 3\n"
                        "sample_byte_format -s2 01\nsample_count -i 10\n",
                        30),
                   4, 16, 8000, 1, 1024, 10));
    v.push_back(ok("nist_be32",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 4\n"
                        "sample_byte_format -s4 3210\nsample_count -i 10\n",
                        40),
                   4, 5, 8000, 1, 1024, 10));
    v.push_back(ok("nist_le32",
                   nist("channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 4\n"
                        "sample_byte_format -s4 0123\nsample_count -i 10\n",
                        40),
                   4, 11, 8000, 1, 1024, 10));
    {
        // "end_head" starts at 16 + the length of the lines before it.
        std::string lines = "channel_count -i 1\nsample_rate -i 8000\nsample_n_bytes -i 2\n";
        // The lines state no sample_count, so samples is set to kAny. The bounds start at 16,
        // right after the fixed opening.
        ReadCase c = ok("nist_comment_end", nist(lines, 20), 4, 1, 8000, 1, 1024, 10);
        c.samples = kAny;
        v.push_back(with_comment(c, 16, int64_t(16 + lines.size() - 1)));
        // An 85-character field name. The case expects failure with kind 10, the kind of the raw
        // cases below, not NIST's 4.
        std::string name(85, 'x');
        v.push_back(rc("nist_long_name", nist(name + " -i 1\n", 20), -1, 10));
    }

    // ---- raw and errors
    {
        // Three bytes match no header, so the raw defaults are expected: format 1, 44100 Hz, two
        // channels, location 0, and 3 / 2 = 1 sample.
        Bytes f;
        f.u8(1).u8(2).u8(3);
        v.push_back(ok("raw_3_bytes", f, 10, 1, 44100, 2, 0, 1));
        // The first byte is set to 0x11. The same defaults give 100 / 2 = 50 samples.
        Bytes g = data(100);
        g.b[0] = 0x11;
        v.push_back(ok("raw_no_match", g, 10, 1, 44100, 2, 0, 50));
        // An empty file fails with no kind.
        v.push_back(rc("empty", Bytes(), -1, -1));
    }
}

void other_kinds(std::vector<ReadCase> &v) {
    // ---- AVR (the length counts frames)
    {
        // Magic, an 8-byte name area and five 16-bit fields take 0..21; the rate field's bytes at
        // 23..25 (0x00 0x56 0x22) are 22050, as expected. Three 32-bit fields follow, "hello" sits
        // at 64..68, and the data at 128. The length 100 counts frames: two 16-bit channels in 400
        // bytes are 200 samples.
        Bytes f;
        f.s("2BIT").s("name").zeros(4).be16(0xFFFF).be16(16).be16(0xFFFF).be16(0xFFFF).be16(0xFFFF);
        f.u8(0xFF).u8(0x00).u8(0x56).u8(0x22).be32(100).be32(0).be32(100);
        f.pad_to(64).s("hello").pad_to(128);
        v.push_back(with_comment(ok("avr_16_stereo", cat(f, data(400)), 13, 1, 22050, 2, 128, 200), 64, 68));
        Bytes g;
        g.s("2BIT").zeros(8).be16(0).be16(8).be16(0).be16(0).be16(0);
        g.u8(0).u8(0x01).u8(0x77).u8(0x00).be32(100);  // 96000 needs the 24-bit field
        g.pad_to(128);
        v.push_back(ok("avr_8_unsigned_96k", cat(g, data(100)), 13, 7, 96000, 1, 128, 100));
    }
    // ---- VOC
    {
        // The type-1 block head takes 26..29. Its length 102 counts the two bytes before the
        // samples and the 100 samples at 32. A trailing zero byte follows them.
        Bytes f = voc_len(voc_head(), 1, 102);
        f.u8(0xD3).u8(0);
        f = cat(f, data(100)).u8(0);
        v.push_back(ok("voc_type1", f, 8, 7, 22222, 1, 32, 100));
        // A type-9 block has 12 parameter bytes (rate, bits, channels, a 16-bit code, 4 reserved),
        // so the samples start at 26 + 4 + 12 = 42. 200 bytes of 16-bit give 100.
        Bytes g = voc_len(voc_head(), 9, 12 + 200);
        g.le32(22050).u8(16).u8(2).le16(4).le32(0);
        g = cat(g, data(200)).u8(0);
        v.push_back(ok("voc_type9_16_stereo", g, 8, 10, 22050, 2, 42, 100));
        // The same block with 8 bits and code 7 is expected as format 2.
        Bytes m = voc_len(voc_head(), 9, 12 + 100);
        m.le32(8000).u8(8).u8(1).le16(7).le32(0);
        m = cat(m, data(100)).u8(0);
        v.push_back(ok("voc_type9_mulaw", m, 8, 2, 8000, 1, 42, 100));
        // A type-8 block (26..33) comes before the type-1 block, whose samples start at 40. The
        // same 0xD3 byte that gives 22222 on its own is then expected as 22050, with two channels.
        Bytes e = voc_len(voc_head(), 8, 4);
        e.le16(59731).u8(0).u8(1);
        e = voc_len(e, 1, 102);
        e.u8(0xD3).u8(0);
        e = cat(e, data(100)).u8(0);
        v.push_back(ok("voc_type8_stereo", e, 8, 7, 22050, 2, 40, 100));
        // A text block comes first, "hello" and its NUL at 30..35. The type-1 block then starts at
        // 36 and its samples at 42.
        Bytes c = voc_len(voc_head(), 5, 6);
        c.s("hello").u8(0);
        c = voc_len(c, 1, 12);
        c.u8(0xD3).u8(0);
        c = cat(c, data(10)).u8(0);
        v.push_back(with_comment(ok("voc_comment_first", c, 8, 7, 22222, 1, 42, 10), 30, 35));
        // A head followed by one zero byte holds no sound block, and is refused as VOC.
        Bytes t = voc_head();
        t.u8(0);
        v.push_back(rc("voc_no_data", t, -1, 8));
        Bytes p = voc_len(voc_head(), 2, 0x100000);  // a block that jumps past the end
        p = cat(p, data(10));
        v.push_back(rc("voc_past_end", p, -1, 8));
    }
    // ---- SMP (SampleVision): the rate is in the trailer
    {
        // The 22-character magic is followed by the comment blank-padded to 82 and a name to 112.
        // The 32-bit count of 50 at 112 puts the data at 116. The rate comes after 203 zero bytes
        // past the samples, and without that trailer it is expected as 8000.
        Bytes f;
        f.s("SOUND SAMPLE DATA 2.1 ").s("a comment").pad_to(82, ' ').s("name").pad_to(112, ' ');
        f.le32(50);
        f = cat(f, data(100));
        f.zeros(203).le32(44100).zeros(10);
        v.push_back(with_comment(ok("smp_trailer_rate", f, 11, 10, 44100, 1, 116, 50), 22, 81));
        Bytes g;
        g.s("SOUND SAMPLE DATA 2.1 ").pad_to(112, ' ').le32(50);
        g = cat(g, data(100));
        v.push_back(ok("smp_no_trailer", g, 11, 10, 8000, 1, 116, 50));
    }
    // ---- SNDT
    {
        Bytes f;
        // Magic and two zeros take 8 bytes. The rate is a 16-bit field at 20, and the data starts
        // at 124.
        f.s("SOUND\x1a").zeros(2).le32(100).le32(0).le32(100).le16(11025).zeros(4).s("name");
        f.pad_to(124);
        v.push_back(ok("sndt", cat(f, data(100)), 9, 7, 11025, 1, 124, 100));
    }
    // ---- Sound Designer 1
    {
        Bytes f;
        // The first 16-bit field, 1336, is where the data starts. The rate is at 1020 and the
        // sample size 16 at 1028. The count byte 3 at 1064 gives "abc" at 1065..1067, and 200
        // bytes are 100 samples.
        f.be16(1336).pad_to(1020).be32(22050).be32(0).be16(16).pad_to(1064).u8(3).s("abc");
        f.pad_to(1336);
        v.push_back(with_comment(ok("sd1", cat(f, data(200)), 15, 1, 22050, 1, 1336, 100), 1065, 1067));
    }
    // ---- PSION
    {
        Bytes f;
        // The 15-character magic and a NUL fill 16 bytes. The 32-bit length 80 at 18 matches the
        // 80 data bytes at 32.
        f.s("ALawSoundFile**").u8(0).be16(0x0F10).be32(80).pad_to(32);
        v.push_back(ok("psion", cat(f, data(80)), 19, 6, 8000, 1, 32, 80));
    }
    // ---- Gravis Ultrasound patch
    {
        Bytes f;
        // Sample-header fields are written at 239 plus their offset: the length at 247, the rate
        // at 259 and a flag at 294. The data starts at 337, and 100 bytes give 50 samples.
        f.s("GF1PATCH110").u8(0).s("ID#000002").u8(0).s("a patch").pad_to(84).u8(1);
        f.pad_to(239 + 8).le32(100).pad_to(239 + 20).le16(22050).pad_to(239 + 55).u8(1);
        f.pad_to(337);
        v.push_back(ok("gravis", cat(f, data(100)), 32, 10, 22050, 1, 337, 50));
    }
    // ---- Comdisco SPW
    {
        // The comment follows the 15-byte first line and the 14-byte marker, so "a test\n" starts
        // at 29 and the bound ends at 29 + 7 - 1 = 35. The data starts right after "$DATA
        // BINARY\n", and 800 bytes give 100 eight-byte samples.
        std::string head = "$SIGNAL_FILE 9\n";
        std::string comment_line = "$USER_COMMENT\n";
        std::string text = "a test\n";
        std::string rest =
            "$COMMON_INFO\nSPW Version        = 3.10\nSampling Frequency = 8000\n"
            "Number of points   = 100\nSignal Type        = Double\n$DATA BINARY\n";
        Bytes f;
        f.s((head + comment_line + text + rest).c_str());
        int64_t cstart = int64_t(head.size() + comment_line.size());
        int64_t cend = cstart + int64_t(text.size()) - 1;
        int64_t loc = int64_t(f.size());
        v.push_back(with_comment(ok("comdisco", cat(f, data(800)), 33, 9, 8000, 1, loc, 100), cstart, cend));
        Bytes g;
        // Without a "$DATA" line the file is refused as this kind.
        g.s("$SIGNAL_FILE 9\n$COMMON_INFO\nSampling Frequency = 8000\n");
        v.push_back(rc("comdisco_no_data", g, -1, 33));
    }
    // ---- Goldwave
    {
        Bytes f;
        // The rate is at 18 and a byte length of 200 at 22. The data at 28 gives 100 16-bit
        // samples.
        f.s("GOLD SAMPLE").pad_to(18).le32(22050).le32(200).pad_to(28);
        v.push_back(ok("goldwave", cat(f, data(200)), 34, 10, 22050, 1, 28, 100));
    }
    // ---- MIDI sample dump
    {
        Bytes f;
        // The header is 21 bytes, ending in 0xF7. The case expects format -1 and 220 samples from
        // 100 data bytes.
        f.u8(0xF0).u8(0x7E).u8(0).u8(1).u8(0).u8(0).u8(16).u8(0x27).u8(0x62).u8(0x02);
        f.u8(0x5C).u8(0x01).u8(0x00).zeros(7).u8(0xF7);
        v.push_back(ok("sds", cat(f, data(100)), 36, -1, 22050, 1, 21, 220));
        Bytes g = f;
        g.b[7] = g.b[8] = g.b[9] = 0;  // a period of 0: no rate, no division
        v.push_back(ok("sds_zero_period", g, 36, -1, 0, 1, 21, 220));
    }
    // ---- snack SMP
    {
        Bytes f;
        // Key=value lines end in CR LF, and the header is padded to 1024. 400 bytes of stereo are
        // expected as 200 samples in format 1.
        f.s("file=samp\r\nsftot=16000\r\nnchans=2\r\nmsb=first\r\n").pad_to(1024);
        v.push_back(ok("snack", cat(f, data(400)), 59, 1, 16000, 2, 1024, 200));
    }
    // ---- CSRE adf
    {
        Bytes f;
        // "CSRE40" and two zeros take 8 bytes. The count 100 is at 8, the sample size at 18, and
        // the rate, a little-endian float, at 22. The data starts at 512.
        f.s("CSRE40").zeros(2).le32(100).zeros(6).le16(16).le16(0).le_float(10000.0f).pad_to(512);
        v.push_back(ok("csre", cat(f, data(200)), 39, 10, 10000, 1, 512, 100));
    }
    // ---- DiamondWare
    {
        Bytes f;
        // The rate, channels and bits sit at 32..35, the length at 38, and the data offset 56 at
        // 46, which is where the samples start.
        f.s("DiamondWare Digitized\n").u8(0).u8(0x1A).pad_to(31).u8(0).le16(11025).u8(1).u8(8);
        f.pad_to(38).le32(100).pad_to(46).le32(56).pad_to(56);
        v.push_back(ok("diamondware", cat(f, data(100)), 37, 3, 11025, 1, 56, 100));
    }
    // ---- SRFS
    {
        Bytes f;
        // Only the magic and a rate at 6. The data at 32 is expected as 50 samples in format 10.
        f.s("SRFS").zeros(2).le32(16000).pad_to(32);
        v.push_back(ok("srfs", cat(f, data(100)), 35, 10, 16000, 1, 32, 50));
    }
    // ---- ESPS (big-endian: the marker's third byte is not 0)
    {
        Bytes f;
        // The 32-bit value 1000 at 8 is where the data starts, and the marker 0x6A1A is at 16.
        f.zeros(8).be32(1000).zeros(4).be32(0x6A1A);
        f.pad_to(132).be32(0).be32(0).zeros(4).be32(1).be32(0);
        f.pad_to(1000);
        v.push_back(ok("esps_be_shorts", cat(f, data(200)), 6, 1, 8000, 1, 1000, 100));
    }
    // ---- SPPACK
    {
        Bytes f;
        // A 16-bit field at 240, a float rate at 244, a 4-byte marker at 252 and the sample size
        // at 256 precede the data at 512.
        f.pad_to(240).be16(1).zeros(2).be_float(8000.0f).pad_to(252).u8(0x40).u8(0xC3).u8(0xFC).u8(0x0E);
        f.be16(16).be16(1).pad_to(512);
        v.push_back(ok("sppack", cat(f, data(200)), 16, 1, 8000, 1, 512, 100));
    }
    // ---- recognised only to fail
    {
        Bytes h;
        // Each of these matches a kind, must be refused, and must still report that kind. HCOM's
        // marks are at 65 and 128.
        h.zeros(65).s("FSSD").pad_to(128).s("HCOM").pad_to(256);
        v.push_back(rc("hcom", h, -1, 18));
        Bytes m;
        m.be32(0xAAAAAAAA).zeros(40);
        v.push_back(rc("mus10", m, -1, 17));
        Bytes ieee;
        ieee.s("%//\nsome text").zeros(30);
        v.push_back(rc("ieee_text", ieee, -1, 21));
        Bytes d;
        d.s("DVSM").zeros(40);
        v.push_back(rc("dvsm", d, -1, 28));
        Bytes midi;
        midi.s("MThd").be32(6).zeros(40);
        v.push_back(rc("midi", midi, -1, 29));
        Bytes ra;
        ra.s(".ra\xfd").zeros(40);
        v.push_back(rc("realaudio", ra, -1, 38));
        Bytes es;
        es.s("Esignal\n").zeros(40);
        v.push_back(rc("esignal", es, -1, 30));
    }
    // ---- INRS (either byte order)
    {
        Bytes f;
        // The same four bytes in either order are accepted, with the data at 512 as 50 16-bit
        // samples.
        f.u8(0xFA).u8(0x46).u8(0).u8(0).pad_to(512);
        v.push_back(ok("inrs_be", cat(f, data(100)), 5, 10, 8000, 1, 512, 50));
        Bytes g;
        g.u8(0).u8(0).u8(0x46).u8(0xFA).pad_to(512);
        v.push_back(ok("inrs_le", cat(g, data(100)), 5, 10, 8000, 1, 512, 50));
    }
    // ---- PVF
    {
        Bytes f;
        // The text head is 15 bytes, so the data starts at 15. Only "PVF1" is accepted, and its
        // line of channels, rate and bits must end in a newline.
        f.s("PVF1\n1 8000 16\n");
        v.push_back(ok("pvf1", cat(f, data(100)), 60, 1, 8000, 1, 15, 50));
        Bytes g;
        g.s("PVF2\n1 8000 16\n");
        v.push_back(rc("pvf2", cat(g, data(100)), -1, 60));
        Bytes n;
        n.s("PVF1\n1 8000 16 ").fill(40, 'x');
        v.push_back(rc("pvf1_no_newline", n, -1, 60));
    }
    // ---- SBStudioII
    {
        Bytes f;
        // The expected location 42 lies right after SNDT's id and its 32-bit length, at 34..41.
        f.s("SND ").zeros(4).s("SNIN").pad_to(8 + 15).le16(3).pad_to(34).s("SNDT").le32(100).zeros(4);
        v.push_back(ok("sbstudio", cat(f, data(100)), 40, 10, 8000, 1, 42, 50));
    }
    // ---- Sample dump
    {
        Bytes f;
        // The name ends in 0x1A, the rate sits at 16, and the data starts at 34.
        f.s("SDX:name").u8(0x1A).u8(0).u8(0).u8(0).zeros(4).le32(22050);
        f.pad_to(34);
        v.push_back(ok("sdx", cat(f, data(100)), 43, 15, 22050, 1, 34, 50));
    }
    // ---- the fixed layouts
    {
        Bytes f;
        // Byte 49 set to 1 is expected as 16-bit: 50 samples from 100 bytes at 51. With it clear
        // below, the same bytes are 100 8-bit samples.
        f.s("FSM\xfe").pad_to(49).u8(1).pad_to(51);
        v.push_back(ok("farandole", cat(f, data(100)), 42, 10, 8000, 1, 51, 50));
        Bytes f8;  // the 16-bit flag clear: 8-bit samples
        f8.s("FSM\xfe").pad_to(51);
        v.push_back(ok("farandole_8", cat(f8, data(100)), 42, 3, 8000, 1, 51, 100));
        // Only the magic and a 55-byte head, expected as format 10 with 50 samples.
        Bytes d;
        d.s("DDSF").pad_to(55);
        v.push_back(ok("delusion", cat(d, data(100)), 41, 10, 8000, 1, 55, 50));
        Bytes t;
        // Byte 23 is set to 1. The case expects rate 33000, format -1, and 100 samples from 150
        // bytes.
        t.s("LM8953").pad_to(23).u8(1).pad_to(32);
        v.push_back(ok("tx16", cat(t, data(150)), 46, -1, 33000, 1, 32, 100));
        Bytes s;
        // SY85 and SY80 share the 1024-byte layout but are expected as different kinds, 45 and 54.
        s.s("SY85").pad_to(1024);
        v.push_back(ok("sy85", cat(s, data(100)), 45, 1, 8000, 1, 1024, 50));
        Bytes s9;
        s9.s("SY80").pad_to(1024);
        v.push_back(ok("sy99", cat(s9, data(100)), 54, 1, 8000, 1, 1024, 50));
        Bytes k;
        // "PRAM" with 64 as its next field. The data starts at 64, expected at 44100 Hz.
        k.s("PRAM").be32(64).pad_to(64);
        v.push_back(ok("kurzweil", cat(k, data(100)), 55, 1, 44100, 1, 64, 50));
        Bytes u;
        u.pad_to(35).s("UWFD").pad_to(64);
        u.b[0] = 0x33;
        v.push_back(ok("ultratracker", cat(u, data(100)), 44, 10, 8000, 1, 64, 50));
        Bytes sc;
        // Byte 30 gives two channels, SCRS takes 76..79, and the data starts at 80.
        sc.s("name").pad_to(30).u8(2).pad_to(76).s("SCRS");
        v.push_back(ok("digiplayer", cat(sc, data(100)), 47, 15, 8000, 2, 80, 50));
        Bytes pb;
        // " paf" writes its fields big-endian and "fap " little-endian. The field at 8 is 0 or 1
        // with them, 12 holds the rate, 16 the sample size, and 20 the channels. A 1 at 16 is the
        // 24-bit case below, expected as format -1 with 0 samples.
        pb.s(" paf").be32(0).be32(0).be32(22050).be32(0).be32(2).pad_to(2048);
        v.push_back(ok("paf_be", cat(pb, data(400)), 57, 1, 22050, 2, 2048, 200));
        Bytes pl;
        pl.s("fap ").le32(0).le32(1).le32(22050).le32(0).le32(1).pad_to(2048);
        v.push_back(ok("paf_le", cat(pl, data(400)), 57, 10, 22050, 1, 2048, 200));
        Bytes pu;
        pu.s("fap ").le32(0).le32(1).le32(22050).le32(1).le32(1).pad_to(2048);  // 24-bit: unknown
        v.push_back(ok("paf_24", cat(pu, data(300)), 57, -1, 22050, 1, 2048, 0));
        Bytes cv;
        // Four marker bytes in a 16-byte head, then 8-bit samples.
        cv.u8(0xFF).u8(0x55).u8(0xFF).u8(0xAA).pad_to(16);
        v.push_back(ok("covox", cat(cv, data(100)), 48, 7, 8000, 1, 16, 100));
        Bytes sp;
        // Bit 0 of byte 60 set is expected as 16-bit, with the data at 61.
        sp.s("DSPL").pad_to(60).u8(1);
        v.push_back(ok("spl", cat(sp, data(100)), 49, 1, 8000, 1, 61, 50));
        Bytes sp8;  // bit 0 of byte 60 clear: 8-bit samples
        sp8.s("DSPL").pad_to(60).u8(2);
        v.push_back(ok("spl_8", cat(sp8, data(100)), 49, 3, 8000, 1, 61, 100));
        Bytes dm;
        // The 16-bit 0x1A00 magic, the rate at 14, the length at 32, and the data at 44.
        dm.be16(0x1A00).pad_to(14).le16(11025).pad_to(32).le32(100).pad_to(44);
        v.push_back(ok("deskmate", cat(dm, data(100)), 22, 7, 11025, 1, 44, 100));
        Bytes d2;
        // "dm", then 0x1A80 at 44, the length at 46, the rate at 88, and the data at 160.
        d2.s("dm").pad_to(44).be16(0x1A80).le32(100).pad_to(88).le16(11025).pad_to(160);
        v.push_back(ok("deskmate_2500", cat(d2, data(100)), 23, 7, 11025, 1, 160, 100));
        Bytes adc;
        // A period of 500 is expected as 8000 Hz and a period of 0 as rate 0. The last field, 1 or
        // 0, gives format 10 or 1.
        adc.u8(0).u8(8).u8(0).u8(1).be16(1).be16(500).be32(50).be32(1);
        v.push_back(ok("adc_le", cat(adc, data(100)), 25, 10, 8000, 1, 16, 50));
        Bytes adc0;
        adc0.u8(0).u8(8).u8(0).u8(1).be16(1).be16(0).be32(50).be32(0);
        v.push_back(ok("adc_zero_period", cat(adc0, data(100)), 25, 1, 0, 1, 16, 50));
        Bytes qt;
        // Four zero bytes and "mdat" put the data at 12, expected as 8-bit at 11025 Hz.
        qt.zeros(4).s("mdat").zeros(4);
        v.push_back(ok("quicktime", cat(qt, data(100)), 52, 7, 11025, 1, 12, 100));
        Bytes omf;
        // Twelve bytes before an AIFF form move its samples from 54 to 66.
        omf.be32(0xFFFFFFFF).zeros(8);
        omf = cat(omf, form("AIFF", cat(comm(1, 10, 16, 8000), ssnd(20))));
        v.push_back(ok("omf", omf, 51, 1, 8000, 1, 66, 10));
    }
    // ---- asf (the early layout)
    {
        Bytes f;
        // The 16-byte id, a size of 200 and four zeros make a 24-byte head. A nested object at 24
        // has its size at 40, and a second object at 200 ends at 232, where the data starts.
        const uint8_t guid[16] = {0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                  0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
        f.raw(guid, 16).le32(200).zeros(4);
        f.u8(0xD4).u8(0x29).pad_to(40).le32(176);
        f.pad_to(24 + 86 + 11).le32(1);
        f.pad_to(24 + 86 + 43).le32(16).le32(22050);
        f.pad_to(24 + 86 + 65).le16(1);
        f.pad_to(200).u8(0xD2).u8(0x29).pad_to(216).le32(432).pad_to(232);
        v.push_back(ok("asf", cat(f, data(200)), 53, 10, 22050, 1, 232, 100));
        Bytes g = f;
        g.set_le32(40, 0);  // an object of size 0: the walk must not stall
        g.set_u8(24 + 86 + 47, 0);
        // Only result 0 and kind 53 are stated for this case.
        v.push_back(rc("asf_zero_object", cat(g, data(200)), 0, 53));
    }
    // ---- AVI
    {
        // The stream header's type "auds" and its format (tag 1, 2 channels, 22050 Hz, 16 bits)
        // sit in a strl LIST inside hdrl.
        Bytes strh;
        strh.s("auds").zeros(52);
        Bytes strf;
        strf.le16(1).le16(2).le32(22050).le32(88200).le16(4).le16(16);
        Bytes strl;
        strl.s("strl");
        strl = cat(cat(strl, chunk("strh", strh, false)), chunk("strf", strf, false));
        Bytes hdrl;
        hdrl.s("hdrl");
        Bytes avih;
        avih.zeros(56);
        hdrl = cat(cat(hdrl, chunk("avih", avih, false)), chunk("LIST", strl, false));
        Bytes movi;
        movi.s("movi");
        movi = cat(movi, chunk("01wb", data(100), false));
        Bytes body = cat(chunk("LIST", hdrl, false), chunk("LIST", movi, false));
        Bytes f;
        f.s("RIFF").le32(uint32_t(4 + body.size())).s("AVI ");
        // RIFF head (12), hdrl's LIST head (8), hdrl's body, then movi's LIST head and type (12).
        // The expected location is the first chunk inside movi, with 0 samples and format -1.
        size_t movi_at = 12 + 8 + hdrl.size() + 12;
        v.push_back(ok("avi", cat(f, body), 50, -1, 22050, 2, int64_t(movi_at), 0));
    }
    // ---- SoundFont
    {
        Bytes sdta;
        sdta.s("sdta");
        sdta = cat(sdta, chunk("smpl", data(200), false));
        Bytes rec;
        // A 46-byte sample header: a 20-byte name, start 0, end 100, two loop points, rate 22050,
        // two bytes and two 16-bit fields. A 46-byte "EOS" record closes the list.
        rec.s("sample").pad_to(20).le32(0).le32(100).le32(10).le32(90).le32(22050).u8(60).u8(0);
        rec.le16(0).le16(1);
        Bytes eos;
        eos.s("EOS").pad_to(46);
        Bytes pdta;
        pdta.s("pdta");
        pdta = cat(pdta, chunk("shdr", cat(rec, eos), false));
        Bytes info;
        info.s("INFO");
        Bytes body =
            cat(cat(chunk("LIST", info, false), chunk("LIST", sdta, false)), chunk("LIST", pdta, false));
        Bytes f;
        f.s("RIFF").le32(uint32_t(4 + body.size())).s("sfbk");
        // The samples start at 12 (RIFF head) + 12 (INFO list) + 20 (sdta list head and type, smpl
        // head) = 44. Its 200 bytes hold the 100 samples the header's end names.
        v.push_back(ok("soundfont", cat(f, body), 31, 10, 22050, 1, 12 + 12 + 20, 100));
        // The sample header's end (100) past the "smpl" chunk's 50 samples.
        Bytes short_sdta;
        short_sdta.s("sdta");
        short_sdta = cat(short_sdta, chunk("smpl", data(100), false));
        Bytes short_body = cat(cat(chunk("LIST", info, false), chunk("LIST", short_sdta, false)),
                               chunk("LIST", pdta, false));
        Bytes s;
        s.s("RIFF").le32(uint32_t(4 + short_body.size())).s("sfbk");
        v.push_back(ok("soundfont_shdr_past_smpl", cat(s, short_body), 31, 10, 22050, 1, 12 + 12 + 20, 50));
        Bytes g;
        // An sfbk holding only the sdta list has no sample headers, and so no rate; it is refused.
        g.s("RIFF").le32(uint32_t(4 + 12 + sdta.size())).s("sfbk");
        v.push_back(rc("soundfont_no_rate", cat(g, chunk("LIST", sdta, false)), -1, 31));
    }
    // ---- 8SVX: the samples follow the BODY chunk's 8-byte head
    {
        Bytes vhdr;
        vhdr.be32(100).be32(0).be32(0).be16(22050).u8(1).u8(0).be32(0x10000);
        Bytes chan;
        chan.be32(6);
        Bytes anno;
        anno.s("note");
        // ANNO's "note" lands at 48..51, the expected comment. CHAN's value 6 is expected as two
        // channels, and BODY's 100 bytes as 100 samples.
        Bytes chunks = cat(cat(cat(chunk("VHDR", vhdr), chunk("ANNO", anno)), chunk("CHAN", chan)),
                           chunk("BODY", data(100)));
        // VHDR 28 at 12, ANNO 12 at 40, CHAN 12 at 52, BODY at 64.
        v.push_back(with_comment(ok("8svx_stereo", form("8SVX", chunks), 7, 3, 22050, 2, 72, 100), 48, 51));
        // A form with only a NAME chunk is refused as 8SVX.
        Bytes novhdr = form("8SVX", chunk("NAME", anno));
        v.push_back(rc("8svx_no_body", novhdr, -1, 7));
    }
    // ---- MAUD
    {
        Bytes mhdr;
        // The MHDR body is 32 bytes, a 40-byte chunk at 12..51, so MDAT's samples start at 60. 200
        // bytes of 16-bit give 100.
        mhdr.be32(100).be16(16).be16(16).be32(22050).be16(1).be16(0).be16(1).be16(0).zeros(12);
        Bytes chunks = cat(chunk("MHDR", mhdr), chunk("MDAT", data(200)));
        v.push_back(ok("maud_16", form("MAUD", chunks), 20, 1, 22050, 1, 60, 100));
        // MHDR counts 100 samples, MDAT holds 50: the samples end with MDAT.
        Bytes anno;
        anno.s("note");
        v.push_back(
            ok("maud_mhdr_past_mdat",
               form("MAUD", cat(cat(chunk("MHDR", mhdr), chunk("MDAT", data(100))), chunk("ANNO", anno))), 20,
               1, 22050, 1, 60, 50));
        Bytes m0;
        // The 16-bit field after 22050 is 0 here, and the case expects rate 0, two channels and
        // format 2.
        m0.be32(100).be16(8).be16(8).be32(22050).be16(0).be16(1).be16(2).be16(3).zeros(12);
        v.push_back(ok("maud_zero_divide_mulaw",
                       form("MAUD", cat(chunk("MHDR", m0), chunk("MDAT", data(100)))), 20, 2, 0, 2, 60, 100));
    }
    // ---- CSL
    {
        Bytes hedr;
        // The rate sits at 20 in HEDR's 36-byte body, so the data starts at 12 + 8 + 36 + 8 = 64.
        hedr.zeros(20).le32(22050).zeros(4).le16(0xFFFF).le16(0xFFFF).zeros(4);
        Bytes body = cat(chunk("HEDR", hedr, false), chunk("SDA_", data(200), false));
        Bytes f;
        f.s("FORMDS16").le32(uint32_t(body.size() + 4)).zeros(0);
        // The chunks start at 12.
        v.push_back(ok("csl", cat(f, body), 58, 10, 22050, 1, 12 + 8 + 36 + 8, 100));
    }
}

}  // namespace

std::vector<ReadCase> read_cases() {
    // main_kinds runs before other_kinds, and the order is kept; seed_files takes its seeds in
    // this order too.
    std::vector<ReadCase> v;
    main_kinds(v);
    other_kinds(v);
    return v;
}

std::vector<Seed> seed_files() {
    std::vector<Seed> seeds;
    // Every case's bytes become a seed under the case's name, failing cases included.
    for (ReadCase &c : read_cases()) seeds.push_back({c.name, c.bytes});
    // Headers from the writers, with a few samples after them.
    const int kinds[] = {SFH_NEXT, SFH_AIFC, SFH_AIFF, SFH_RIFF, SFH_NIST, SFH_IRCAM};
    // 6 kinds, 13 formats, with and without a comment: at most 156 written seeds. A combination
    // whose file, write or read fails is left out.
    const int formats[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16};
    for (int kind : kinds) {
        for (int format : formats) {
            for (int with_comment = 0; with_comment < 2; with_comment++) {
                // Each header goes to its own memory file. A failed memfd_create skips just that
                // combination.
                int fd = memfd_create("seed", MFD_CLOEXEC);
                if (fd < 0) continue;
                const char *comment = with_comment ? "a comment" : nullptr;
                int ok =
                    sfh_header_write_with_fd(fd, kind, 44100, 2, 0, 16, format, comment, comment ? 9 : 0);
                if (ok == 0) {
                    Bytes d = data(64);
                    if (write(fd, d.b.data(), d.b.size()) == ssize_t(d.b.size())) {
                        // SEEK_END gives the length of the header plus the 64 bytes, and pread
                        // reads from offset 0 wherever the writes left the file offset.
                        off_t len = lseek(fd, 0, SEEK_END);
                        std::vector<uint8_t> bytes(size_t(len > 0 ? len : 0));
                        if (pread(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()))
                            seeds.push_back({std::string("written_") + sfh_header_type_name(kind) + "_" +
                                                 std::to_string(format) + (with_comment ? "_c" : ""),
                                             bytes});
                    }
                }
                // Reached on every path once the descriptor exists, so each one is closed whether
                // the write worked or not.
                close(fd);
            }
        }
    }
    return seeds;
}

}  // namespace sfltest
