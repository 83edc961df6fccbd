// The bin groups of SPECTACLE2 and SPECTEQ2 as their listings show them:
// groups from a frequency range (hand-worked for N = 1,024 at 44.1 kHz,
// 43.06640625 Hz a bin), from a bin-mapping table, a range too short for
// its table, and when each listing appears (once).
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class BinGroups : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 4\")"));
            const std::string in = constant(1000, 0.2);
            ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
        }
    }
    // What parsing `score` and pulling `blocks` blocks print on standard
    // output.
    static std::string listing(const std::string &score, int blocks) {
        testing::internal::CaptureStdout();
        sonovar_test::parse(score.c_str());
        sonovar_test::pull(blocks);
        return testing::internal::GetCapturedStdout();
    }
    static int count(const std::string &text, const std::string &piece) {
        int n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }
};

const char *const kRule = "------------------------------------------\n";

TEST_F(BinGroups, RangesAndMapsListTheirGroups) {
    const std::string ten = "maketable(\"literal\", \"nonorm\", 0, 0,0,0,0,0,0,0,0,0,0)";
    const std::string four = "maketable(\"literal\", \"nonorm\", 0, 0,0,0,0)";
    const std::string map = "maketable(\"literal\", \"nonorm\", 0, 3,3,4)";
    const std::string three = "maketable(\"literal\", \"nonorm\", 0, 0,0,0)";
    struct Case {
        std::string score, expected;
    } cases[] = {
        // Ten entries over the whole range: one bin, then groups growing by
        // one bin, the last entry but one taking the rest below the Nyquist
        // bin.
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4, " + ten + ", 0, 0)",
         std::string("\nSPECTEQ2:  EQ table bin groups\n") + kRule +
             "  [0]\t0 Hz\n"
             "  [1]\t43 Hz\n"
             "  [2]\t86-129 Hz (2 bins)\n"
             "  [3]\t172-258 Hz (3 bins)\n"
             "  [4]\t301-431 Hz (4 bins)\n"
             "  [5]\t474-646 Hz (5 bins)\n"
             "  [6]\t689-904 Hz (6 bins)\n"
             "  [7]\t947-1206 Hz (7 bins)\n"
             "  [8]\t1249-22007 Hz (483 bins)\n"
             "  [9]\t22050 Hz\n\n"},
        // A range of 0 to 0 is the whole range.
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4, " + four + ", 0, 0)",
         std::string("\nSPECTEQ2:  EQ table bin groups\n") + kRule +
             "  [0]\t0 Hz\n"
             "  [1]\t43 Hz\n"
             "  [2]\t86-22007 Hz (510 bins)\n"
             "  [3]\t22050 Hz\n\n"},
        // Counts 3, 3, 4 over the 9 bins of N = 16 (2,756.25 Hz a bin): the
        // last count is cut to the bins left.
        {"SPECTEQ2(0, 0, 0.1, 1, 16, 16, 0, 4, " + three + ", 0, 0, " + map + ")",
         std::string("\nSPECTEQ2:  EQ table bin groups\n") + kRule +
             "  [0]\t0-5513 Hz (3 bins)\n"
             "  [1]\t8269-13781 Hz (3 bins)\n"
             "  [2]\t16538-22050 Hz (3 bins)\n\n"},
        // 1,000 to 1,100 Hz holds bins 24 and 25 only: 7 of the 10 entries
        // are ignored, leaving 0 below, 1 inside and 2 above.
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4, " + ten + ", 1000, 1100)",
         std::string("\nSPECTEQ2:  EQ table bin groups\n") + kRule +
             "  [0]\t0-991 Hz (24 bins)\n"
             "  [1]\t1034-1077 Hz (2 bins)\n"
             "  [2]\t1120-22050 Hz (487 bins)\n\n"},
    };
    for (const Case &c : cases) {
        reset_print();
        EXPECT_EQ(c.expected, listing(c.score, 4)) << c.score;
    }
    EXPECT_TRUE(
        sonovar_test::said("Control table of size 10 too large for frequency range...ignoring last 7 values"))
        << sonovar_test::allMessages();
}

TEST_F(BinGroups, EachListingAppearsOnceEvenForALowBelowZero) {
    const std::string four = "maketable(\"literal\", \"nonorm\", 0, 0,0,0,0)";
    // The delay groups are listed when the note is parsed, the EQ groups at
    // its first update; a low of -100 Hz is clamped to 0 once, not at every
    // update.
    testing::internal::CaptureStdout();
    sonovar_test::parse(("SPECTACLE2(0, 0, 0.1, 1, 1, 0, 1024, 1024, 0, 4, " + four + ", " + four + ", " +
                         four + ", -100, 0, -100, 0)")
                            .c_str());
    const std::string atParse = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, count(atParse, "SPECTACLE2:  delay table bin groups\n")) << atParse;
    EXPECT_EQ(0, count(atParse, "EQ table")) << atParse;
    const std::string played = listing("", 20);
    EXPECT_EQ(1, count(played, "SPECTACLE2:  EQ table bin groups\n")) << played;
    EXPECT_EQ(0, count(played, "delay table")) << played;
    EXPECT_EQ(1, count(played, "  [2]\t86-22007 Hz (510 bins)\n")) << played;

    const std::string eq = listing("SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4, " + four + ", -100, 0)", 20);
    EXPECT_EQ(1, count(eq, "SPECTEQ2:  EQ table bin groups\n")) << eq;
}

TEST_F(BinGroups, AMappedEntryEqualisesItsOwnBins) {
    // Bins 0-99 (to 4,264 Hz) take entry 0, the rest entry 1 at -20 dB.
    const std::string tones = [this] {
        Signal v(static_cast<std::size_t>(0.5 * 44100));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = 5000 * std::sin(2 * M_PI * 1000 * i / 44100.0) +
                   5000 * std::sin(2 * M_PI * 8000 * i / 44100.0);
        return samples("tones.wav", v);
    }();
    testing::internal::CaptureStdout();
    const Stereo out = process(
        tones,
        "SPECTEQ2(0, 0, 0.5, 1, 1024, 1024, 0, 4, maketable(\"literal\", \"nonorm\", 0, 0, -20), 0, 0, "
        "maketable(\"literal\", \"nonorm\", 0, 100, 413), 0, 0, 1)",
        0.6);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(5000, gainAt(out.left, 1000, 4096, 20000), 10);
    EXPECT_NEAR(500, gainAt(out.left, 8000, 4096, 20000), 10);
}

}  // namespace
