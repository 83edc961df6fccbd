// The waveform, Chebyshev, window, random, literal and text-file tables.
#include <complex>
#include <cstdio>
#include <unistd.h>

#include "hostile_paths.h"
#include "tables.h"
#include "tabletypes.h"
#include "pfield_test_support.h"

using namespace pf_test;
using sonovar_test::allMessages;

namespace {

// Print level 6 keeps the warnings that the text-file and literal checks look for.
class TableTypes : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        Option::print(6);
        reset_print();
    }
};

// Reads the raw array directly, so it suits only handles that are real tables.
std::vector<double> values(const H &h) {
    const double *a = *h.f();
    return std::vector<double>(a, a + h.f()->values());
}

// |X[k]| / (N / 2): the amplitude of harmonic k, by a plain DFT.
double bin(const std::vector<double> &x, int k) {
    std::complex<double> acc = 0;
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n; ++i) acc += x[i] * std::polar(1.0, -2 * M_PI * k * i / n);
    return std::abs(acc) / (n / 2.0);
}

TEST_F(TableTypes, WaveTablesHaveTheHarmonicsAsked) {
    // Asks for harmonics 1 to 4 at 1, 0.5, 0 and 0.25. Bins 0, 5 and 6 must be empty.
    H t(make(maketable, {"wave", "nonorm", 1024, 1, 0.5, 0, 0.25}));
    ASSERT_TRUE(t);
    const std::vector<double> x = values(t);
    const double want[] = {0, 1, 0.5, 0, 0.25, 0, 0};
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(want[k], bin(x, k), 1e-9) << k;

    // Each word names a waveform and its top harmonic: a falling 1/k for saw, odd 1/k for square,
    // odd 1/k² for triangle, and equal partials for buzz.
    struct Word {
        const char *word;
        double (*amp)(int);
    } words[] = {
        {"saw10", [](int k) { return k <= 10 ? 1.0 / k : 0.0; }},
        {"square5", [](int k) { return k <= 5 && k % 2 ? 1.0 / k : 0.0; }},
        {"tri7", [](int k) { return k <= 7 && k % 2 ? 1.0 / (k * k) : 0.0; }},
        {"buzz", [](int k) { return k <= 10 ? 1.0 : 0.0; }},
    };
    for (const Word &w : words) {
        H h(make(maketable, {"wave", "nonorm", 512, w.word}));
        ASSERT_TRUE(h) << w.word;
        const std::vector<double> v = values(h);
        // Checking up to harmonic 13 also shows that nothing is added past each word's count.
        for (int k = 1; k < 14; ++k) EXPECT_NEAR(w.amp(k), bin(v, k), 1e-9) << w.word << " " << k;
    }
    // With an odd length of 1001, the counts sum to 1001, so every value is exactly -1 or 1, with
    // one more 1 than -1.
    H sq(make(maketable, {"wave", "nonorm", 1001, "square"}));
    const std::vector<double> s = values(sq);
    EXPECT_EQ(500, std::count(s.begin(), s.end(), -1.0));
    EXPECT_EQ(501, std::count(s.begin(), s.end(), 1.0));
    // Neither a count of 1001 for a 100-value table nor the word "sawtooth" is accepted.
    for (const char *bad : {"saw1001", "sawtooth"}) {
        reset_print();
        EXPECT_EQ(nullptr, make(maketable, {"wave", 100, bad}));
        EXPECT_NE(std::string::npos, allMessages().find("Invalid waveform string."));
    }
    // The single triple 0, 0.5, 0 gives a flat table of 0.5.
    H w3(make(maketable, {"wave3", "nonorm", 64, 0, 0.5, 0}));
    EXPECT_EQ(std::vector<double>(64, 0.5), values(w3));
}

TEST_F(TableTypes, ChebyshevAndWindows) {
    const int n = 100;
    H c(make(maketable, {"cheby", "nonorm", n, 1, 0.5, 0, 0.25}));
    ASSERT_TRUE(c);
    const std::vector<double> v = values(c);
    for (int i = 0; i < n; ++i) {
        // Maps index 0 to -1 and index 99 to 99 / 49.5 - 1 = 1, so the table spans -1..1 end to
        // end.
        const double x = i / (n / 2 - 0.5) - 1;
        // Clamping keeps rounding just past ±1 inside acos's domain.
        const double t = std::acos(std::max(-1.0, std::min(1.0, x)));
        // T_k(x) = cos(k acos x) on -1..1.
        EXPECT_NEAR(0.5 * std::cos(t) + 0.25 * std::cos(3 * t), v[i], 1e-9) << i;
    }
    // A Hanning window of 4 values follows 0.5 - 0.5 cos(2πi/4), giving 0, 0.5, 1, 0.5.
    H hann(make(maketable, {"window", 4, "hanning"}));
    const double hannWant[] = {0, 0.5, 1, 0.5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(hannWant[i], values(hann)[i], 1e-15);
    // The type number 2 selects the Hamming shape, taken over a period of 16.
    H hamm(make(maketable, {"window", "nonorm", 16, 2}));
    const std::vector<double> h = values(hamm);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(0.54 - 0.46 * std::cos(2 * M_PI * i / 16), h[i], 1e-12);
}

TEST_F(TableTypes, RandomLiteralAndTextFile) {
    // Linear random values between 5 and 9, seeded with 1, so the sequence is repeatable.
    H r(make(maketable, {"random", "nonorm", 200, "linear", 9, 5, 1}));
    ASSERT_TRUE(r);
    for (double x : values(r)) {
        EXPECT_GE(x, 5);
        EXPECT_LE(x, 9);
    }
    // Pins the first value, so a change in the generator or its seeding shows here.
    EXPECT_DOUBLE_EQ(5 + 4 * (16838 / 32768.0), values(r)[0]);

    // A length of 0 takes the table's length from the number of values given.
    H lit(make(maketable, {"literal", "nonorm", 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5}), values(lit));
    reset_print();
    // A length of 3 keeps the first three values and warns about the rest.
    H cut(make(maketable, {"literal", "nonorm", 3, 1, 2, 3, 4, 5}));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), values(cut));
    EXPECT_NE(std::string::npos, allMessages().find("Table is large enough for only 3 numbers."));
    reset_print();
    // With no values at all, no table is made and the error is fatal.
    EXPECT_EQ(nullptr, make(maketable, {"literal", 0}));
    EXPECT_NE(std::string::npos, allMessages().find("FATAL"));

    char path[] = "/tmp/sonovar_textXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only 1.5, -2 and 3e2 read as numbers. "junk" and the "xyz" after 3e2 are not numbers and
    // bring the warning.
    const char text[] = "1.5 junk -2 3e2xyz";
    ASSERT_EQ((ssize_t) sizeof text - 1, write(fd, text, sizeof text - 1));
    close(fd);
    reset_print();
    // Three values read into a table of five leaves two padding zeros, reported as such.
    H tf(make(maketable, {"textfile", "nonorm", 5, path}));
    EXPECT_EQ((std::vector<double>{1.5, -2, 300, 0, 0}), values(tf));
    EXPECT_NE(std::string::npos,
              allMessages().find("Only 3 values loaded into table, followed by 2 padding zeros."));
    EXPECT_NE(std::string::npos,
              allMessages().find("File contains some text that can't be converted to a number."));
    std::remove(path);

    reset_print();
    // A missing sound file is reported with the system's reason.
    EXPECT_EQ(nullptr, make(maketable, {"soundfile", 0, "/nonexistent-folder/x.wav"}));
    EXPECT_NE(std::string::npos, allMessages().find("No such file or directory"));
}

// Text-file tables read regular files of a bounded size only: a FIFO or a
// terminal would hold the parse, a device would be read for ever and
// standard input would be taken from the host.
TEST_F(TableTypes, TextFilesAreBoundedRegularFiles) {
    // Reports a file as read unless it was refused with the "not a regular file" message.
    hostile::expectReadsOnlyRegularFiles([](const std::string &file) {
        reset_print();
        H t(make(maketable, {"textfile", 10, file.c_str()}));
        return t || allMessages().find("\": not a regular file.") == std::string::npos;
    });
    hostile::Paths p;
    const std::string big = p.fresh("big.txt");
    {
        // Sparse: 64 MB and one byte that take no room.
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // The file's size is 64 MiB plus one byte, refused as too large before any reading.
        ASSERT_EQ(ftruncate(fd, (64 << 20) + 1), 0);
        close(fd);
    }
    reset_print();
    EXPECT_EQ(nullptr, make(maketable, {"textfile", 10, big.c_str()}));
    EXPECT_NE(std::string::npos, allMessages().find("Can't open file \"" + big + "\": too large."));
    reset_print();
    EXPECT_EQ(nullptr, make(maketable, {"textfile", 10, p.fresh("missing").c_str()}));
    // The expected message calls fresh("missing") again, so it matches only if fresh returns the
    // same path for the same name. A missing file gets no reason after the name.
    EXPECT_NE(std::string::npos, allMessages().find("Can't open file \"" + p.fresh("missing") + "\"."));
}

// A file that reports no size and never ends (the process's page map holds
// eight bytes for every page of its address space, hundreds of GB) is read
// only up to the limit, counted in the bytes actually read.
TEST_F(TableTypes, TextFilesStopAtTheLimitWhateverTheirReportedSize) {
    // The test needs a readable page map, so it is skipped where there is none.
    if (access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no /proc/self/pagemap";
    reset_print();
    EXPECT_EQ(nullptr, make(maketable, {"textfile", 10, "/proc/self/pagemap"}));
    EXPECT_NE(std::string::npos, allMessages().find("Can't open file \"/proc/self/pagemap\": too large."))
        << allMessages();
}

}  // namespace
