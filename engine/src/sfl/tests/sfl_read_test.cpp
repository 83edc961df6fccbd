// The header reader on headers built byte for byte.

#include <fcntl.h>
#include <stdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "seeds.h"
#include "sfheaders.h"
#include "sfl_test_util.h"
#include "sflopen.h"

namespace {

using sfltest::Bytes;
using sfltest::kAny;
using sfltest::ReadCase;

class SflRead : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override { sfh_set_quiet(1); }
    void TearDown() override { sfh_set_quiet(0); }
};

TEST_P(SflRead, Case) {
    const ReadCase &c = GetParam();
    int r = sfltest::read_bytes(c.bytes);
    ASSERT_EQ(r, c.result) << c.name << ": " << sfh_error_text();
    EXPECT_EQ(sfh_header_type(), c.kind) << c.name;
    if (c.format != kAny) {
        EXPECT_EQ(sfh_header_format(), c.format) << c.name;
    }
    if (c.srate != kAny) {
        EXPECT_EQ(sfh_header_srate(), c.srate) << c.name;
    }
    if (c.chans != kAny) {
        EXPECT_EQ(sfh_header_chans(), c.chans) << c.name;
    }
    if (c.location != kAny) {
        EXPECT_EQ(sfh_header_data_location(), c.location) << c.name;
    }
    if (c.samples != kAny) {
        EXPECT_EQ(sfh_header_samples64(), c.samples) << c.name;
    }
    if (c.comment_start != kAny) {
        EXPECT_EQ(sfh_header_comment_start(), c.comment_start) << c.name;
    }
    if (c.comment_end != kAny) {
        EXPECT_EQ(sfh_header_comment_end(), c.comment_end) << c.name;
    }
    if (r == 0) {
        EXPECT_GT(sfh_header_chans(), 0) << c.name;
        EXPECT_GE(sfh_header_samples(), 0) << c.name;
        EXPECT_EQ(sfh_header_true_file_length(), int64_t(c.bytes.size())) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SflRead, ::testing::ValuesIn(sfltest::read_cases()),
                         [](const ::testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

// Sizes at or above 2^31 in real (sparse) files of more than 2 GiB.
TEST(SflReadMore, SizesAbove2GiBInSparseFiles) {
    sfltest::TempDir dir;
    const int64_t bytes = 0xC0000000LL;  // 3 GiB of samples
    struct Kind {
        const char *name;
        Bytes head;
        int64_t loc;
        int64_t samples;
    };
    Bytes wav;
    wav.s("RIFF").le32(uint32_t(36 + bytes)).s("WAVE").s("fmt ").le32(16).le16(1).le16(2);
    wav.le32(44100).le32(44100 * 4).le16(4).le16(16).s("data").le32(uint32_t(bytes));
    Bytes aiff;
    aiff.s("FORM").be32(uint32_t(46 + bytes)).s("AIFF").s("COMM").be32(18).be16(1);
    aiff.be32(uint32_t(bytes)).be16(8).ext80(8000).s("SSND").be32(uint32_t(bytes + 8)).be32(0).be32(0);
    Bytes next;
    next.s(".snd").be32(28).be32(uint32_t(bytes)).be32(3).be32(44100).be32(2).zeros(4);
    Bytes mulaw;  // 0xFFFFFFF0 one-byte samples: more than INT_MAX
    mulaw.s(".snd").be32(28).be32(0xFFFFFFF0u).be32(1).be32(8000).be32(1).zeros(4);
    Kind kinds[] = {{"wav", wav, 44, bytes / 2},
                    {"aiff", aiff, 54, bytes},
                    {"snd", next, 28, bytes / 2},
                    {"ulaw.snd", mulaw, 28, 0xFFFFFFF0LL}};
    for (Kind &k : kinds) {
        std::string path = dir.file(std::string("big.") + k.name);
        ASSERT_TRUE(sfltest::write_file(path, k.head.b));
        int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        if (ftruncate(fd, k.loc + (k.samples > bytes ? k.samples : bytes)) != 0) {
            close(fd);
            GTEST_SKIP() << "no sparse files here";
        }
        lseek(fd, 0, SEEK_SET);
        ASSERT_EQ(sfh_header_read_with_fd(fd), 0) << k.name;
        EXPECT_EQ(sfh_header_data_location(), k.loc) << k.name;
        EXPECT_EQ(sfh_header_samples64(), k.samples) << k.name;
        EXPECT_EQ(sfh_header_samples(), k.samples > INT32_MAX ? INT32_MAX : int(k.samples)) << k.name;
        close(fd);
    }
}

// The read calls this process has made so far (the kernel's count).
static long long read_calls() {
    FILE *f = fopen("/proc/self/io", "r");
    if (f == nullptr) return -1;
    char line[128];
    long long n = -1;
    while (fgets(line, sizeof line, f) != nullptr) {
        if (sscanf(line, "syscr: %lld", &n) == 1) break;
    }
    fclose(f);
    return n;
}

// A zero-filled stretch reads as empty chunk heads of 8 bytes each: a WAV
// file written by sox and grown by a hole of 256 MiB opens in a few
// thousand reads (one a head would be 33 million), with what sox wrote.
TEST(SflReadMore, ZeroFilledTailsArePassedInLargeReads) {
    if (!sfltest::have_tool("sox")) GTEST_SKIP() << "sox is not installed";
    if (read_calls() < 0) GTEST_SKIP() << "no read count here";
    sfh_set_quiet(1);
    sfltest::TempDir dir;
    const std::string path = dir.file("tail.wav");
    ASSERT_EQ(sfltest::run(
                  {"sox", "-r", "8000", "-n", "-c", "1", "-b", "16", path, "synth", "1000s", "sine", "440"}),
              0);
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const off_t length = lseek(fd, 0, SEEK_END);
    if (ftruncate(fd, length + (256 << 20)) != 0) {
        close(fd);
        GTEST_SKIP() << "no sparse files here";
    }
    const long long before = read_calls();
    ASSERT_EQ(sfh_header_read_with_fd(fd), 0) << sfh_error_text();
    const long long reads = read_calls() - before;
    EXPECT_LT(reads, 50000);
    EXPECT_EQ(sfh_header_samples64(), 1000);
    EXPECT_EQ(sfh_header_srate(), 8000);
    EXPECT_EQ(sfh_header_data_location(), length - 2000);
    close(fd);

    // A chunk after a zero-filled stretch is still found where the heads
    // of 8 bytes lead to it.
    Bytes wav;
    wav.s("RIFF").le32(0).s("WAVE").zeros(1 << 20);
    wav.s("fmt ").le32(16).le16(1).le16(1).le32(22050).le32(44100).le16(2).le16(16);
    wav.zeros(4096).s("data").le32(6).le16(1).le16(2).le16(3);
    ASSERT_EQ(sfltest::read_bytes(wav.b), 0) << sfh_error_text();
    EXPECT_EQ(sfh_header_srate(), 22050);
    EXPECT_EQ(sfh_header_data_location(), 12 + (1 << 20) + 24 + 4096 + 8);
    EXPECT_EQ(sfh_header_samples64(), 3);
    sfh_set_quiet(0);
}

// A hole in a sparse file is passed without being read, and no chunk is
// looked for past the furthest place a readable data chunk may start
// (INT_MAX): a WAV file whose "fmt " chunk is followed by a hole of 20 GiB
// is refused after a few reads (reading the hole took 1.3 million) for the
// data chunk it lacks, and a data chunk placed behind a hole of 3 GiB is as
// good as none; the refusal says how far the walk looked.
TEST(SflReadMore, HolesAndChunksPastTheFurthestDataLocationAreNotRead) {
    if (read_calls() < 0) GTEST_SKIP() << "no read count here";
    const char *const kNotInReach = "RIFF header has no data chunk in its first 2147483648 bytes\n";
    sfh_set_quiet(1);
    sfltest::TempDir dir;
    Bytes wav;
    wav.s("RIFF").le32(0xFFFFFFFFu).s("WAVE");
    wav.s("fmt ").le32(16).le16(1).le16(1).le32(44100).le32(88200).le16(2).le16(16);
    const std::string path = dir.file("hole.wav");
    ASSERT_TRUE(sfltest::write_file(path, wav.b));
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const off_t head = off_t(wav.size());
    if (ftruncate(fd, head + (off_t(20) << 30)) != 0) {
        close(fd);
        GTEST_SKIP() << "no sparse files here";
    }
    long long before = read_calls();
    EXPECT_EQ(sfh_header_read_with_fd(fd), -1);
    EXPECT_LT(read_calls() - before, 100);
    EXPECT_EQ(std::string(sfh_error_text()).find(kNotInReach), 0u) << sfh_error_text();

    // Two seconds of samples in a data chunk 3 GiB in.
    Bytes data;
    data.s("data").le32(176400).zeros(176400);
    const off_t at = head + (off_t(3) << 30);
    ASSERT_EQ(ftruncate(fd, at), 0);
    ASSERT_EQ(pwrite(fd, data.b.data(), data.size(), at), ssize_t(data.size()));
    before = read_calls();
    EXPECT_EQ(sfh_header_read_with_fd(fd), -1);
    EXPECT_LT(read_calls() - before, 100);
    EXPECT_EQ(std::string(sfh_error_text()).find(kNotInReach), 0u) << sfh_error_text();
    close(fd);
    sfh_set_quiet(0);
}

// A read past the end of a file leaves nothing of an earlier header in the
// scratch buffer: the NeXT comment scan of a short file must not find the
// bytes of the file read before it.
TEST(SflReadMore, NoStaleBytesAfterShortRead) {
    sfh_set_quiet(1);
    Bytes first;
    first.s(".snd").be32(200).be32(8).be32(3).be32(8000).be32(1).fill(200, 'X');
    ASSERT_EQ(sfltest::read_bytes(first.b), 0);
    EXPECT_EQ(sfh_header_comment_start(), 24);
    // Location 100, but the file ends at 40 with blanks after byte 24.
    Bytes second;
    second.s(".snd").be32(100).be32(8).be32(3).be32(8000).be32(1).fill(16, ' ');
    ASSERT_EQ(sfltest::read_bytes(second.b), 0);
    EXPECT_EQ(sfh_header_comment_start(), 0);
    EXPECT_EQ(sfh_header_comment_end(), 0);
    // An AVR header whose comment read (at 64) falls past the end fails
    // instead of finding the earlier file's bytes.
    Bytes avr;
    avr.s("2BIT").zeros(8).be16(0).be16(16).be16(1).zeros(4).u8(0).u8(0).be16(8000).be32(10);
    EXPECT_EQ(sfltest::read_bytes(first.b), 0);
    EXPECT_EQ(sfltest::read_bytes(avr.b), -1);
    EXPECT_EQ(sfh_header_type(), 13);
    sfh_set_quiet(0);
}

TEST(SflReadMore, StateIsResetBetweenReads) {
    sfh_set_quiet(1);
    Bytes nist;
    nist.s(
        "NIST_1A\n   1024\nsample_rate -i 16000\nchannel_count -i 1\nsample_n_bytes -i 2\n"
        "end_head\n");
    nist.pad_to(1100);
    ASSERT_EQ(sfltest::read_bytes(nist.b), 0);
    Bytes sds;
    sds.u8(0xF0).u8(0x7E).u8(0).u8(1).u8(0).u8(0).u8(16).u8(1).u8(0).u8(0).u8(10).u8(0).u8(0);
    sds.zeros(20);
    ASSERT_EQ(sfltest::read_bytes(sds.b), 0);
    EXPECT_EQ(sfh_header_data_location(), 21);  // not the 1024 of the NIST file
    sfh_set_quiet(0);
}

TEST(SflReadMore, RawDefaultsAndEmpty) {
    sfh_set_quiet(1);
    Bytes tiny;
    tiny.u8(9).u8(9);
    ASSERT_EQ(sfltest::read_bytes(tiny.b), 0);
    EXPECT_EQ(sfh_header_type(), 10);
    EXPECT_EQ(sfh_header_srate(), 44100);
    EXPECT_EQ(sfh_header_chans(), 2);
    EXPECT_EQ(sfh_header_format(), 1);
    EXPECT_EQ(sfh_header_data_location(), 0);
    EXPECT_EQ(sfh_header_samples(), 1);
    EXPECT_EQ(sfltest::read_bytes({}), -1);
    EXPECT_NE(std::string(sfh_error_text()).find("empty file"), std::string::npos);
    sfh_set_quiet(0);
}

TEST(SflReadMore, NamePrefixesMessagesAsArgument) {
    sfh_set_quiet(1);
    int fd = sfltest::fd_with_bytes({});
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sfh_header_read_with_fd_and_name(fd, "odd%s%n name"), -1);
    EXPECT_EQ(std::string(sfh_error_text()).rfind("odd%s%n name: attempt to read header", 0), 0u)
        << sfh_error_text();
    close(fd);
    sfh_set_quiet(0);
}

TEST(SflReadMore, ReadsFromStartWhateverThePosition) {
    sfh_set_quiet(1);
    Bytes f;
    f.s(".snd").be32(28).be32(8).be32(3).be32(8000).be32(1).zeros(4).zeros(8);
    int fd = sfltest::fd_with_bytes(f.b);
    ASSERT_GE(fd, 0);
    lseek(fd, 17, SEEK_SET);
    EXPECT_EQ(sfh_header_read_with_fd(fd), 0);
    EXPECT_EQ(sfh_header_type(), 0);
    close(fd);
    sfh_set_quiet(0);
}

TEST(SflOpen, OpenReadAndClose) {
    sfh_set_quiet(1);
    sfltest::TempDir dir;
    Bytes f;
    f.s(".snd").be32(32).be32(8).be32(3).be32(8000).be32(1).s("hi").pad_to(32).s("ABCDEFGH");
    std::string path = dir.file("a.snd");
    ASSERT_TRUE(sfltest::write_file(path, f.b));
    int fd = sfl_open_read(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 32);  // at the first sample
    EXPECT_EQ(sfh_header_samples(), 4);
    EXPECT_EQ(sfl_close(fd, 0, 0, 1, 0), 0);
    EXPECT_EQ(sfl_open_read(dir.file("missing").c_str()), -1);
    ASSERT_TRUE(sfltest::write_file(dir.file("empty"), {}));
    EXPECT_EQ(sfl_open_read(dir.file("empty").c_str()), -1);
    EXPECT_EQ(sfl_open_read(nullptr), -1);
    EXPECT_EQ(sfl_close(-1, 0, 0, 1, 0), -1);
    sfh_set_quiet(0);
}

}  // namespace
