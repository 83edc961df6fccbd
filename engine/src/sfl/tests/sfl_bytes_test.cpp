// Byte order, names, the descriptor table and the message functions.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "sfheaders.h"

namespace {

// Each reader assembles the value in its named byte order. The same four bytes read big-endian
// give -2, but read little-endian give 0xFEFFFFFF, because the 0xFE byte becomes the most
// significant.
TEST(SflBytes, ReadsEachWidthAndOrder) {
    const unsigned char fe[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(sfh_char_to_bint(fe), -2);
    EXPECT_EQ(sfh_char_to_ubint(fe), 0xFFFFFFFEu);
    EXPECT_EQ(sfh_char_to_lint(fe), int(0xFEFFFFFF));
    EXPECT_EQ(sfh_char_to_ulint(fe), 0xFEFFFFFFu);
    const unsigned char s[2] = {0xFF, 0xFE};
    EXPECT_EQ(sfh_char_to_ubshort(s), 65534);
    EXPECT_EQ(sfh_char_to_bshort(s), -2);
    EXPECT_EQ(sfh_char_to_ulshort(s), 0xFEFF);
    EXPECT_EQ(sfh_char_to_lshort(s), int16_t(0xFEFF));
    // The IEEE double 1.0 is 3F F0 followed by six zero bytes, so the little-endian array holds
    // the same bytes reversed.
    const unsigned char one_le[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    const unsigned char one_be[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sfh_char_to_ldouble(one_le), 1.0);
    EXPECT_EQ(sfh_char_to_bdouble(one_be), 1.0);
    const unsigned char f_be[4] = {0x46, 0xAC, 0x44, 0x00};  // 22050.0f
    const unsigned char f_le[4] = {0x00, 0x44, 0xAC, 0x46};
    EXPECT_EQ(sfh_char_to_bfloat(f_be), 22050.0f);
    EXPECT_EQ(sfh_char_to_lfloat(f_le), 22050.0f);
    // Unaligned reads.
    unsigned char buf[9] = {0, 0x00, 0x01, 0x02, 0x03, 0, 0, 0, 0};
    // Reading from one byte into the buffer checks that the readers accept an address that is not
    // 4-byte aligned.
    EXPECT_EQ(sfh_char_to_bint(buf + 1), 0x00010203);
    EXPECT_EQ(sfh_char_to_lint(buf + 1), 0x03020100);
}

TEST(SflBytes, WritesEachWidthAndOrder) {
    unsigned char b[4];
    sfh_bint_to_char(b, -2);
    EXPECT_EQ(memcmp(b, "\xFF\xFF\xFF\xFE", 4), 0);
    sfh_lint_to_char(b, 0x01020304);
    EXPECT_EQ(memcmp(b, "\x04\x03\x02\x01", 4), 0);
    // 0x12345 is wider than 16 bits, so the leading 1 is dropped and the bytes written are 0x23
    // then 0x45.
    sfh_bshort_to_char(b, 0x12345);  // only the low 16 bits, high byte first
    EXPECT_EQ(b[0], 0x23);
    EXPECT_EQ(b[1], 0x45);
    sfh_lshort_to_char(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    sfh_bfloat_to_char(b, 22050.0f);
    EXPECT_EQ(memcmp(b, "\x46\xAC\x44\x00", 4), 0);
    // The uninterpreted read only has to give equal values for equal bytes, whatever order it
    // uses. That makes a tag array and a string literal compare equal.
    const unsigned char tag[4] = {'R', 'I', 'F', 'F'};
    EXPECT_EQ(sfh_char_to_uninterpreted_int(tag),
              sfh_char_to_uninterpreted_int(reinterpret_cast<const unsigned char *>("RIFF")));
}

// The named kinds checked here end at 60. Both 61 and -1 fall back to "unknown".
TEST(SflNames, KindNames) {
    EXPECT_STREQ(sfh_header_type_name(0), "Sun");
    EXPECT_STREQ(sfh_header_type_name(10), "raw (no header)");
    EXPECT_STREQ(sfh_header_type_name(56), "AIFF");
    EXPECT_STREQ(sfh_header_type_name(60), "Portable Voice Format");
    EXPECT_STREQ(sfh_header_type_name(61), "unknown");
    EXPECT_STREQ(sfh_header_type_name(-1), "unknown");
}

// Format -1 has its own name, "unsupported", apart from the "unknown" returned for out-of-range
// values such as -2 and 20.
TEST(SflNames, FormatNamesAndSizes) {
    EXPECT_STREQ(sfh_data_format_name(-1), "unsupported");
    EXPECT_STREQ(sfh_data_format_name(19), "little endian int (12 bits)");
    EXPECT_STREQ(sfh_data_format_name(-2), "unknown");
    EXPECT_STREQ(sfh_data_format_name(20), "unknown");
    EXPECT_STREQ(sfh_data_format_name(1), "big endian short (16 bits)");
    // The sizes array is indexed by format number, and entry 0 is unused. Formats outside 1 to 18,
    // negatives included, report 1 byte per sample.
    const int sizes[19] = {0, 2, 1, 1, 4, 4, 1, 1, 3, 8, 2, 4, 4, 8, 2, 2, 3, 4, 4};
    for (int f = 1; f <= 18; f++) EXPECT_EQ(sfh_data_format_to_bytes_per_sample(f), sizes[f]) << f;
    for (int f : {0, -1, 19, 100, -100}) EXPECT_EQ(sfh_data_format_to_bytes_per_sample(f), 1) << f;
}

// A second initialization must also return 0.
TEST(SflState, InitializeTwice) {
    EXPECT_EQ(sfh_header_initialize(), 0);
    EXPECT_EQ(sfh_header_initialize(), 0);
}

TEST(SflDescriptors, TableGrowsAndCloses) {
    // Run in its own process (CTest runs one test per process): the table is
    // process-wide and starts empty.
    if (sfh_file_descriptor_table_size() != 0)
        GTEST_SKIP() << "the table is process-wide and already in use: run this test alone";
    // A negative descriptor is refused, and the table does not grow.
    EXPECT_EQ(sfh_file_set_descriptors(-1, "x", 1, 2, 28, 1, 0), -1);  // refused
    EXPECT_EQ(sfh_file_descriptor_table_size(), 0);
    // Registering descriptor 3 is expected to size the table at 11 slots, and registering
    // descriptor 20 at 28.
    EXPECT_EQ(sfh_file_set_descriptors(3, "a.snd", 1, 2, 28, 1, 0), 0);
    EXPECT_EQ(sfh_file_descriptor_table_size(), 11);
    EXPECT_EQ(sfh_file_set_descriptors(20, nullptr, 1, 2, 28, 1, 0), 0);
    EXPECT_EQ(sfh_file_descriptor_table_size(), 28);
    // Slots created only by growth were never registered, so closing them must fail.
    for (int fd = 11; fd < 28; fd++)
        if (fd != 20) {
            EXPECT_EQ(sfh_file_close_descriptors(fd), -1) << fd;
        }
    // Registering a descriptor that is already registered succeeds. One close then frees it, and a
    // second close fails.
    EXPECT_EQ(sfh_file_set_descriptors(3, "b.snd", 1, 2, 28, 1, 0), 0);  // re-register
    EXPECT_EQ(sfh_file_close_descriptors(3), 0);
    EXPECT_EQ(sfh_file_close_descriptors(3), -1);
    EXPECT_EQ(sfh_file_close_descriptors(20), 0);
    EXPECT_EQ(sfh_file_close_descriptors(-5), -1);
    EXPECT_EQ(sfh_file_close_descriptors(1000), -1);
    // A descriptor of 1<<30 must be refused rather than growing the table that far.
    EXPECT_EQ(sfh_file_set_descriptors(1 << 30, "huge", 1, 2, 28, 1, 0), -1);
}

TEST(SflDescriptors, FileClose) {
    // sfh_file_close closes the real descriptor only once it is registered. fcntl with F_GETFD
    // returning -1 shows the descriptor is gone.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sfh_file_close(fd), -1);  // never registered: stays open
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    ASSERT_EQ(sfh_file_set_descriptors(fd, "/dev/null", 1, 2, 0, 1, 10), 0);
    EXPECT_EQ(sfh_file_close(fd), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
    EXPECT_EQ(sfh_file_close(fd), -1);  // closing twice
}

// Points descriptor 1 or 2 at a temporary file while fn runs, then restores it and returns what
// was written. The flush before the swap keeps earlier buffered output out of the capture. The
// flush after pushes fn's output into the file before the original descriptor comes back.
std::string capture(int which, void (*fn)()) {
    fflush(which == 1 ? stdout : stderr);
    int saved = dup(which);
    char path[] = "/tmp/sflmsgXXXXXX";
    int tmp = mkstemp(path);
    dup2(tmp, which);
    fn();
    fflush(which == 1 ? stdout : stderr);
    dup2(saved, which);
    close(saved);
    std::string out;
    char buf[4096];
    // The temporary file's offset sits at the end of what was written, so it is rewound before
    // reading.
    lseek(tmp, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(tmp, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(tmp);
    unlink(path);
    return out;
}

// sfh_error writes to standard error with a trailing newline and records its code and text.
// sfh_print adds no newline.
TEST(SflMessages, PrintAndError) {
    EXPECT_EQ(capture(1, [] { sfh_print("abc"); }), "abc");
    EXPECT_EQ(capture(2, [] { sfh_error(20, "abc"); }), "abc\n");
    EXPECT_EQ(sfh_last_error_code(), 20);
    EXPECT_STREQ(sfh_error_text(), "abc");
    // Text with conversion characters goes in as an argument.
    EXPECT_EQ(capture(2, [] { sfh_error(20, "%s", "100%s %n"); }), "100%s %n\n");
}

// The message is held to 1,023 characters, so the stored text has that length too.
TEST(SflMessages, LongMessageIsCut) {
    std::string out = capture(2, [] {
        std::string big(5000, 'x');
        sfh_error(20, "%s", big.c_str());
    });
    EXPECT_EQ(out.size(), 1024u);  // 1,023 characters and the newline
    EXPECT_EQ(strlen(sfh_error_text()), 1023u);
}

// Quiet mode hides the printed message but still records its text. Quiet is switched off
// afterwards so later tests in the same process print again.
TEST(SflMessages, Quiet) {
    sfh_set_quiet(1);
    EXPECT_EQ(capture(2, [] { sfh_error(19, "hidden"); }), "");
    EXPECT_STREQ(sfh_error_text(), "hidden");
    sfh_set_quiet(0);
}

}  // namespace
