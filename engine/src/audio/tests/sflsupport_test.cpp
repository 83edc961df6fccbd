// The support layer against files sox writes and reads: creation and the
// size patch, the peak-statistics comment and its staleness, in-place header
// rewrites that sox still reads sample for sample, the peak scan against
// hand-worked sine statistics, and the legacy header record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "sfheaders.h"
#include "sflsupport.h"

namespace {

using audiotest::soxi;
using sfltest::TempDir;

std::string commentArea(int fd) {
    SflLock lock;
    EXPECT_EQ(0, sfh_header_read_with_fd(fd));
    const int start = sfh_header_comment_start(), end = sfh_header_comment_end();
    if (end <= start) return "";
    std::string s(size_t(end - start + 1), '\0');
    EXPECT_EQ(ssize_t(s.size()), pread(fd, &s[0], s.size(), start));
    return std::string(s.c_str());
}

// Appends `frames` frames of 16-bit samples in the file's byte order.
void appendFrames(int fd, int format, const std::vector<int> &samples) {
    std::vector<uint8_t> b;
    for (int s : samples) {
        if (format == SFH_L16_LINEAR) {
            b.push_back(uint8_t(s));
            b.push_back(uint8_t(s >> 8));
        } else {
            b.push_back(uint8_t(s >> 8));
            b.push_back(uint8_t(s));
        }
    }
    ASSERT_EQ(ssize_t(b.size()), write(fd, b.data(), b.size()));
}

void setMtime(int fd, time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(0, futimens(fd, times));
}

}  // namespace

// A new file: 768 bytes of comment space holding the no-comment marker, and
// after the size patch the data size of the frames written; sox reads the
// header (the 894-byte AIFC float header among them) and the samples.
TEST(SflSupport, CreatedFilesCarryTheirSizeAfterClose) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    struct Case {
        const char *name;
        int kind, format;
        int location;  // header size, worked out from the layouts
        const char *soxType;
    } cases[] = {
        {"a.wav", SFH_RIFF, SFH_L16_LINEAR, 44 + 8 + 768, "wav"},
        {"a.aiff", SFH_AIFF, SFH_16_LINEAR, 92 + 12 + 768, "aiff"},
        {"a.aifc", SFH_AIFC, SFH_32_FLOAT, 894, "aifc"},
        {"a.au", SFH_NEXT, SFH_16_LINEAR, 28 + 764, "au"},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file(c.name);
        const int fd = sfl_create(path.c_str(), c.kind, c.format, 44100, 2);
        ASSERT_GE(fd, 0) << c.name;
        EXPECT_EQ(c.location, lseek(fd, 0, SEEK_END)) << c.name;
        if (c.format == SFH_32_FLOAT) {
            std::vector<uint8_t> b;
            for (int i = 0; i < 200; ++i) {
                const float v = (i % 2 ? -0.25f : 0.5f);
                uint32_t u;
                std::memcpy(&u, &v, 4);
                for (int k = 3; k >= 0; --k) b.push_back(uint8_t(u >> (8 * k)));
            }
            ASSERT_EQ(800, write(fd, b.data(), b.size()));
        } else {
            std::vector<int> s(200);
            for (int i = 0; i < 200; ++i) s[i] = i % 2 ? -7 : 1234;
            appendFrames(fd, c.format, s);
        }
        SFCOMMENT sfc;
        EXPECT_EQ(0, sfl_get_header_comment(fd, &sfc)) << c.name;
        EXPECT_EQ(-1, sfc.offset) << c.name;
        EXPECT_STREQ("", sfc.comment) << c.name;
        EXPECT_EQ(0, sfl_close(fd, 1, c.kind, c.format, 200)) << c.name;

        EXPECT_EQ(c.soxType, soxi("-t", path)) << c.name;
        EXPECT_EQ("2", soxi("-c", path)) << c.name;
        EXPECT_EQ("44100", soxi("-r", path)) << c.name;
        EXPECT_EQ("100", soxi("-s", path)) << c.name;
        const std::vector<double> dat = audiotest::soxDat(path);
        ASSERT_EQ(200u, dat.size()) << c.name;
        const double left = c.format == SFH_32_FLOAT ? 0.5 : 1234 / 32768.0;
        const double right = c.format == SFH_32_FLOAT ? -0.25 : -7 / 32768.0;
        EXPECT_NEAR(left, dat[0], 1e-6) << c.name;
        EXPECT_NEAR(right, dat[199], 1e-6) << c.name;
    }
}

// Peaks and text stored in a file's comment read back as stored; the text
// sits in the header as text, newline, statistics; sox still reads the
// samples and the length after every rewrite.
TEST(SflSupport, StoredStatisticsReadBack) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    for (int kind : {SFH_RIFF, SFH_AIFF, SFH_NEXT, SFH_AIFC, SFH_IRCAM}) {
        const int format = kind == SFH_RIFF ? SFH_L16_LINEAR : SFH_16_LINEAR;
        const char *ext = kind == SFH_RIFF   ? ".wav"
                          : kind == SFH_AIFF ? ".aiff"
                          : kind == SFH_AIFC ? ".aifc"
                          : kind == SFH_NEXT ? ".au"
                                             : ".sf";
        const std::string path = dir.file(std::string("s") + ext);
        int fd = sfl_create(path.c_str(), kind, format, 44100, 2);
        ASSERT_GE(fd, 0);
        std::vector<int> s(2000);
        for (int i = 0; i < 2000; ++i) s[i] = (i * 37) % 2000 - 1000;
        appendFrames(fd, format, s);
        ASSERT_EQ(0, sfl_close(fd, 1, kind, format, 2000));
        const std::vector<double> before = audiotest::soxDat(path);
        ASSERT_EQ(2000u, before.size());

        fd = open(path.c_str(), O_RDWR);
        const float peak[2] = {0.5f, 0.25f};
        const int64_t loc[2] = {100, 200};
        const time_t t0 = time(nullptr);
        ASSERT_EQ(0, sfl_put_header_comment(fd, peak, loc, "abcdef")) << kind;
        const std::string text = commentArea(fd);
        SFCOMMENT sfc;
        ASSERT_EQ(0, sfl_get_header_comment(fd, &sfc));
        EXPECT_STREQ("abcdef", sfc.comment);
        EXPECT_EQ(7, sfc.offset);
        EXPECT_EQ(0.5f, sfc.peak[0]);
        EXPECT_EQ(0.25f, sfc.peak[1]);
        EXPECT_EQ(100, sfc.peakloc[0]);
        EXPECT_EQ(200, sfc.peakloc[1]);
        EXPECT_GE(sfc.timetag, t0);
        EXPECT_LE(sfc.timetag, time(nullptr));
        EXPECT_EQ("abcdef\n[maxamp: 0.5 at 100, 0.25 at 200; time=" + std::to_string(sfc.timetag) + "]", text)
            << kind;

        // Only new text: the statistics stay.
        ASSERT_EQ(0, sfl_put_header_comment(fd, nullptr, nullptr, "xy"));
        ASSERT_EQ(0, sfl_get_header_comment(fd, &sfc));
        EXPECT_STREQ("xy", sfc.comment);
        EXPECT_EQ(3, sfc.offset);
        EXPECT_EQ(200, sfc.peakloc[1]);
        close(fd);
        EXPECT_EQ(before, audiotest::soxDat(path)) << kind;
    }
}

// The parser of the statistics text, on texts written straight into the
// comment space.
TEST(SflSupport, StatisticsTextParses) {
    TempDir dir;
    const std::string path = dir.file("p.wav");
    const int fd = sfl_create(path.c_str(), SFH_RIFF, SFH_L16_LINEAR, 44100, 2);
    ASSERT_GE(fd, 0);
    struct Case {
        const char *text;
        int offset;  // -1: no statistics
        const char *comment;
        float peak0;
        int loc1;
        int time;
    } cases[] = {
        {"[maxamp: 0.5 at 100, 0.25 at 200; time=77]", 0, "", 0.5f, 200, 77},
        {"note\n[maxamp: 3 at 9; time=5]", 5, "note", 3.0f, 0, 5},  // one of two channels
        {"[maxamp: 1 at 1, 2 at 2, 3 at 3; time=4]", -1, "[maxamp: 1 at 1, 2 at 2, 3 at 3; time=4]", 0, 0, 0},
        {"[maxamp: 1 by 1; time=4]", -1, "[maxamp: 1 by 1; time=4]", 0, 0, 0},
        {"[other] text", -1, "[other] text", 0, 0, 0},
        {"plain text", -1, "plain text", 0, 0, 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0, sfl_write_header(fd, 1, SFH_RIFF, SFH_L16_LINEAR, 44100, 2, c.text, nullptr)) << c.text;
        SFCOMMENT sfc;
        ASSERT_EQ(0, sfl_get_header_comment(fd, &sfc)) << c.text;
        EXPECT_EQ(c.offset, sfc.offset) << c.text;
        EXPECT_STREQ(c.comment, sfc.comment) << c.text;
        if (c.offset < 0) continue;
        EXPECT_EQ(c.peak0, sfc.peak[0]) << c.text;
        EXPECT_EQ(c.loc1, sfc.peakloc[1]) << c.text;
        EXPECT_EQ(c.time, sfc.timetag) << c.text;
    }
    close(fd);
}

// Current while the file is at most 2 seconds younger than the statistics.
TEST(SflSupport, StatisticsGoStaleAfterTwoSeconds) {
    TempDir dir;
    const int fd = sfl_create(dir.file("t.wav").c_str(), SFH_RIFF, SFH_L16_LINEAR, 44100, 1);
    ASSERT_GE(fd, 0);
    SFCOMMENT sfc{};
    sfc.timetag = 1000000;
    for (int dt : {-5, 0, 2}) {
        setMtime(fd, 1000000 + dt);
        EXPECT_TRUE(sfcomment_peakstats_current(&sfc, fd)) << dt;
    }
    setMtime(fd, 1000000 + 3);
    EXPECT_FALSE(sfcomment_peakstats_current(&sfc, fd));
    close(fd);
}

// Kinds that cannot hold statistics, and headers that cannot be rewritten
// where they are: nothing in the file changes.
TEST(SflSupport, RewritesThatCannotBeDoneWriteNothing) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const float peak[2] = {1, 2};
    const int64_t loc[2] = {3, 4};
    // sox's float WAVE has a fact chunk and no comment room: a header of ours
    // would end before the samples.
    const std::string fl = dir.file("f.wav");
    ASSERT_EQ(0, sfltest::run(
                     {"sox", "-n", "-e", "floating-point", "-b", "32", fl, "synth", "0.1", "sine", "300"}));
    // A raw file and a NIST file.
    const std::string raw = dir.file("r.raw");
    ASSERT_TRUE(sfltest::write_file(raw, std::vector<uint8_t>(400, 7)));
    const std::string nist = dir.file("n.sph");
    ASSERT_EQ(0, sfltest::run({"sox", "-n", "-b", "16", nist, "synth", "0.01", "sine", "300"}));
    // A NeXT/Sun header whose data location lies past the end of its
    // 228-byte file: padded out to it, the header would grow the file to
    // 50 MB.
    sfltest::Bytes next;
    next.s(".snd").be32(50000000).be32(0xFFFFFFFF).be32(3).be32(8000).be32(1).fill(204, 0x41);
    const std::string far = dir.file("far.au");
    ASSERT_TRUE(sfltest::write_file(far, next.b));
    for (const std::string &path : {fl, raw, nist, far}) {
        const std::vector<uint8_t> before = sfltest::read_file(path);
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const int want = path == raw ? 0 : -1;
        EXPECT_EQ(want, sfl_put_header_comment(fd, peak, loc, "c")) << path;
        if (path == fl) {
            EXPECT_EQ(-1, sfl_write_header(fd, 1, SFH_RIFF, SFH_L32_FLOAT, 8000, 1, "", nullptr));
        }
        if (path == far) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(-1, sfl_write_header(fd, 1, SFH_NEXT, SFH_16_LINEAR, 8000, 1, "c", nullptr));
            EXPECT_EQ(
                testing::internal::GetCapturedStderr(),
                "sfl_write_header: The header puts the sound data at byte 50000000, past the end of the "
                "file (228 bytes); not rewritten.\n");
        }
        close(fd);
        EXPECT_EQ(before, sfltest::read_file(path)) << path;
    }
}

// A header rewritten in place keeps its data size: sox's own 16-bit WAVE,
// whose header has exactly the layout of ours without a comment.
TEST(SflSupport, InPlaceRewriteKeepsTheDataSize) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string path = audiotest::patternFile(dir, "w.wav");
    const std::vector<double> before = audiotest::soxDat(path);
    const int fd = open(path.c_str(), O_RDWR);
    int location = 0;
    ASSERT_EQ(0, sfl_write_header(fd, 1, SFH_RIFF, SFH_L16_LINEAR, 44100, 2, "", &location));
    EXPECT_EQ(44, location);
    close(fd);
    EXPECT_EQ("44100", soxi("-s", path));
    EXPECT_EQ(before, audiotest::soxDat(path));
}

// A 441 Hz sine at half scale (100 frames a cycle): the peak is 16384 at
// frame 25; the mean absolute value 2 cot(pi/100) / 100 x 16384 = 10,426.9;
// the RMS 16384 / sqrt(2) = 11,585.2; the mean 0.
TEST(SflSupport, FindpeakOfASine) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string path = dir.file("s.wav");
    ASSERT_EQ(0, sfltest::run({"sox", "-D", "-r", "44100", "-n", "-c", "1", "-b", "16", path, "synth", "1",
                               "sine", "441", "vol", "0.5"}));
    int fd, location;
    {
        SflLock lock;
        fd = sfl_open_read(path.c_str());
        location = sfh_header_data_location();
    }
    ASSERT_GE(fd, 0);
    float peak[1];
    int64_t loc[1];
    double amp[1], dc[1], rms[1];
    ASSERT_EQ(0, sfl_findpeak(fd, -1, location, 0, SFH_L16_LINEAR, 1, 0, 44100, peak, loc, amp, dc, rms));
    EXPECT_EQ(16384.0f, peak[0]);
    EXPECT_EQ(25, loc[0]);
    EXPECT_NEAR(10426.9, amp[0], 0.1);
    EXPECT_NEAR(11585.2, rms[0], 0.1);
    EXPECT_NEAR(0.0, dc[0], 1.0);
    EXPECT_EQ(location, lseek(fd, 0, SEEK_CUR));
    sfl_close(fd, 0, 0, 0, 0);
}

// Frames 5 .. 14 of a mono file: -32768 at frame 7 counts as 32768, frame
// 15 is not read; a range running past the end averages over the frames the
// file held; a copy of the scanned samples goes to the output descriptor.
TEST(SflSupport, FindpeakScansOnlyItsFrames) {
    TempDir dir;
    std::vector<int> s(20, 1000);
    s[7] = -32768;
    s[15] = 32767;
    const std::vector<uint8_t> bytes = audiotest::le16(s);
    const std::string path = dir.file("m.raw"), copy = dir.file("copy.raw");
    ASSERT_TRUE(sfltest::write_file(path, bytes));
    const int fd = open(path.c_str(), O_RDONLY), out = open(copy.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    float peak[1];
    int64_t loc[1];
    double amp[1], dc[1], rms[1];
    ASSERT_EQ(0, sfl_findpeak(fd, out, 0, 4, SFH_L16_LINEAR, 1, 5, 10, peak, loc, amp, dc, rms));
    EXPECT_EQ(32768.0f, peak[0]);
    EXPECT_EQ(7, loc[0]);
    const std::vector<uint8_t> copied = sfltest::read_file(copy);
    ASSERT_EQ(24u, copied.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 30),
              std::vector<uint8_t>(copied.begin() + 4, copied.end()));

    ASSERT_EQ(0, sfl_findpeak(fd, -1, 0, 0, SFH_L16_LINEAR, 1, 16, 100, peak, loc, amp, dc, rms));
    EXPECT_EQ(1000.0f, peak[0]);
    EXPECT_NEAR(1000.0, amp[0], 1e-3);
    EXPECT_NEAR(1000.0, dc[0], 1e-3);
    EXPECT_NEAR(1000.0, rms[0], 1e-3);
    close(fd);
    close(out);
}

// The legacy record: refusals, a new AIFC header for float AIFF, the length
// patch, the code blocks, and a rewrite of a file holding little-endian
// samples that keeps their byte order.
TEST(SflSupport, LegacyHeaderRecord) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    SFHEADER sfh;
    const std::string w24 = dir.file("w24.wav"), six = dir.file("six.aiff");
    ASSERT_EQ(0, sfltest::run({"sox", "-n", "-b", "24", w24, "synth", "0.01", "sine", "300"}));
    ASSERT_EQ(0, sfltest::run({"sox", "-n", "-b", "16", "-c", "6", six, "synth", "0.01", "sine", "300"}));
    for (const std::string &p : {w24, six}) {
        const int fd = open(p.c_str(), O_RDONLY);
        EXPECT_EQ(-1, sfl_rheader(fd, &sfh)) << p;
        close(fd);
    }

    // Float AIFF on an empty file: an AIFC header with 768 bytes of comment
    // space (114 + 12 + 768).
    const std::string f = dir.file("f.aiff");
    int fd = open(f.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::memset(&sfh, 0, sizeof sfh);
    sfh.kind = SFH_AIFF;
    sfh.bytesPerSample = 4;
    sfh.chans = 1;
    sfh.srate = 22050;
    ASSERT_EQ(0, sfl_wheader(fd, &sfh));
    EXPECT_EQ(SFH_32_FLOAT, sfh.format);
    EXPECT_EQ(894, sfh.dataLocation);
    // Four big-endian float samples of 0.5, then the length.
    const uint8_t half[4] = {0x3f, 0x00, 0x00, 0x00};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(4, write(fd, half, 4));
    ASSERT_EQ(0, putlength(nullptr, fd, &sfh));
    EXPECT_EQ(16, sfh.dataBytes);
    close(fd);
    EXPECT_EQ("aifc", soxi("-t", f));
    EXPECT_EQ("4", soxi("-s", f));
    EXPECT_EQ(std::vector<double>(4, 0.5), audiotest::soxDat(f));

    // putlength: a file of 1,000 bytes whose data begins at 28.
    const std::string au = dir.file("l.au");
    fd = open(au.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(0, sfh_header_write_with_fd(fd, SFH_NEXT, 8000, 1, 0, 0, SFH_16_LINEAR, nullptr, 0));
    ASSERT_EQ(972, write(fd, std::vector<uint8_t>(972, 1).data(), 972));
    ASSERT_EQ(0, sfl_rheader(fd, &sfh));
    EXPECT_EQ(28, getheadersize(&sfh));
    ASSERT_EQ(0, putlength(nullptr, fd, &sfh));
    EXPECT_EQ(972, sfh.dataBytes);
    close(fd);
    EXPECT_EQ("486", soxi("-s", au));

    char *base = reinterpret_cast<char *>(&sfh);
    EXPECT_EQ(base + 20, getsfcode(&sfh, 1));
    EXPECT_EQ(base + 56, getsfcode(&sfh, 2));
    EXPECT_EQ(nullptr, getsfcode(&sfh, 3));
    const std::string long600(600, 'q');
    short code = 2;
    EXPECT_EQ(0, putsfcode(&sfh, long600.c_str(), reinterpret_cast<const char *>(&code)));
    EXPECT_EQ(std::string(511, 'q'), std::string(sfh.comment));
    code = 7;
    EXPECT_EQ(-1, putsfcode(&sfh, long600.c_str(), reinterpret_cast<const char *>(&code)));

    // Little-endian samples in AIFC ("sowt"): new peaks and text, the same
    // samples for sox afterwards.
    const std::string le = dir.file("le.aifc");
    fd = sfl_create(le.c_str(), SFH_AIFC, SFH_L16_LINEAR, 44100, 2);
    std::vector<int> s(400);
    for (int i = 0; i < 400; ++i) s[i] = i * 50 - 10000;
    appendFrames(fd, SFH_L16_LINEAR, s);
    ASSERT_EQ(0, sfl_close(fd, 1, SFH_AIFC, SFH_L16_LINEAR, 400));
    const std::vector<double> before = audiotest::soxDat(le);
    ASSERT_EQ(400u, before.size());
    EXPECT_NEAR(-10000 / 32768.0, before[0], 1e-6);
    fd = open(le.c_str(), O_RDWR);
    ASSERT_EQ(0, sfl_rheader(fd, &sfh));
    EXPECT_EQ(SFH_L16_LINEAR, sfh.format);
    EXPECT_EQ(0, sfh.timetag);
    sfh.peak[0] = 9950;
    sfh.peakloc[0] = 399;
    sfh.timetag = 42;
    std::strcpy(sfh.comment, "legacy");
    ASSERT_EQ(0, sfl_wheader(fd, &sfh));
    EXPECT_EQ(SFH_L16_LINEAR, sfh.format);
    SFHEADER back;
    ASSERT_EQ(0, sfl_rheader(fd, &back));
    EXPECT_STREQ("legacy", back.comment);
    EXPECT_EQ(9950.0f, back.peak[0]);
    EXPECT_EQ(399, back.peakloc[0]);
    EXPECT_EQ(42, back.timetag);
    close(fd);
    EXPECT_EQ(before, audiotest::soxDat(le));
    EXPECT_EQ("200", soxi("-s", le));
}

// A descriptor the caller opened gets the same header as sfl_create gives,
// and reports where the samples begin.
TEST(SflSupport, CreatesOnTheCallersDescriptor) {
    AUDIOTEST_NEED_SOX();
    TempDir dir;
    const std::string path = dir.file("opened.au");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    int location = 0;
    ASSERT_EQ(0, sfl_create_opened(fd, path.c_str(), SFH_NEXT, SFH_16_LINEAR, 44100, 1, &location));
    EXPECT_EQ(location, 792);
    appendFrames(fd, SFH_16_LINEAR, {1, 2, 3});
    EXPECT_EQ(0, sfl_close(fd, 1, SFH_NEXT, SFH_16_LINEAR, 3));
    EXPECT_EQ(soxi("-s", path), "3");
    EXPECT_EQ(-1, sfl_create_opened(-1, path.c_str(), SFH_NEXT, SFH_16_LINEAR, 44100, 1, &location));
}
