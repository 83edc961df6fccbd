// Header writers, the size patch and the 80-bit rate.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sfheaders.h"
#include "sfl_test_util.h"

namespace {

using Vec = std::vector<uint8_t>;

// Writes a header into a memory file; the bytes written, or an empty vector
// with *result set to the writer's result.
Vec write_header(int kind, int srate, int chans, long long samples, int format,
                 const std::string &comment = "", int loc = 0, int *result = nullptr) {
    // memfd_create gives an unnamed in-memory file with no path to clean up. An empty comment is
    // passed as a null pointer rather than an empty string.
    int fd = memfd_create("w", MFD_CLOEXEC);
    int r = sfh_header_write_with_fd(fd, kind, srate, chans, loc, samples, format,
                                     comment.empty() ? nullptr : comment.data(), int(comment.size()));
    if (result) *result = r;
    Vec out;
    // The file is read back only when the writer succeeds. Its whole length, found by seeking to
    // the end, is the header, since nothing else is written. A short pread clears the vector, so
    // callers get an empty result just as for a refused header.
    if (r == 0) {
        off_t len = lseek(fd, 0, SEEK_END);
        out.resize(size_t(len));
        if (pread(fd, out.data(), out.size(), 0) != ssize_t(out.size())) out.clear();
    }
    close(fd);
    return out;
}

// These readers wrap the library's own big- and little-endian converters and do no bounds check,
// so the tests assert the vector's size before reading fields.
uint32_t be32(const Vec &v, size_t off) { return sfh_char_to_ubint(v.data() + off); }
uint32_t le32(const Vec &v, size_t off) { return sfh_char_to_ulint(v.data() + off); }
int be16(const Vec &v, size_t off) { return sfh_char_to_ubshort(v.data() + off); }
int le16(const Vec &v, size_t off) { return sfh_char_to_ulshort(v.data() + off); }
// Copies exactly n raw bytes, so zero padding and unterminated text are compared as they are.
std::string str(const Vec &v, size_t off, size_t n) {
    return std::string(reinterpret_cast<const char *>(v.data() + off), n);
}

// The fixture turns quiet mode on for each test and clears it in TearDown, so the setting does not
// carry over into the plain TEST cases.
class SflWrite : public ::testing::Test {
protected:
    void SetUp() override { sfh_set_quiet(1); }
    void TearDown() override { sfh_set_quiet(0); }
};

// ---- The 80-bit IEEE extended rate ----------------------------------------------

struct Ext80 {
    // A rate and its expected 10-byte encoding; the 44100 row is the same byte run that AiffLayout
    // finds in COMM.
    double rate;
    uint8_t bytes[10];
};

TEST(SflExt80, PublishedEncodings) {
    const Ext80 table[] = {
        {8000, {0x40, 0x0B, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {22050, {0x40, 0x0D, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {96000, {0x40, 0x0F, 0xBB, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {1, {0x3F, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Each row is checked both ways. Encoding must match byte for byte, and decoding the expected
    // bytes must return the exact double. The zero rate must map to all-zero bytes.
    for (const Ext80 &e : table) {
        unsigned char out[10];
        sfh_double_to_ieee_80(e.rate, out);
        EXPECT_EQ(memcmp(out, e.bytes, 10), 0) << e.rate;
        EXPECT_EQ(sfh_ieee_80_to_double(e.bytes), e.rate) << e.rate;
    }
}

TEST(SflExt80, RoundTripsAndEdges) {
    // EXPECT_EQ compares doubles exactly, so every value here, including the fraction 12345.678
    // and the negative rate, must survive an encode and decode with no rounding.
    for (double r : {1.0, 2.0, 3.0, 8.0, 11025.0, 32000.0, 88200.0, 176400.0, 192000.0, 0.5, 2147483647.0,
                     12345.678, -44100.0}) {
        unsigned char b[10];
        sfh_double_to_ieee_80(r, b);
        EXPECT_EQ(sfh_ieee_80_to_double(b), r) << r;
    }
    unsigned char b[10];
    sfh_double_to_ieee_80(-44100, b);
    EXPECT_EQ(b[0], 0xC0);  // the sign bit
    // A NaN rate encodes to ten zero bytes. The two hand-built inputs after it check that decoding
    // still gives infinity and NaN.
    sfh_double_to_ieee_80(NAN, b);
    for (unsigned char c : b) EXPECT_EQ(c, 0);
    const unsigned char inf[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(isinf(sfh_ieee_80_to_double(inf)));
    const unsigned char nan[10] = {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(isnan(sfh_ieee_80_to_double(nan)));
}

// ---- NeXT/Sun -------------------------------------------------------------------

TEST_F(SflWrite, NextLayouts) {
    // With format 1 and 100 samples, the data-size field at offset 8 is 200. The 28 stored at
    // offset 4 matches both the file size and what sfh_header_data_location reports after the
    // write.
    Vec a = write_header(SFH_NEXT, 44100, 2, 100, 1);
    ASSERT_EQ(a.size(), 28u);
    EXPECT_EQ(str(a, 0, 4), ".snd");
    EXPECT_EQ(be32(a, 4), 28u);
    EXPECT_EQ(be32(a, 8), 200u);
    EXPECT_EQ(be32(a, 12), 3u);
    EXPECT_EQ(be32(a, 16), 44100u);
    EXPECT_EQ(be32(a, 20), 2u);
    EXPECT_EQ(be32(a, 24), 0u);
    EXPECT_EQ(sfh_header_data_location(), 28);
    // These sizes fit a rule of the comment plus at least one zero byte, rounded up to four. No
    // comment gives 24 + 4 = 28, "hello" gives 24 + 8 = 32 with bytes 29-31 zero, and 700
    // characters give 24 + 704 = 728.
    Vec b = write_header(SFH_NEXT, 8000, 1, 0, 2, "hello");
    ASSERT_EQ(b.size(), 32u);
    EXPECT_EQ(str(b, 24, 5), "hello");
    EXPECT_EQ(b[29] | b[30] | b[31], 0);
    // Asking for a data location of 1024 pads the header out to that size and stores 1024 as the
    // offset.
    Vec c = write_header(SFH_NEXT, 8000, 1, 0, 2, "", 1024);
    EXPECT_EQ(c.size(), 1024u);
    EXPECT_EQ(be32(c, 4), 1024u);
    // A long comment passes through the scratch buffer in 256-byte pieces.
    std::string long_comment(700, 'c');
    Vec d = write_header(SFH_NEXT, 8000, 1, 0, 1, long_comment);
    ASSERT_EQ(d.size(), 728u);
    EXPECT_EQ(str(d, 24, 700), long_comment);
}

TEST_F(SflWrite, NextRefusals) {
    // Every refusal returns -1. The first one also checks the error code and that the text quotes
    // the rejected format number.
    int r = 0;
    EXPECT_TRUE(write_header(SFH_NEXT, 8000, 1, 10, 10, "", 0, &r).empty());
    EXPECT_EQ(r, -1);
    EXPECT_EQ(sfh_last_error_code(), 19);
    EXPECT_NE(std::string(sfh_error_text()).find("can't write NeXT/Sun data format: 10"), std::string::npos);
    write_header(SFH_NEXT, 8000, 0, 10, 1, "", 0, &r);
    EXPECT_EQ(r, -1);  // no channels
    write_header(SFH_NEXT, -1, 1, 10, 1, "", 0, &r);
    EXPECT_EQ(r, -1);  // negative rate
    write_header(SFH_NEXT, 8000, 1, 0xFFFFFFFFLL, 2, "", 0, &r);
    EXPECT_EQ(r, -1);  // 0xFFFFFFFF bytes would read as "unknown"
    write_header(SFH_NEXT, 8000, 1, 0x80000000LL, 1, "", 0, &r);
    EXPECT_EQ(r, -1);  // 2^32 bytes
    write_header(SFH_NEXT, 8000, 1, 0xFFFFFFFELL, 2, "", 0, &r);
    EXPECT_EQ(r, 0);
    // A negative sample count is refused as well.
    write_header(SFH_NEXT, 8000, 1, -1, 1, "", 0, &r);
    EXPECT_EQ(r, -1);
    // Calling the NeXT writer directly shows that the size check runs before any byte is written,
    // so the file stays empty.
    int fd = memfd_create("w", MFD_CLOEXEC);
    EXPECT_EQ(sfh_header_write_next_header(fd, 8000, 1, 0, 0xFFFFFFFFLL, 1, nullptr, 0), -1);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);  // nothing written
    close(fd);
}

// ---- AIFF and AIFC ------------------------------------------------------------------

TEST_F(SflWrite, AiffLayout) {
    // The header is 92 bytes. The form size is 92 - 8 + 400 data bytes = 484, and COMM holds 2
    // channels, 200 / 2 = 100 frames and 16 bits, followed by the 10-byte rate. MARK, INST and
    // SSND come next, and the SSND size of 408 is the 400 data bytes plus 8.
    Vec a = write_header(SFH_AIFF, 44100, 2, 200, 1);
    ASSERT_EQ(a.size(), 92u);
    EXPECT_EQ(str(a, 0, 4), "FORM");
    EXPECT_EQ(be32(a, 4), 484u);
    EXPECT_EQ(str(a, 8, 4), "AIFF");
    EXPECT_EQ(str(a, 12, 4), "COMM");
    EXPECT_EQ(be32(a, 16), 18u);
    EXPECT_EQ(be16(a, 20), 2);
    EXPECT_EQ(be32(a, 22), 100u);
    EXPECT_EQ(be16(a, 26), 16);
    const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(a.data() + 28, rate, 10), 0);
    EXPECT_EQ(str(a, 38, 4), "MARK");
    EXPECT_EQ(str(a, 48, 4), "INST");
    // Two bytes of the INST body must have fixed values.
    EXPECT_EQ(a[56], 60);
    EXPECT_EQ(a[59], 127);
    EXPECT_EQ(str(a, 76, 4), "SSND");
    EXPECT_EQ(be32(a, 80), 408u);
    EXPECT_EQ(sfh_header_data_location(), 92);
    // A comment puts an APPL chunk at offset 38: 8 bytes of chunk header plus a 12-byte body
    // holding "CLM " and the text. With no samples, the form size becomes 84 + 20.
    Vec c = write_header(SFH_AIFF, 8000, 1, 0, 3, "abcde");
    ASSERT_EQ(c.size(), 92u + 12 + 8);
    EXPECT_EQ(str(c, 38, 4), "APPL");
    EXPECT_EQ(be32(c, 42), 12u);
    EXPECT_EQ(str(c, 46, 9), "CLM abcde");
    EXPECT_EQ(be32(c, 4), 84u + 20);
}

TEST_F(SflWrite, AifcLayout) {
    // AIFC adds a 12-byte FVER chunk and 10 more COMM bytes (size 28 rather than 18), so the
    // header is 92 + 22 = 114 and the form size is 114 - 8 + 400 = 506. The compression code and
    // its name sit at 50-59: length byte 4, then "NONE", then a zero pad.
    Vec a = write_header(SFH_AIFC, 44100, 2, 200, 1);
    ASSERT_EQ(a.size(), 114u);
    EXPECT_EQ(be32(a, 4), 506u);
    EXPECT_EQ(str(a, 8, 4), "AIFC");
    EXPECT_EQ(str(a, 12, 4), "FVER");
    EXPECT_EQ(be32(a, 20), 0xA2805140u);
    EXPECT_EQ(str(a, 24, 4), "COMM");
    EXPECT_EQ(be32(a, 28), 28u);
    EXPECT_EQ(str(a, 50, 4), "NONE");
    EXPECT_EQ(a[54], 4);
    EXPECT_EQ(str(a, 55, 4), "NONE");
    EXPECT_EQ(a[59], 0);
    EXPECT_EQ(sfh_header_data_location(), 114);
    struct {
        int format;
        const char *comp;
        int bits;
    } comps[] = {{2, "ulaw", 8},   {4, "fl32", 32},  {6, "alaw", 8},   {7, "raw ", 8},
                 {9, "fl64", 64},  {10, "sowt", 16}, {11, "sowt", 32}, {16, "sowt", 24},
                 {14, "raw ", 16}, {5, "NONE", 32},  {8, "NONE", 24},  {3, "NONE", 8}};
    // Every format must keep the header at 114 bytes and write the listed compression code at 50
    // and the sample size at 38. Several formats share sowt or NONE and differ only in bit count.
    for (auto &c : comps) {
        Vec v = write_header(SFH_AIFC, 8000, 1, 10, c.format);
        ASSERT_EQ(v.size(), 114u) << c.format;
        EXPECT_EQ(str(v, 50, 4), c.comp) << c.format;
        EXPECT_EQ(be16(v, 38), c.bits) << c.format;
    }
}

TEST_F(SflWrite, AiffRefusals) {
    // Plain AIFF cannot say little-endian, float, unsigned or companded.
    for (int f : {2, 4, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, -1}) {
        int r = 0;
        // Each refused format gets its own empty file, to prove that nothing is written before the
        // format check fails.
        int fd = memfd_create("w", MFD_CLOEXEC);
        r = sfh_header_write_with_fd(fd, SFH_AIFF, 8000, 1, 0, 10, f, nullptr, 0);
        EXPECT_EQ(r, -1) << f;
        EXPECT_EQ(lseek(fd, 0, SEEK_END), 0) << f;  // nothing written
        close(fd);
    }
    // AIFC accepts most of the formats plain AIFF refuses, but not these.
    for (int f : {12, 13, 15, 17, 18, 19, 0}) {
        int r = 0;
        write_header(SFH_AIFC, 8000, 1, 10, f, "", 0, &r);
        EXPECT_EQ(r, -1) << f;
    }
    int r = 0;
    // Zero channels and 40000 channels are both refused.
    write_header(SFH_AIFF, 8000, 0, 10, 1, "", 0, &r);
    EXPECT_EQ(r, -1);
    write_header(SFH_AIFF, 8000, 40000, 10, 1, "", 0, &r);
    EXPECT_EQ(r, -1);
    write_header(SFH_AIFF, 8000, 1, 0x80000000LL, 1, "", 0, &r);
    EXPECT_EQ(r, -1);  // 4 GiB of data overflows the form size
}

// ---- WAVE ---------------------------------------------------------------------------

TEST_F(SflWrite, WaveLayout) {
    // Traced for 8000 Hz mono at format 10: the byte rate is 8000 * 2 = 16000, block align is 2,
    // bits are 16, and the RIFF size of 36 is the 44-byte file minus 8 with no data.
    Vec a = write_header(SFH_RIFF, 8000, 1, 0, 10);
    ASSERT_EQ(a.size(), 44u);
    EXPECT_EQ(str(a, 0, 4), "RIFF");
    EXPECT_EQ(le32(a, 4), 36u);
    EXPECT_EQ(str(a, 8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(a, 16), 16u);
    EXPECT_EQ(le16(a, 20), 1);
    EXPECT_EQ(le16(a, 22), 1);
    EXPECT_EQ(le32(a, 24), 8000u);
    EXPECT_EQ(le32(a, 28), 16000u);
    EXPECT_EQ(le16(a, 32), 2);
    EXPECT_EQ(le16(a, 34), 16);
    EXPECT_EQ(str(a, 36, 4), "data");
    EXPECT_EQ(le32(a, 40), 0u);
    // A comment adds a "clm " chunk ahead of "data". Three characters pad to a 4-byte body, so the
    // file grows by 8 + 4 to 56 and the RIFF size to 48.
    Vec c = write_header(SFH_RIFF, 8000, 1, 0, 10, "abc");
    ASSERT_EQ(c.size(), 56u);
    EXPECT_EQ(le32(c, 4), 48u);
    EXPECT_EQ(str(c, 36, 4), "clm ");
    EXPECT_EQ(le32(c, 40), 4u);
    EXPECT_EQ(str(c, 44, 3), "abc");
    EXPECT_EQ(str(c, 48, 4), "data");
    struct {
        int format, tag, bits;
    } tags[] = {{2, 7, 8}, {6, 6, 8}, {7, 1, 8}, {11, 1, 32}, {12, 3, 32}, {16, 1, 24}};
    // Each accepted format maps to a tag at 20 and a bit depth at 34, while the header stays 44
    // bytes.
    for (auto &t : tags) {
        Vec v = write_header(SFH_RIFF, 8000, 2, 10, t.format);
        ASSERT_EQ(v.size(), 44u);
        EXPECT_EQ(le16(v, 20), t.tag);
        EXPECT_EQ(le16(v, 34), t.bits);
    }
    // WAVE refuses every format in this list.
    for (int f : {1, 3, 4, 5, 8, 9, 13, 14, 15, 17, 18, 19}) {
        int r = 0;
        write_header(SFH_RIFF, 8000, 1, 10, f, "", 0, &r);
        EXPECT_EQ(r, -1) << f;
    }
    int r = 0;
    write_header(SFH_RIFF, 8000, 1, 0x80000000LL, 10, "", 0, &r);
    EXPECT_EQ(r, -1);  // 4 GiB
    // At format 10, 0x7FFFFFED samples of two bytes are 0xFFFFFFDA bytes, and adding 36 gives
    // 0xFFFFFFFE, which still fits in 32 bits.
    write_header(SFH_RIFF, 8000, 1, 0x7FFFFFEDLL, 10, "", 0, &r);
    EXPECT_EQ(r, 0);  // 36 + B just fits
}

// ---- NIST ---------------------------------------------------------------------------

TEST_F(SflWrite, NistLines) {
    // The NIST header is a fixed 1024-byte text block. With 400 samples over 2 channels,
    // sample_count says 200, and format 8 is written as 3 bytes and 24 significant bits.
    Vec a = write_header(SFH_NIST, 16000, 2, 400, 8);
    ASSERT_EQ(a.size(), 1024u);
    // The string stops at the first zero byte, so the searches see only the header text and not
    // the padding after it.
    std::string text(reinterpret_cast<const char *>(a.data()));
    EXPECT_EQ(text.rfind("NIST_1A\n   1024\n", 0), 0u);
    EXPECT_NE(text.find("\nsample_n_bytes -i 3\n"), std::string::npos);
    EXPECT_NE(text.find("\nsample_byte_format -s3 10\n"), std::string::npos);
    EXPECT_NE(text.find("\nsample_sig_bits -i 24\n"), std::string::npos);
    EXPECT_NE(text.find("\nsample_count -i 200\n"), std::string::npos);  // frames
    EXPECT_NE(text.find("\nchannel_count -i 2\n"), std::string::npos);
    EXPECT_NE(text.find("\nend_head\n"), std::string::npos);
    Vec b = write_header(SFH_NIST, 16000, 1, 10, 16);
    std::string tb(reinterpret_cast<const char *>(b.data()));
    // Format 16 writes the byte-order field as 01 where format 8 wrote 10.
    EXPECT_NE(tb.find("\nsample_byte_format -s3 01\n"), std::string::npos);
    Vec u = write_header(SFH_NIST, 8000, 1, 10, 2);
    std::string tu(reinterpret_cast<const char *>(u.data()));
    EXPECT_NE(tu.find("\nsample_coding -s4 ulaw\n"), std::string::npos);
    EXPECT_NE(tu.find("\nsample_byte_format -s1 1\n"), std::string::npos);
    // NIST refuses each of these formats.
    for (int f : {4, 7, 9, 12, 13, 14, 15, 17, 18, 19}) {
        int r = 0;
        write_header(SFH_NIST, 8000, 1, 10, f, "", 0, &r);
        EXPECT_EQ(r, -1) << f;
    }
}

// ---- IRCAM ---------------------------------------------------------------------------

TEST_F(SflWrite, IrcamLayout) {
    // The word at 0 is read little-endian, the rate as a big-endian float, then the channel count
    // and a format code. The 16-bit fields at 16 and 18 hold 2 and 4, and 4 equals this comment's
    // length.
    Vec a = write_header(SFH_IRCAM, 22050, 2, 10, 1, "abcd");
    ASSERT_EQ(a.size(), 1024u);
    EXPECT_EQ(le32(a, 0), 0x2A364u);
    EXPECT_EQ(sfh_char_to_bfloat(a.data() + 4), 22050.0f);
    EXPECT_EQ(be32(a, 8), 2u);
    EXPECT_EQ(be32(a, 12), 2u);
    EXPECT_EQ(be16(a, 16), 2);
    EXPECT_EQ(be16(a, 18), 4);
    EXPECT_EQ(str(a, 20, 4), "abcd");
    // Every byte after the comment, up to 1024, must be zero.
    for (size_t i = 24; i < 1024; i++) ASSERT_EQ(a[i], 0) << i;
    // Format 6 writes a different code at 12 and, with no comment, leaves bytes 16-19 zero.
    Vec b = write_header(SFH_IRCAM, 8000, 1, 10, 6);
    EXPECT_EQ(be32(b, 12), 0x10001u);
    EXPECT_EQ(be32(b, 16), 0u);
    for (int f : {3, 7, 8, 9, 10, 11, 12, 16, 19, 20, 0, -1}) {
        int r = 0;
        write_header(SFH_IRCAM, 8000, 1, 10, f, "", 0, &r);
        EXPECT_EQ(r, -1) << f;
    }
    int r = 0;
    // The comment space ends at the fixed 1024-byte size. Starting at offset 20, 1004 characters
    // fit exactly and one more is refused.
    write_header(SFH_IRCAM, 8000, 1, 10, 1, std::string(1005, 'x'), 0, &r);
    EXPECT_EQ(r, -1);
    write_header(SFH_IRCAM, 8000, 1, 10, 1, std::string(1004, 'x'), 0, &r);
    EXPECT_EQ(r, 0);
}

// ---- raw and the other kinds -----------------------------------------------------------

TEST_F(SflWrite, RawSetsState) {
    int r = 0;
    // A raw kind writes no bytes and still succeeds. It records every argument, so the getters
    // return them, with data at offset 0.
    Vec v = write_header(SFH_RAW, 32000, 3, 999, 12, "", 0, &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(sfh_header_type(), SFH_RAW);
    EXPECT_EQ(sfh_header_srate(), 32000);
    EXPECT_EQ(sfh_header_chans(), 3);
    EXPECT_EQ(sfh_header_format(), 12);
    EXPECT_EQ(sfh_header_samples(), 999);
    EXPECT_EQ(sfh_header_data_location(), 0);
}

TEST_F(SflWrite, UnwritableKinds) {
    int fd = memfd_create("w", MFD_CLOEXEC);
    // The name argument goes into the error text as given, so "x%s" must appear literally at the
    // start of the message.
    EXPECT_EQ(sfh_header_write_with_fd_and_name(fd, SFH_BICSF, 8000, 1, 0, 0, 1, nullptr, 0, "x%s"), -1);
    EXPECT_EQ(sfh_last_error_code(), 22);
    EXPECT_EQ(std::string(sfh_error_text()).rfind("x%s: can't write BICSF headers", 0), 0u);
    // An unknown kind number is refused with its own message, and neither refusal writes to the
    // file.
    EXPECT_EQ(sfh_header_write_with_fd(fd, 99, 8000, 1, 0, 0, 1, nullptr, 0), -1);
    EXPECT_NE(std::string(sfh_error_text()).find("can't write unknown headers"), std::string::npos);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
    close(fd);
}

TEST_F(SflWrite, FailedWritesAreReported) {
    // /dev/null opened read-only makes every header write fail, so each kind must return -1 with
    // SFH_ERR_WRITE. RIFF gets format 10 because it refuses format 1.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    for (int kind : {SFH_NEXT, SFH_AIFF, SFH_AIFC, SFH_RIFF, SFH_NIST, SFH_IRCAM}) {
        int format = kind == SFH_RIFF ? 10 : 1;
        EXPECT_EQ(sfh_header_write_with_fd(fd, kind, 8000, 1, 0, 10, format, "c", 1), -1) << kind;
        EXPECT_EQ(sfh_last_error_code(), SFH_ERR_WRITE) << kind;
    }
    close(fd);
    // /dev/full opens but fails writes for lack of space. The check is skipped where the device is
    // missing.
    int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_EQ(sfh_header_write_with_fd(full, SFH_AIFF, 8000, 1, 0, 10, 1, nullptr, 0), -1);
        EXPECT_NE(std::string(sfh_error_text()).find("header write failed"), std::string::npos);
        close(full);
    }
}

TEST_F(SflWrite, RefusedFormatNamesTheLastEncoding) {
    // A WAVE file with an MPEG layer 3 tag, then a refused code outside 1-19.
    sfltest::Bytes w;
    // The hand-built WAVE carries tag 0x55, which is 85, and reading it must succeed. The refused
    // write of format 85 that follows must then name that encoding in its error text.
    w.s("RIFF")
        .le32(36)
        .s("WAVE")
        .s("fmt ")
        .le32(16)
        .le16(0x55)
        .le16(1)
        .le32(8000)
        .le32(1000)
        .le16(1)
        .le16(0)
        .s("data")
        .le32(0);
    ASSERT_EQ(sfltest::read_bytes(w.b), 0);
    int r = 0;
    write_header(SFH_RIFF, 8000, 1, 0, 85, "", 0, &r);
    EXPECT_EQ(r, -1);
    EXPECT_NE(std::string(sfh_error_text()).find("85 (Mpeg layer 3)"), std::string::npos) << sfh_error_text();
}

// ---- Every writable kind reads back ------------------------------------------------------

TEST_F(SflWrite, ReadBack) {
    // Every accepted kind and format is written, with and without a comment. Each header then gets
    // data filled with 0x5A, is read back and is checked field by field.
    struct {
        int kind;
        std::vector<int> formats;
    } kinds[] = {{SFH_NEXT, {1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 17, 18}},
                 {SFH_AIFF, {1, 3, 5, 8}},
                 {SFH_AIFC, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 16}},
                 {SFH_RIFF, {2, 6, 7, 10, 11, 12, 16}},
                 {SFH_NIST, {1, 2, 3, 5, 6, 8, 10, 11, 16}},
                 {SFH_IRCAM, {1, 2, 4, 5, 6}}};
    for (auto &k : kinds) {
        for (int format : k.formats) {
            for (const char *comment : {"", "with a comment"}) {
                const int chans = 2, frames = 50;
                Vec h = write_header(k.kind, 22050, chans, frames * chans, format, comment);
                ASSERT_FALSE(h.empty()) << k.kind << " " << format;
                // Because the helper returns only the header, the data location reported after
                // writing must equal its length.
                int loc = sfh_header_data_location();
                EXPECT_EQ(size_t(loc), h.size());
                int bps = sfh_data_format_to_bytes_per_sample(format);
                // Appending the data gives the reader a file whose length agrees with the header's
                // 100 samples.
                h.resize(h.size() + size_t(frames * chans * bps), 0x5A);
                ASSERT_EQ(sfltest::read_bytes(h), 0) << k.kind << " " << format;
                EXPECT_EQ(sfh_header_type(), k.kind);
                EXPECT_EQ(sfh_header_format(), format) << k.kind << " " << format;
                EXPECT_EQ(sfh_header_srate(), 22050);
                EXPECT_EQ(sfh_header_chans(), chans);
                EXPECT_EQ(sfh_header_data_location(), loc);
                EXPECT_EQ(sfh_header_samples(), frames * chans) << k.kind << " " << format;
                // NIST is skipped here. For the other kinds, the reader's comment offset must
                // point at the exact text in the written header.
                if (*comment && k.kind != SFH_NIST) {
                    int start = sfh_header_comment_start();
                    ASSERT_GT(start, 0);
                    EXPECT_EQ(str(h, size_t(start), strlen(comment)), comment) << k.kind;
                }
            }
        }
    }
}

// ---- The size patch -----------------------------------------------------------------------

int patched_file(int kind, int format, int chans, long long samples_before, size_t data_bytes,
                 long long patch_bytes) {
    // Writes a header with samples_before as the size estimate, appends data_bytes bytes of 0x11,
    // then patches the size fields to patch_bytes. Returns the open descriptor, or -1 if any step
    // fails.
    int fd = memfd_create("p", MFD_CLOEXEC);
    if (sfh_header_write_with_fd(fd, kind, 44100, chans, 0, samples_before, format, nullptr, 0) != 0)
        return -1;
    std::vector<uint8_t> d(data_bytes, 0x11);
    if (write(fd, d.data(), d.size()) != ssize_t(d.size())) return -1;
    if (sfh_header_update_with_fd(fd, kind, patch_bytes) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads the whole file from offset 0, whatever the current position is. A negative length from
// lseek gives an empty vector.
Vec contents(int fd) {
    off_t len = lseek(fd, 0, SEEK_END);
    Vec out(size_t(len > 0 ? len : 0));
    if (pread(fd, out.data(), out.size(), 0) != ssize_t(out.size())) out.clear();
    return out;
}

TEST_F(SflWrite, PatchNext) {
    // For format 1 stereo with 400 data bytes, the patch sets the data-size field at 8 to 400.
    int fd = patched_file(SFH_NEXT, 1, 2, 0, 400, 400);
    ASSERT_GE(fd, 0);
    Vec v = contents(fd);
    Vec expect = v;
    EXPECT_EQ(be32(v, 8), 400u);
    close(fd);
    // The second file compares its bytes before and after a patch with no data appended. This
    // shows the patch changes only the size field.
    int fd2 = memfd_create("p", MFD_CLOEXEC);
    ASSERT_EQ(sfh_header_write_with_fd(fd2, SFH_NEXT, 44100, 2, 0, 0, 1, nullptr, 0), 0);
    Vec before = contents(fd2);
    ASSERT_EQ(sfh_header_update_with_fd(fd2, SFH_NEXT, 400), 0);
    Vec after = contents(fd2);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); i++)
        if (i < 8 || i > 11) {
            EXPECT_EQ(before[i], after[i]) << i;
        }  // only bytes 8-11 change
    // The patch refuses 0xFFFFFFFF bytes, just as the writer does.
    EXPECT_EQ(sfh_header_update_with_fd(fd2, SFH_NEXT, 0xFFFFFFFFLL), -1);
    close(fd2);
}

TEST_F(SflWrite, PatchAiffAndAifc) {
    // After patching to 400 bytes, the form size is 92 - 8 + 400 = 484, COMM says 400 / 2 bytes /
    // 2 channels = 100 frames, and SSND is 408. Reading the file back gives 200 samples.
    int fd = patched_file(SFH_AIFF, 1, 2, 0, 400, 400);
    ASSERT_GE(fd, 0);
    Vec v = contents(fd);
    EXPECT_EQ(be32(v, 4), 484u);
    EXPECT_EQ(be32(v, 22), 100u);
    EXPECT_EQ(be32(v, 80), 408u);
    ASSERT_EQ(sfh_header_read_with_fd(fd), 0);
    EXPECT_EQ(sfh_header_samples(), 200);
    close(fd);
    // AIFC mono at format 10 with 200 bytes: the form size is 114 - 8 + 200 = 306, which reads
    // back as 100 samples.
    int fc = patched_file(SFH_AIFC, 10, 1, 0, 200, 200);
    ASSERT_GE(fc, 0);
    Vec c = contents(fc);
    EXPECT_EQ(be32(c, 4), 306u);
    ASSERT_EQ(sfh_header_read_with_fd(fc), 0);
    EXPECT_EQ(sfh_header_samples(), 100);
    EXPECT_EQ(sfh_header_format(), 10);
    // Patching twice, and to a smaller size.
    ASSERT_EQ(sfh_header_update_with_fd(fc, SFH_AIFC, 100), 0);
    ASSERT_EQ(sfh_header_read_with_fd(fc), 0);
    EXPECT_EQ(sfh_header_samples(), 50);
    // 2^32 bytes cannot fit the 32-bit size fields, so the patch refuses it.
    EXPECT_EQ(sfh_header_update_with_fd(fc, SFH_AIFC, 0x100000000LL), -1);
    close(fc);
}

TEST_F(SflWrite, PatchWave) {
    // The RIFF size is 36 + 400 = 436 and the data chunk size is 400, which reads back as 200
    // two-byte samples.
    int fd = patched_file(SFH_RIFF, 10, 2, 0, 400, 400);
    ASSERT_GE(fd, 0);
    Vec v = contents(fd);
    EXPECT_EQ(le32(v, 4), 436u);
    EXPECT_EQ(le32(v, 40), 400u);
    ASSERT_EQ(sfh_header_read_with_fd(fd), 0);
    EXPECT_EQ(sfh_header_samples(), 200);
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_RIFF, 0x100000000LL), -1);
    close(fd);
    // A header written with a size estimate, patched down.
    int fe = patched_file(SFH_RIFF, 10, 1, 1000, 100, 100);
    ASSERT_GE(fe, 0);
    Vec e = contents(fe);
    EXPECT_EQ(le32(e, 4), 136u);
    EXPECT_EQ(le32(e, 40), 100u);
    close(fe);
}

TEST_F(SflWrite, PatchNist) {
    // NIST patching rewrites the text header. Reading it back must still give 200 samples, 2
    // channels, the format and the 1024-byte location.
    int fd = patched_file(SFH_NIST, 10, 2, 0, 400, 400);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(sfh_header_read_with_fd(fd), 0);
    EXPECT_EQ(sfh_header_samples(), 200);
    EXPECT_EQ(sfh_header_chans(), 2);
    EXPECT_EQ(sfh_header_format(), 10);
    EXPECT_EQ(sfh_header_data_location(), 1024);
    close(fd);
}

TEST_F(SflWrite, PatchNothingAndRefusals) {
    int fd = memfd_create("p", MFD_CLOEXEC);
    // Raw and IRCAM need no patch: both return 0 and leave the empty file untouched.
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_RAW, 100), 0);
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_IRCAM, 100), 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
    // VOC has no update path, so it reports code 22 with its name in the text.
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_VOC, 100), -1);
    EXPECT_EQ(sfh_last_error_code(), 22);
    EXPECT_NE(std::string(sfh_error_text()).find("can't update VOC headers"), std::string::npos);
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_AIFF, 100), -1);  // no header there
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_RIFF, 100), -1);
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_NIST, 100), -1);
    // A negative byte count is refused.
    EXPECT_EQ(sfh_header_update_with_fd(fd, SFH_NEXT, -1), -1);
    close(fd);
    // An AIFF header whose COMM says 0 channels: nothing written, 0.
    sfltest::Bytes a;
    // This hand-built AIFF has a COMM with zero channels. The update must return 0 and leave every
    // byte as it was.
    a.s("FORM").be32(46).s("AIFF").s("COMM").be32(18).be16(0).be32(0).be16(16).ext80(8000);
    a.s("SSND").be32(8).be32(0).be32(0);
    int fa = sfltest::fd_with_bytes(a.b);
    Vec before = contents(fa);
    EXPECT_EQ(sfh_header_update_with_fd(fa, SFH_AIFF, 400), 0);
    EXPECT_EQ(contents(fa), before);
    close(fa);
    // Failed patch writes are reported.
    int fr = patched_file(SFH_NEXT, 1, 1, 0, 10, 10);
    ASSERT_GE(fr, 0);
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fr);
    int ro = open(path, O_RDONLY);
    if (ro >= 0) {
        EXPECT_EQ(sfh_header_update_with_fd(ro, SFH_NEXT, 20), -1);
        EXPECT_EQ(sfh_last_error_code(), SFH_ERR_WRITE);
        close(ro);
    }
    close(fr);
}

}  // namespace

namespace {

// The bytes of a memory file.
Vec fileBytes(int fd) {
    // Reads from offset 0 whatever the descriptor's position, so both files can be compared right
    // after their writes.
    Vec out(size_t(lseek(fd, 0, SEEK_END)));
    if (pread(fd, out.data(), out.size(), 0) != ssize_t(out.size())) out.clear();
    return out;
}

}  // namespace

// The size fields found once and patched per block give the same bytes as
// the full update, block after block, and sox reads the frames.
TEST_F(SflWrite, SizePatchMatchesTheUpdate) {
    struct Case {
        int kind, format;
        const char *name;
    };
    // There is one case per patchable kind. Each header also carries a 300-byte comment, which
    // moves the data start well past the bare header.
    const Case cases[] = {{SFH_NEXT, SFH_16_LINEAR, "p.au"},
                          {SFH_AIFF, SFH_16_LINEAR, "p.aiff"},
                          {SFH_AIFC, SFH_32_FLOAT, "p.aifc"},
                          {SFH_RIFF, SFH_L16_LINEAR, "p.wav"}};
    sfltest::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string comment(300, 'c');
        const std::string path = dir.file(c.name);
        // The patched file has a real path so that soxi can read it afterwards; the updated copy
        // stays in memory.
        int patched = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int updated = memfd_create("u", MFD_CLOEXEC);
        for (int fd : {patched, updated})
            ASSERT_EQ(0, sfh_header_write_with_fd(fd, c.kind, 44100, 2, 0, 0, c.format, comment.data(), 300));
        // Prepare finds the size fields once from the written header. sfh_header_size_patch then
        // rewrites them for each new running total.
        sfh_size_patch p;
        ASSERT_EQ(0, sfh_header_size_patch_prepare(patched, c.kind, &p));
        // The data is stereo, so each block of 100 frames is 100 * 2 * bytes-per-sample bytes. The
        // variable bytes is the running total passed to both paths.
        const int frameBytes = 2 * sfh_data_format_to_bytes_per_sample(c.format);
        long long bytes = 0;
        for (int block = 1; block <= 3; ++block) {
            const Vec data(size_t(100 * frameBytes), uint8_t(block));
            for (int fd : {patched, updated})
                ASSERT_EQ(ssize_t(data.size()), write(fd, data.data(), data.size()));
            bytes += static_cast<long long>(data.size());
            ASSERT_EQ(0, sfh_header_size_patch(patched, &p, bytes));
            ASSERT_EQ(0, sfh_header_update_with_fd(updated, c.kind, bytes));
            // The offset is moved back to the end so the next block is appended rather than
            // written over the header. The patched descriptor gets no such seek.
            lseek(updated, 0, SEEK_END);
            EXPECT_EQ(fileBytes(patched), fileBytes(updated)) << block;
        }
        close(updated);
        close(patched);
        // soxi -s prints the number of samples per channel, and three blocks of 100 frames give
        // 300. The check is skipped where soxi is missing.
        if (sfltest::have_tool("soxi")) {
            std::string frames;
            sfltest::run({"soxi", "-s", path}, &frames);
            EXPECT_EQ(frames, "300\n");
        }
    }
    // For the raw kind, prepare still succeeds and marks the patch with kind -1. Patching it
    // afterwards does nothing and returns 0.
    sfh_size_patch raw;
    EXPECT_EQ(0, sfh_header_size_patch_prepare(0, SFH_RAW, &raw));
    EXPECT_EQ(raw.kind, -1);
    EXPECT_EQ(0, sfh_header_size_patch(0, &raw, 1000));
}
