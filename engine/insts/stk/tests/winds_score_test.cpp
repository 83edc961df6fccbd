// The wind instruments played from score text through the engine: when they
// start, their pitch (by autocorrelation), their loudness and what their
// p-fields move. Notes start one block (512 frames) after the call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "spectrum.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kStart = 512;

using Sound = sonovar_test::Stereo;

class Winds : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine(2, 512);
        flush_sched();
        reset_print();
    }

    // Plays the score for `blocks` blocks.
    static Sound play(const std::string &score, int blocks = 90) {
        flush_sched();
        Sound out = sonovar_test::playStereo(score, blocks);
        EXPECT_FALSE(out.left.empty()) << score;
        return out;
    }
};

using measure::peak;

// The fundamental over 8,192 samples from `begin`, 50 to 2,000 Hz.
double pitch(const std::vector<double> &x, std::size_t begin) {
    return measure::pitch(x, begin, 8192, kRate);
}

double dftMagnitude(const std::vector<double> &x, double hz, std::size_t begin, std::size_t n) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = begin; i < begin + n; ++i) {
        re += x[i] * std::cos(2.0 * M_PI * hz * i / kRate);
        im -= x[i] * std::sin(2.0 * M_PI * hz * i / kRate);
    }
    return std::hypot(re, im);
}

TEST_F(Winds, PitchAndLoudness) {
    struct Case {
        const char *score;
        double hz, peak;  // peak 0: not measured
    } cases[] = {
        {"MCLAR(0, 1, 2000, 220, 0, 1, 0.5, 0.5)", 220.0, 3116},
        {"MBLOWBOTL(0, 1, 20000, 220, 0, 1, 0.5)", 220.2, 3427},
        {"MSAXOFONY(0, 1, 5000, 220, 0, 1, 0.5, 0.5, 0.2, 0.5)", 220.5, 6271},
        {"MBLOWHOLE(0, 1, 5000, 220, 0, 1, 0.5, 0, 0, 0.5)", 219.9, 0},
        {"MBLOWHOLE(0, 1, 5000, 220, 0, 1, 0.5, 1, 0, 0.5)", 228.8, 0},
        {"MBRASS(0, 1, 1000, 220, 403, 440, 1, 0.5)", 449.7, 0},
    };
    for (const Case &c : cases) {
        const Sound s = play(c.score);
        EXPECT_NEAR(pitch(s.left, kStart + 22050), c.hz, 1.0) << c.score;
        EXPECT_EQ(s.left, s.right) << c.score;  // pan 0.5
        if (c.peak > 0) {
            EXPECT_NEAR(peak(s.left), c.peak, 0.01 * c.peak) << c.score;
        }
    }
}

TEST_F(Winds, ClarinetSpeaksWhenTheBoreReturns) {
    const Sound s = play("MCLAR(0, 1, 2000, 220, 0, 1, 0.5, 0.5)", 4);
    for (int i = 0; i < 610; ++i) ASSERT_EQ(s.left[i], 0.0) << i;
    EXPECT_EQ(s.left[610], 42.0);
}

TEST_F(Winds, BottleSpeaksOnItsFirstFrame) {
    const Sound s = play("MBLOWBOTL(0, 1, 20000, 220, 0, 1, 0.5)", 4);
    for (int i = 0; i < kStart; ++i) ASSERT_EQ(s.left[i], 0.0) << i;
    EXPECT_EQ(s.left[kStart], 2602.0);
}

TEST_F(Winds, SaxophoneSecondHarmonicIsStrongest) {
    const Sound s = play("MSAXOFONY(0, 1, 5000, 220, 0, 1, 0.5, 0.5, 0.2, 0.5)");
    const double f0 = pitch(s.left, kStart + 22050);
    double strongest = 0.0;
    int which = 0;
    for (int k = 1; k <= 8; ++k) {
        const double m = dftMagnitude(s.left, k * f0, kStart + 11025, 22050);
        if (m > strongest) {
            strongest = m;
            which = k;
        }
    }
    EXPECT_EQ(which, 2);
}

TEST_F(Winds, WithoutNoiseTwoRunsAreIdentical) {
    for (const char *score :
         {"MCLAR(0, 0.3, 2000, 220, 0, 1, 0.5, 0.3)", "MBLOWBOTL(0, 0.3, 20000, 220, 0, 1, 0.3)",
          "MSAXOFONY(0, 0.3, 5000, 220, 0, 1, 0.5, 0.5, 0.2, 0.3)",
          "MBLOWHOLE(0, 0.3, 5000, 220, 0, 1, 0.5, 0, 0, 0.3)"}) {
        const Sound a = play(score, 30), b = play(score, 30);
        EXPECT_GT(peak(a.left), 100) << score;
        EXPECT_EQ(a.left, b.left) << score;
        EXPECT_EQ(a.right, b.right) << score;
    }
}

TEST_F(Winds, NoBreathIsExactSilence) {
    for (const char *score :
         {"MBRASS(0, 0.3, 1000, 220, 403, 440, 1, 0.5, 0)", "MCLAR(0, 0.3, 2000, 220, 1, 1, 0.5, 0.5, 0)",
          "MBLOWBOTL(0, 0.3, 20000, 220, 1, 1, 0.5, 0)",
          "MBLOWHOLE(0, 0.3, 5000, 220, 1, 1, 0.5, 0.5, 1, 0.5, 0)",
          "MSAXOFONY(0, 0.3, 5000, 220, 1, 1, 0.5, 0.5, 0.2, 0.5, 0)"}) {
        const Sound s = play(score, 30);
        EXPECT_EQ(peak(s.left) + peak(s.right), 0.0) << score;
    }
}

TEST_F(Winds, NotANumberFrequencyLeavesTheBrassBore) {
    // The slide sets the bore at the start, so a frequency that is not a
    // number changes nothing at all.
    const Sound tuned = play("MBRASS(0, 0.5, 1000, 220, 403, 440, 1, 0.5)", 50);
    const Sound nan = play("MBRASS(0, 0.5, 1000, (1.e308*10) - (1.e308*10), 403, 440, 1, 0.5)", 50);
    EXPECT_GT(peak(tuned.left), 100);
    EXPECT_EQ(nan.left, tuned.left);
    EXPECT_EQ(nan.right, tuned.right);
}

TEST_F(Winds, TablesMoveParametersAtControlRate) {
    // Each note's p-field steps half-way through; the pitch before and after
    // (after < 0: some other pitch, at least 20 Hz away).
    struct Case {
        const char *score;
        double before, after;
    } cases[] = {
        {"MCLAR(0, 1, 2000, 220 * maketable(\"line\", \"nonorm\", 1000, 0,1, 1,1, 1.01,1.5, 2,1.5), 0, 1, "
         "0.5, 0.5)",
         220.0, 330.0},
        {"MBLOWBOTL(0, 1, 20000, 220 * maketable(\"line\", \"nonorm\", 1000, 0,1, 1,1, 1.01,1.5, 2,1.5), 0, "
         "1, 0.5)",
         220.2, 330.0},
        // Bore 403 samples, then 2 rate / 330 + 3 = 270.3 samples.
        {"MBRASS(0, 1, 1000, maketable(\"line\", \"nonorm\", 1000, 0,220, 1,220, 1.01,330, 2,330), 403, 440, "
         "1, 0.5)",
         449.7, -1},
        // The tone hole opens half-way through.
        {"MBLOWHOLE(0, 1, 5000, 220, 0, 1, 0.5, maketable(\"line\", \"nonorm\", 1000, 0,0, 1,0, 1.01,1, "
         "2,1), 0, 0.5)",
         219.9, 228.8},
    };
    for (const Case &c : cases) {
        const Sound s = play(c.score);
        EXPECT_NEAR(pitch(s.left, kStart + 8000), c.before, 1.5) << c.score;
        const double after = pitch(s.left, kStart + 30000);
        if (c.after > 0) {
            EXPECT_NEAR(after, c.after, 2.0) << c.score;
        } else {
            EXPECT_GT(std::fabs(after - c.before), 20.0) << c.score;
        }
    }
}

TEST_F(Winds, SlidePastTheBoreKeepsSounding) {
    // The slide rises past the bore's 883 samples: the bore runs at its
    // longest, and the note says so once, in its own name, however many new
    // values go beyond it.
    ASSERT_EQ(sonovar_test::parse("set_option(\"print = 4\")"), 0);
    reset_print();
    const Sound s = play(
        "MBRASS(0, 1, 1000, 220, maketable(\"line\", \"nonorm\", 1000, 0,400, 1,1200), 440, 1, 0.5)", 90);
    std::vector<std::string> tooBig;
    for (const std::string &m : sonovar_test::messages())
        if (m.find("too big!") != std::string::npos) tooBig.push_back(m);
    ASSERT_EQ(sonovar_test::parse("set_option(\"print = 2\")"), 0);
    ASSERT_EQ(1u, tooBig.size());
    EXPECT_EQ(0u, tooBig[0].find("MBRASS:  DelayA: setDelay (")) << tooBig[0];
    EXPECT_GT(peak(std::vector<double>(s.left.begin() + kStart + 40000, s.left.begin() + kStart + 44000)),
              10);
}

}  // namespace
