// The room settings and the room model's parts against hand-worked values:
// mean free path, reverberator lengths, primes, the one-pole filter, and the
// settings functions' messages and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common.h"
#include "engine_fixture.h"
#include "klavfuns.h"
#include "sox_files.h"

using namespace sonovar_test;

namespace {

// Sets print level 4 so the settings functions' informational messages are captured as well as
// their errors, and clears the capture so each test sees only its own output.
class RoomSettings : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        Option::print(4);
        reset_print();
    }
    void TearDown() override { Option::print(2); }
};

// No fixture here, so the engine is started and the print level raised by hand, and restored at
// the end.
TEST(RoomModel, FortyByThirtyByTwelveFeet) {
    startEngine();
    Option::print(4);
    reset_print();
    Room room;
    room.front = 20;
    room.back = -20;
    room.right = 15;
    room.left = -15;
    room.ceiling = 12;
    // 2 x 4V / S / 1080 s: V = 14,400 ft3, S = 4,080 ft2, 26.14 ms.
    EXPECT_EQ(1153, MFP_samps(44100, room));
    EXPECT_TRUE(said("This room is 40.0 ft. long,")) << allMessages();
    EXPECT_TRUE(said(" 30.0 ft. wide, & 12.0 ft. high.\n"));
    EXPECT_TRUE(said("The average delay is 26.14 ms.\n"));
    int lengths[2][kUnits];
    // Every expected length is prime, and the third length of the first row is the mean free path
    // of 1,153 itself.
    unitLengths(1153, lengths);
    const int expected[2][kUnits] = {{947, 1061, 1153, 1283, 1361, 1481},
                                     {937, 1087, 1151, 1303, 1399, 1439}};
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < kUnits; ++i) EXPECT_EQ(expected[r][i], lengths[r][i]) << r << " " << i;
    // hypot(120, 30) ft at 1,080 ft/s, plus 32 samples.
    EXPECT_EQ(5082, tapLineFor(44100, room));
    // Restored by hand because there is no TearDown.
    Option::print(2);
}

TEST(RoomModel, PrimesAndTheirSearch) {
    const int *primes = primeTable();
    EXPECT_EQ(2, primes[0]);
    EXPECT_EQ(541, primes[99]);
    EXPECT_EQ(7919, primes[999]);
    EXPECT_EQ(48611, primes[kPrimes - 1]);
    // 941 and 947 are both three away from 944, and the search returns the larger; a request past
    // the table's last entry returns that last prime.
    EXPECT_EQ(947, close_prime(944, kPrimes, primes));
    EXPECT_EQ(48611, close_prime(60000, kPrimes, primes));
}

TEST(RoomModel, OnePoleIsThreeDecibelsDownAtItsCutoff) {
    PathFilter f;
    // The cutoff is 0.045 of the sample rate; the test also checks that the gain is 1 minus the
    // coefficient.
    toneset(44100, 1984.5, true, f);
    EXPECT_NEAR(0.75512, f.coef, 1e-5);
    EXPECT_NEAR(1.0 - 0.75512, f.gain, 1e-5);
    // A sine through the filter, measured after it settles.
    std::vector<double> x(44100);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2 * M_PI * 1984.5 * i / 44100.0);
    // The sine is filtered in place in blocks of 256 (the last holds 68 frames), and f is reused
    // across calls, so the result depends on the filter carrying its state from block to block.
    for (size_t at = 0; at < x.size(); at += 256)
        wall(x.data() + at, static_cast<int>(std::min<size_t>(256, x.size() - at)), f);
    double peak = 0.0;
    // Only the second half is measured, after the start-up transient; -3.01 dB is an amplitude of
    // about 0.7071.
    for (size_t i = 22050; i < x.size(); ++i) peak = std::fmax(peak, std::fabs(x[i]));
    EXPECT_NEAR(-3.01, 20 * std::log10(peak), 0.02);
}

TEST(RoomModel, EarFiltersKeepTheirStatedShape) {
    // Row 0 is a unit impulse at the centre tap 16; the symmetry check below centres every row on
    // that same tap, which the direct-sound moment in the PLACE ear test relies on.
    for (int j = 0; j < kFirTaps; ++j) EXPECT_EQ(j == 16 ? 1.0 : 0.0, FIRDATA[0][j]) << j;
    EXPECT_NEAR(1.6488, FIRDATA[6][16], 1e-4);
    EXPECT_NEAR(0.8315, FIRDATA[12][16], 1e-4);
    for (int i = 0; i < 24; ++i) {
        double sum = 0.0;
        for (int j = 0; j < kFirTaps; ++j) {
            sum += FIRDATA[i][j];
            EXPECT_DOUBLE_EQ(FIRDATA[i][j], FIRDATA[i][32 - j]) << i << " " << j;
        }
        if (i == 6) {
            EXPECT_NEAR(1.59, sum, 1e-6);
        }
        if (i == 12) {
            EXPECT_NEAR(1.06, sum, 1e-6);
        }
        EXPECT_GE(sum, 0.70 - 1e-6) << i;
        EXPECT_LE(sum, 1.59 + 1e-6) << i;
    }
    // 37.5 degrees lies halfway between rows 2 and 3; 15 taps start at tap 9.
    double coefs[15], history[16];
    // A non-zero history entry shows that setfir clears the whole history, not only the taps it
    // fills.
    history[3] = 7.0;
    // 24 rows over a turn are 15 degrees apart, so 37.5 degrees is row 2.5; (33 - 15) / 2 = 9
    // gives the first tap.
    setfir(37.5 * M_PI / 180.0, 15, true, coefs, history);
    for (int j = 0; j < 15; ++j)
        EXPECT_NEAR((FIRDATA[2][9 + j] + FIRDATA[3][9 + j]) / 2, coefs[j], 1e-7) << j;
    for (double h : history) EXPECT_EQ(0.0, h);
    // 352.5 degrees blends the last row with the first.
    double c33[33], h34[34];
    // 352.5 / 15 = 23.5, so the blend wraps from the last row to row 0, whose centre tap is 1.
    setfir(352.5 * M_PI / 180.0, 33, true, c33, h34);
    EXPECT_NEAR((FIRDATA[23][16] + 1.0) / 2, c33[16], 1e-7);
}

TEST_F(RoomSettings, MessagesOfTheSettings) {
    struct Case {
        const char *score;
        const char *message;
    };
    // A pattern factor of 2 is reported as 1.0; a room with front below back, right below left, or
    // zero height gives the same refusal.
    const Case cases[] = {
        {"space(20, 15, -20, -15, 12, 3)", "*** FATAL ERROR:  Not enough args for `space'"},
        {"space(-20, 15, 20, -15, 12, 3, 1)", "*** FATAL ERROR:  The room must have front > back"},
        {"space(20, -15, 20, 15, 12, 3, 1)", "*** FATAL ERROR:  The room must have front > back"},
        {"space(20, 15, -20, -15, 0, 3, 1)", "*** FATAL ERROR:  The room must have front > back"},
        {"mikes(45, 2)", "mikes:  Microphone angles: 45.0 degrees, Pattern factor: 1.0"},
        {"mikes_off()", "mikes:  Microphone usage turned off.\n"},
        {"matrix(0.5, 1)", "*** WARNING [matrix]:  Incorrect number of args.  Ignoring matrix."},
        {"matrix(0.8)", "matrix:  Default matrix.  Gain set to 0.8"},
        {"threshold(0.1)", "threshold:  Source location updated every 100.00 msec."},
        {"path(0, 1, 2, 3)", "*** FATAL ERROR [path]:  Incorrect number of args. Check triplets!"},
        {"cpath(0, 1)", "*** FATAL ERROR [cpath]:  Incorrect number of args. Check triplets!"},
        {"param(1)", "*** FATAL ERROR [param]:  Incorrect number of args. Should have 2."},
        {"cparam(1, 2, 3)", "*** FATAL ERROR [cparam]:  Incorrect number of args. Should have 2."},
        {"param(40, 41)", "*** FATAL ERROR [param]:  You haven't made function table 40."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << ": " << allMessages();
        pull(1);  // the engine goes on rendering
    }
}

TEST_F(RoomSettings, LongPathsAreRefused) {
    std::string path = "path(", cpath = "cpath(";
    // Each string is one triplet over its function's cap: 101 for path, 51 for cpath.
    for (int t = 0; t < 101; ++t) path += (t ? ", " : "") + std::to_string(t) + ", 5, 0";
    for (int t = 0; t < 51; ++t) cpath += (t ? ", " : "") + std::to_string(t) + ", 5, 0";
    parse((path + ")").c_str());
    EXPECT_TRUE(said("*** FATAL ERROR [path]:  Too many triplets: at most 100.")) << allMessages();
    reset_print();
    parse((cpath + ")").c_str());
    EXPECT_TRUE(said("*** FATAL ERROR [cpath]:  Too many triplets: at most 50.")) << allMessages();
    pull(1);
}

TEST_F(RoomSettings, MatrixRowsHoldAtMostFourSends) {
    std::string crowded = "matrix(1";
    // The first argument is the gain, then 144 entries; row 0 gets five non-zero sends, one more
    // than kMaxSends.
    for (int k = 0; k < 144; ++k) crowded += k < 5 ? ", 0.1" : ", 0";
    parse((crowded + ")").c_str());
    EXPECT_TRUE(said("*** WARNING [matrix]:  Row 0 has more than 4 non-zero entries.  Ignoring matrix."))
        << allMessages();
    EXPECT_FALSE(said("Loaded 12x12 values."));
    reset_print();
    std::string fits = "matrix(1";
    // Columns 0 to 3 of every row are non-zero, exactly four sends each.
    for (int k = 0; k < 144; ++k) fits += k % 12 < 4 ? ", 0.1" : ", 0";
    parse((fits + ")").c_str());
    EXPECT_TRUE(said("matrix:  Loaded 12x12 values.\n")) << allMessages();
    // Returns the matrix to the state the other fixtures' SetUp gives it.
    parse("matrix(0)");
}

TEST_F(RoomSettings, OldMatrixNeedsAllOfItsValues) {
    SoxDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string shortFile = dir.file("short.txt"), fullFile = dir.file("full.txt");
    FILE *f = std::fopen(shortFile.c_str(), "w");
    for (int k = 0; k < 10; ++k) std::fprintf(f, "0.5 ");
    std::fclose(f);
    f = std::fopen(fullFile.c_str(), "w");
    // Row r holds 0.7 only at column (r + 1) mod 12, so row 11 sends to column 0.
    for (int k = 0; k < 144; ++k) std::fprintf(f, "%s\n", k % 12 == (k / 12 + 1) % 12 ? "0.7" : "0");
    std::fclose(f);

    // oldmatrix reads from standard input, so stdin is reopened on each file in turn.
    ASSERT_TRUE(std::freopen(shortFile.c_str(), "r", stdin));
    parse("oldmatrix(1)");
    EXPECT_TRUE(
        said("*** ERROR [oldmatrix]: Read 10 of 144 matrix values from standard input.  Matrix unchanged."))
        << allMessages();
    reset_print();
    ASSERT_TRUE(std::freopen(fullFile.c_str(), "r", stdin));
    parse("oldmatrix(1)");
    EXPECT_TRUE(said("matrix:  Matrix loaded.\n")) << allMessages();
    parse("oldmatrix(0)");
    // Points stdin at an empty device so later reads do not see the matrix file.
    std::freopen("/dev/null", "r", stdin);
}

}  // namespace
