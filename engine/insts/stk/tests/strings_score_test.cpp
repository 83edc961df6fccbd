// The string instruments played from score text through the engine: the
// bowed string's pitch under its vibrato (by autocorrelation) and loudness,
// the banded waveguide plucked and bowed, what they refuse and that
// out-of-range p-fields play without harm. Notes start one block (512
// frames) after the call. No legacy function table exists in this program.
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

class Strings : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine(2, 512);
        flush_sched();
        reset_print();
        ASSERT_EQ(0, sonovar_test::parse("vib = maketable(\"wave\", 1000, \"sine\")"));
    }

    static Sound play(const std::string &score, int blocks = 180) {
        flush_sched();
        Sound out = sonovar_test::playStereo(score, blocks);
        EXPECT_FALSE(out.left.empty()) << score;
        return out;
    }
};

double peak(const std::vector<double> &x, std::size_t begin = 0, std::size_t end = 0) {
    if (end == 0) end = x.size();
    double m = 0.0;
    for (std::size_t i = begin; i < end; ++i) m = std::fmax(m, std::fabs(x[i]));
    return m;
}

// The fundamental over 4,096 samples from `begin`, 50 Hz to `top`.
double pitch(const std::vector<double> &x, std::size_t begin, double top = 2000.0) {
    return measure::pitch(x, begin, 4096, kRate, 50.0, top);
}

const char *kBowed = "MBOWED(0, 2, 10000, 220, 4, 6, %g, 0.5, 0.2, 0.5, 0.5, vib)";

std::string bowed(double depth) {
    char text[128];
    std::snprintf(text, sizeof text, kBowed, depth);
    return text;
}

// The string starts in the fundamental's regime; from about 0.35 s on it
// slips twice a period and its second harmonic leads, so later windows are
// measured below the octave (up to 300 Hz): the period of the string itself.
TEST_F(Strings, BowedVibratoStaysAboveItsFrequency) {
    const Sound s = play(bowed(0.01));
    for (int at = kStart + 2205; at + 6000 < kStart + 2 * 44100; at += 2205) {
        const double hz = pitch(s.left, at, at < kStart + 13000 ? 2000.0 : 300.0);
        EXPECT_GE(hz, 219.0) << at;
        EXPECT_LE(hz, 227.0) << at;
    }
    EXPECT_NEAR(1500.0, peak(s.left), 150.0);
    EXPECT_NEAR(1500.0, peak(s.right), 150.0);
    const Sound again = play(bowed(0.01));
    EXPECT_EQ(s.left, again.left);
    EXPECT_EQ(s.right, again.right);
}

TEST_F(Strings, BowedWithoutVibratoDepthHoldsItsPitch) {
    const Sound s = play(bowed(0.0));
    for (int at = kStart + 2205; at + 6000 < kStart + 2 * 44100; at += 4410)
        EXPECT_NEAR(221.0, pitch(s.left, at, at < kStart + 13000 ? 2000.0 : 300.0), 1.0) << at;
}

// Where in the messages `text` first appears; -1 when nowhere.
int firstSaying(const std::string &text) {
    const std::vector<std::string> all = sonovar_test::messages();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// The messages that hold `text`, in order.
std::vector<std::string> saying(const std::string &text) {
    std::vector<std::string> out;
    for (const std::string &m : sonovar_test::messages())
        if (m.find(text) != std::string::npos) out.push_back(m);
    return out;
}

TEST_F(Strings, BowedRefusesMissingCurves) {
    // The table lookup names the empty slot first.
    const struct {
        const char *score, *lookup, *message;
    } cases[] = {
        {"MBOWED(0, 1, 10000, 220, 4, 6, 0.01, 0.5, 0.2)", "You haven't allocated function 2 yet!",
         "no bow pressure in function slot 2 or p9"},
        {"MBOWED(0, 1, 10000, 220, 4, 6, 0.01, 0.5, 0.2, 0.5)", "You haven't allocated function 3 yet!",
         "no bow position in function slot 3 or p10"},
        {"MBOWED(0, 1, 10000, 220, 4, 6, 0.01, 0.5, 0.2, 0.5, 0.5)", nullptr,
         "no vibrato waveform in function slot 4 or p11"},
    };
    for (const auto &c : cases) {
        reset_print();
        const Sound s = play(c.score, 20);
        const int refusal = firstSaying(c.message);
        EXPECT_GE(refusal, 0) << c.score;
        if (c.lookup) {
            const int lookup = firstSaying(c.lookup);
            EXPECT_GE(lookup, 0) << c.score;
            EXPECT_LT(lookup, refusal) << c.score;
        }
        EXPECT_TRUE(sonovar_test::said("MBOWED")) << c.score;
        EXPECT_EQ(0.0, peak(s.left)) << c.score;
    }
}

TEST_F(Strings, BowedRefusesAPositionThatIsNotANumberOnce) {
    ASSERT_EQ(0, sonovar_test::parse("hv = 10^300\niv = hv * hv\nnv = iv - iv"));
    ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 4\")"));
    for (const char *position : {"iv", "-iv", "nv"}) {
        reset_print();
        const Sound s = play(
            std::string("MBOWED(0, 1, 10000, 220, 4, 6, 0.01, 0.5, 0.2, 0.5, ") + position + ", vib)", 20);
        const std::vector<std::string> refusal = saying("Bow position (p10) must be a finite number.");
        ASSERT_EQ(1u, refusal.size()) << position << ": " << sonovar_test::allMessages();
        EXPECT_NE(std::string::npos, refusal[0].find("MBOWED")) << refusal[0];
        EXPECT_TRUE(saying("setDelay").empty()) << position;
        EXPECT_EQ(0.0, peak(s.left)) << position;
    }
    ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 2\")"));
}

TEST_F(Strings, BowedVibratoRateOfZeroHoldsThePitch) {
    // The wave stands at its first point (0): the string stays at p3 (1 + p6).
    // p5 = 0 is also the bowing amplitude: a slow bow, a quiet note.
    const Sound s = play("MBOWED(0, 1, 10000, 220, 0, 0, 0.01, 0.5, 0.2, 0.5, 0.5, vib)", 90);
    EXPECT_NEAR(223.2, pitch(s.left, kStart + 2205), 1.0);
    EXPECT_GT(peak(s.left), 20.0);
}

TEST_F(Strings, BowedBelowTheLongestStringIsClampedWithAdviceOncePerNote) {
    // The string is retuned on every frame, each time too long for the neck:
    // the advice comes once per note, in the note's name. A huge finite
    // position asks too much of the neck and too little of the bridge.
    const struct {
        const char *score;
        std::vector<std::string> advice;
        bool sounds;
    } cases[] = {
        {"MBOWED(0, 0.5, 10000, 30, 4, 6, 0.01, 0.5, 0.2, 0.5, 0, vib)",
         {"MBOWED:  DelayL: setDelay (", ") too big!"},
         true},
        {"MBOWED(0, 0.5, 10000, 220, 4, 6, 0.01, 0.5, 0.2, 0.5, 10^30, vib)",
         {"MBOWED:  DelayL: setDelay (392909", ") too big!", "MBOWED:  DelayL: setDelay (-392909",
          ") less than zero!"},
         false},
    };
    ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 4\")"));
    for (const auto &c : cases) {
        for (int note = 0; note < 2; ++note) {
            reset_print();
            const Sound s = play(c.score, 50);
            const std::vector<std::string> all = saying("setDelay");
            ASSERT_EQ(c.advice.size() / 2, all.size()) << c.score << ": " << sonovar_test::allMessages();
            for (std::size_t i = 0; i < all.size(); ++i) {
                EXPECT_EQ(0u, all[i].find(c.advice[2 * i])) << all[i];
                EXPECT_NE(std::string::npos, all[i].find(c.advice[2 * i + 1])) << all[i];
            }
            if (c.sounds) {
                EXPECT_GT(peak(s.left), 10.0) << c.score;
            }
        }
    }
    ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 2\")"));
}

TEST_F(Strings, BandedPluckedDecaysAndBowedSustains) {
    // p8 decides: 0 plucks even with p5 = 1, 0.5 bows even with p5 = 0.
    const Sound plucked = play("MBANDEDWG(0, 2, 2000, 440, 0, 1, 1, 0, 0, 1, 0)");
    const Sound bowed = play("MBANDEDWG(0, 2, 2000, 440, 0, 0, 1, 2, 0.5, 1, 0)");
    const std::size_t late = kStart + 70000;
    EXPECT_GT(peak(plucked.left, kStart, kStart + 4410), 100.0);
    EXPECT_LT(peak(plucked.left, late, late + 4410), 0.5 * peak(plucked.left, kStart, kStart + 4410));
    EXPECT_GT(peak(bowed.left, late, late + 4410), 100.0);
}

TEST_F(Strings, BandedVelocityOfOnesIsAdvisedOncePerNote) {
    ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 4\")"));
    reset_print();
    play("MBANDEDWG(0, 1, 2000, 440, 0, 0, 1, 3, 0.5, 1, 0, 0.5)", 10);
    int count = 0;
    for (const std::string &m : sonovar_test::messages())
        count += m.find("Setting velocity curve to all 1's.") != std::string::npos;
    ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 2\")"));
    EXPECT_EQ(1, count);
}

TEST_F(Strings, OutOfRangeFieldsPlayWithoutHarm) {
    // h is 1e30, t 1e-30.
    ASSERT_EQ(0, sonovar_test::parse("h = 1000000 * 1000000 * 1000000 * 1000000 * 1000000"));
    ASSERT_EQ(0, sonovar_test::parse("t = 1 / h"));
    const char *scores[] = {
        "MBOWED(0, 0.3, h*h, h*h, h*h, -h*h, h*h, h*h, h*h, h*h, h*h, vib)",
        "MBOWED(0, 0.3, 10000, -220, -5, -3, -2, 2, -1, -7, 9, vib)",
        "MBOWED(0, 0.3, 10000, t*t, t, t, 0.5, 0.5, 1, 0.5, 0.5, vib)",
        "MBOWED(0, 0.3, 10000, 0, h, h, h, 0.5, 1, 0.5, -h, vib)",
        "MBANDEDWG(0, 0.3, h*h, h*h, h*h, h*h, h*h, h*h, h*h, h*h, h*h, h*h, h*h)",
        "MBANDEDWG(0, 0.3, 1000, -h*h, -h*h, -h*h, -h*h, -h*h, -h*h, -h*h, -h*h, -h*h, -h*h)",
        "MBANDEDWG(0, 0.3, 1000, t*t, 5, 1, 1, -1, 0.5, 50, 2, -3, h)",
        "MBANDEDWG(0, 0.3, 1000, 440, 0.5, 1, 1, 2.9)",
        "MBANDEDWG(0, 0.3)",
        "MBOWED(0, 0)",
    };
    for (const char *score : scores) play(score, 30);
    // The engine still plays afterwards.
    EXPECT_GT(peak(play(bowed(0.0), 30).left), 100.0);
}

}  // namespace
