// The plucked-string instruments played from score text and measured:
// pitch by partials and autocorrelation, decay, fret changes, glides,
// refusals, repeatability and a parse thread retuning a sounding string.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"
#include "engine_fixture.h"
#include "spectrum.h"
#include "strum.h"
#include "ugens.h"

using namespace sonovar_test;

namespace {

constexpr double kRate = 44100.0;

double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// The frequency near `hz` (within 20 cents) where a Hann-windowed DFT of
// x[begin, begin + n) peaks.
double partialNear(const std::vector<double> &x, double hz, std::size_t begin, std::size_t n) {
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) w[i] = x[begin + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    double best = 0.0, bestHz = hz;
    for (double c = -20.0; c <= 20.0; c += 0.1) {
        const double f = hz * std::pow(2.0, c / 1200.0);
        const double m = std::abs(measure::bin(w, f, kRate));
        if (m > best) {
            best = m;
            bestHz = f;
        }
    }
    return bestHz;
}

double rmsDb(const std::vector<double> &x, std::size_t begin, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = begin; i < begin + n; ++i) s += x[i] * x[i];
    return 10.0 * std::log10(s / n);
}

class Strum : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        bus_config_reset_for_tests();
        setcurstrumq(nullptr);
        setcurdelayq(nullptr);
        reset_print();
    }
};

TEST_F(Strum, StartSoundsItsPitchAndDecays) {
    const Stereo s = playStereo("START(0, 1.2, 8.09, 1, 0.1, 20000, 1, 0.5)", 110);
    ASSERT_GT(s.left.size(), 512u + 52920u);
    // The in-loop DC blocker pulls the fundamental sharp, so the upper
    // partials carry the tuning.
    for (int k = 3; k <= 6; ++k)
        EXPECT_NEAR(0.0, cents(partialNear(s.left, 440.0 * k, 512, 8192), 440.0 * k), 3.0) << k;
    EXPECT_NEAR(100.2, kRate / measure::pitch(s.left, 512 + 2048, 4096, kRate), 0.4);
    // Decay times 1 and 0.1 s: about 28 dB down after one second.
    const double fall = rmsDb(s.left, 512, 2205) - rmsDb(s.left, 512 + 44100 - 2205, 2205);
    EXPECT_NEAR(28.0, fall, 3.0);
}

TEST_F(Strum, AFretParsedWithTheStartRetunesTheStringAtOnce) {
    const Stereo s = playStereo(
        "START(0, 1, 8.09, 2, 0.2, 20000, 1, 0.5)\n"
        "FRET(1, 1, 8.07, 2, 0.2, 0.5)",
        180);
    ASSERT_GT(s.left.size(), 512u + 88200u);
    // 8.07 is 392 Hz: the start sounds at the fret's pitch from its first
    // frame, and the fret goes on at it.
    EXPECT_NEAR(392.0, measure::pitch(s.left, 512 + 4096, 8192, kRate), 392.0 * 0.005);
    EXPECT_NEAR(392.0, measure::pitch(s.left, 512 + 44100 + 4096, 8192, kRate), 392.0 * 0.005);
}

TEST_F(Strum, ABendGlidesLinearlyInHertz) {
    ASSERT_EQ(0, parse("makegen(2, 24, 1000, 0,0, 1,1)"));
    // A short pluck leaves the string ringing for the bend to carry.
    const Stereo s = playStereo(
        "START(0, 0.01, 8.00, 10, 2, 20000, 1, 0.5)\n"
        "BEND(0.01, 2, 8.00, 9.00, 2, 10, 2, 0, 0.5)",
        200);
    ASSERT_GT(s.left.size(), 512u + 90000u);
    // Halfway from 261.63 to 523.25 Hz.
    const std::size_t mid = 512 + static_cast<std::size_t>(1.01 * kRate);
    EXPECT_NEAR(392.4, measure::pitch(s.left, mid - 1024, 2048, kRate), 392.4 * 0.01);
    // And a quarter of the way.
    const std::size_t quarter = 512 + static_cast<std::size_t>(0.51 * kRate);
    EXPECT_NEAR(327.0, measure::pitch(s.left, quarter - 1024, 2048, kRate), 327.0 * 0.01);
}

TEST_F(Strum, RefusalsSayWhatIsMissing) {
    struct Case {
        const char *score;
        const char *message;
    };
    const Case cases[] = {
        {"FRET(0, 1, 8.00, 1, 0.1, 0.5)",
         "[FRET]:  There is no current string: start one with START, START1 or VSTART1 first."},
        {"BEND(0, 1, 8.00, 9.00, 2, 1, 0.1, 0, 0.5)",
         "[BEND]:  There is no current string: start one with START, START1 or VSTART1 first."},
        {"START(0, 0.1, 8.00, 1, 0.1, 1000, 1, 0.5)\n"
         "FRET1(0, 1, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 1000, 0.5)",
         "[FRET1]:  There is no current feedback line: start one with START1 or VSTART1 first."},
        {"START(0, 0.1, 8.00, 1, 0.1, 1000, 1, 0.5)\nBEND(0, 1, 8.00, 9.00, 5, 1, 0.1, 0, 0.5)",
         "[BEND]:  You haven't made the glissando function (table 5)."},
        {"START1(0, 0.1, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 1000, 1, 0.5)\n"
         "VFRET1(0, 1, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 1000, 5, 7, 2, 0, 0.5)",
         "[VFRET1]:  You need to store a vibrato function in gen num. 2."},
        {"makegen(2, 10, 1000, 1)\n"
         "VSTART1(0, 1, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 1000, 1, 5, 7, 2, 1, 0, 0.5)",
         "[VSTART1]:  You need to store a vibrato amp. envelope in gen num. 3."},
    };
    for (const Case &c : cases) {
        SetUp();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
}

TEST_F(Strum, MoreThanTwoOutputsAreRefused) {
    for (const char *name : {"START", "START1", "VSTART1", "FRET", "FRET1", "VFRET1", "BEND", "BEND1"}) {
        SetUp();
        ASSERT_EQ(0, parse(("bus_config(\"" + std::string(name) + "\", \"aux 0-2 out\")").c_str()));
        parse((std::string(name) + "(0, 1, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 1000, 1, 5, 7, 2, 1, "
                                   "0, 0.5)")
                  .c_str());
        EXPECT_TRUE(said("[" + std::string(name) + "]:  Use mono or stereo output only.")) << allMessages();
    }
}

// Cases that ask the string for something extreme: each leaves the engine
// rendering, the note never saturating the output (an infinite sample
// would) and still sounding (a NaN would come out as silence).
TEST_F(Strum, ExtremeSettingsKeepTheOutputFinite) {
    struct Case {
        const char *score;
        bool sounds;
    };
    const Case cases[] = {
        // A continuing note with no string: refused, nothing sounds.
        {"FRET(0, 0.5, 8.00, 1, 0.1, 0.5)", false},
        // Distortion gain 0: no feedback, the clean string alone.
        {"START1(0, 0.5, 8.00, 1, 0.1, 0, 5, 7.00, 1, 1, 1000, 1, 0.5)", true},
        {"START1(0, 0.5, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 100, 1, 0.5)\n"
         "FRET1(0, 0.5, 8.02, 1, 0.1, 0, 5, 7.00, 1, 1, 1000, 0.5)",
         true},
        // Vibrato rates of 0 and below 0.
        {"VSTART1(0, 0.5, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 100, 1, 0, 0, 2, 1, 0, 0.5)", true},
        {"VSTART1(0, 0.5, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 100, 1, -5, -3, 2, 1, 10, 0.5)", true},
        {"START1(0, 0.5, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 100, 1, 0.5)\n"
         "VFRET1(0, 0.5, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 100, 0, 0, 2, 0, 0.5)",
         true},
        // About 50 kHz, above the rate: a one-sample loop that cannot sound.
        {"START(0, 0.5, 15.07, 1, 0.1, 10000, 1, 0.5)", false},
    };
    for (const Case &c : cases) {
        SetUp();
        ASSERT_EQ(0, parse("makegen(2, 10, 1000, 1)\nmakegen(3, 24, 1000, 0,1, 1,1)"));
        parse(c.score);
        const Stereo s = playStereo("", 50);
        ASSERT_EQ(50u * 512u, s.left.size());
        double peak = 0.0;
        for (std::size_t i = 0; i < s.left.size(); ++i)
            peak = std::fmax(peak, std::fmax(std::fabs(s.left[i]), std::fabs(s.right[i])));
        EXPECT_LT(peak, 32767.0) << c.score;
        if (c.sounds) {
            EXPECT_GT(peak, 10.0) << c.score;
        }
        // The engine goes on: a plain pluck afterwards sounds.
        const Stereo after = playStereo("START(0, 0.1, 8.00, 1, 0.1, 10000, 1, 0.5)", 6);
        EXPECT_GT(measure::peak(after.left), 100.0) << c.score;
    }
}

// Below R / 2,002 Hz the loop is held at its longest, 2,000 samples: the
// note warns, then plays the pitch that loop gives (a period of 2,000 to
// 2,002 samples) and decays. Every instrument that tunes the shared string
// does so, whether it plucks (START, START1, VSTART1) or retunes the
// current string (FRET, FRET1, VFRET1, BEND, BEND1).
TEST_F(Strum, PitchesBelowTheLongestLoopPlayItsPitchAndDecay) {
    const char *pluck = "START(0, 0.01, 8.00, 3, 1, 10000, 0, 0.5)\n";
    const char *pluck1 = "START1(0, 0.01, 8.00, 3, 1, 1, 0, 7.00, 1, 0, 10000, 0, 0.5)\n";
    const std::string cases[] = {
        "START(0, 0.6, 4.00, 3, 1, 10000, 0, 0.5)",
        "START1(0, 0.6, 4.00, 3, 1, 1, 0, 7.00, 1, 0, 10000, 0, 0.5)",
        "VSTART1(0, 0.6, 4.00, 3, 1, 1, 0, 7.00, 1, 0, 10000, 0, 1, 1, 0, 1, 0, 0.5)",
        std::string(pluck) + "FRET(0, 0.6, 4.00, 3, 1, 0.5)",
        std::string(pluck1) + "FRET1(0, 0.6, 4.00, 3, 1, 1, 0, 7.00, 1, 0, 10000, 0.5)",
        std::string(pluck1) + "VFRET1(0, 0.6, 4.00, 3, 1, 1, 0, 7.00, 1, 0, 10000, 1, 1, 0, 0, 0.5)",
        std::string(pluck) + "BEND(0, 0.6, 4.00, 4.00, 4, 3, 1, 0, 0.5)",
        std::string(pluck1) + "BEND1(0, 0.6, 4.00, 4.00, 4, 3, 1, 1, 0, 7.00, 1, 0, 10000, 0, 0.5)",
    };
    for (const std::string &score : cases) {
        SetUp();
        ASSERT_EQ(0, parse("makegen(2, 10, 1000, 1)\nmakegen(3, 24, 1000, 0,1, 1,1)\n"
                           "makegen(4, 24, 1000, 0,0, 1,1)"));
        Option::print(3);
        parse(score.c_str());
        const bool warned = said("Pitch is too low.");
        Option::print(2);
        const Stereo s = playStereo("", 55);
        ASSERT_EQ(55u * 512u, s.left.size());
        EXPECT_TRUE(warned) << score;
        const double period = kRate / measure::pitch(s.left, 512 + 4410, 8192, kRate, 18.0, 100.0);
        EXPECT_GE(period, 2000.0) << score;
        EXPECT_LE(period, 2002.0) << score;
        const double early = rmsDb(s.left, 512, 4410), late = rmsDb(s.left, 512 + 22050, 4410);
        EXPECT_GT(early, 40.0) << score;  // about 100 in 16-bit units at least
        EXPECT_GT(early - late, 1.0) << score;
    }
}

// Smoothing passes past a thousand pluck as a thousand do; a count that is
// not a finite number refuses the note, naming its field. The same for the
// strings of a note's own (STRUM2, STRUMFB).
TEST_F(Strum, SmoothingPassesAreHeldAtAThousandAndMustBeFinite) {
    const struct {
        const char *before, *after, *refusal;
    } cases[] = {
        {"START(0, 0.2, 8.00, 1, 0.1, 10000, ", ", 0.5)",
         "[START]:  Smoothing passes (p6) must be a finite number."},
        {"START1(0, 0.2, 8.00, 1, 0.1, 1, 0, 7.00, 1, 0, 10000, ", ", 0.5)",
         "[START1]:  Smoothing passes (p11) must be a finite number."},
        {"VSTART1(0, 0.2, 8.00, 1, 0.1, 1, 0, 7.00, 1, 0, 10000, ", ", 1, 1, 0, 1, 0, 0.5)",
         "[VSTART1]:  Smoothing passes (p11) must be a finite number."},
        {"STRUM2(0, 0.2, 10000, 8.00, ", ", 1, 0.5)",
         "[STRUM2]:  Smoothing passes (p4) must be a finite number."},
        {"STRUMFB(0, 0.2, 10000, 8.00, 7.00, ", ", 1, 0.1, 1, 0.5, 1, 1, 0.5)",
         "[STRUMFB]:  Smoothing passes (p5) must be a finite number."},
    };
    for (const auto &c : cases) {
        SetUp();
        ASSERT_EQ(0, parse("makegen(2, 10, 1000, 1)\nmakegen(3, 24, 1000, 0,1, 1,1)\n"
                           "hv = 10^300\niv = hv * hv\nnv = iv - iv"));
        // The pluck draws from the shared generator: each note starts it alike.
        auto play = [&](const std::string &passes) {
            srrand(1);
            return playStereo(c.before + passes + c.after, 20);
        };
        const Stereo thousand = play("1000");
        EXPECT_GT(measure::peak(thousand.left), 0.0) << c.before;
        EXPECT_EQ(thousand.left, play("10^30").left) << c.before;
        EXPECT_EQ(thousand.left, play("hv").left) << c.before;
        for (const char *passes : {"iv", "-iv", "nv"}) {
            reset_print();
            const Stereo refused = play(passes);
            EXPECT_TRUE(said(c.refusal)) << c.before << passes << ": " << allMessages();
            EXPECT_EQ(0.0, measure::peak(refused.left)) << c.before << passes;
        }
    }
}

// The strings of a note's own (STRUM2, STRUMFB) hold their pitch at 20 Hz
// and up: 4.00 (16.35 Hz) plays a period of 2,205 samples, and decays.
TEST_F(Strum, OwnStringsBelowTwentyHertzPlayTwentyAndDecay) {
    for (const char *score : {"STRUM2(0, 0.6, 10000, 4.00, 0, 3, 0.5)",
                              "STRUMFB(0, 0.6, 10000, 4.00, 7.00, 0, 3, 1, 0, 0, 1, 0, 0.5)"}) {
        const Stereo s = playStereo(score, 55);
        ASSERT_EQ(55u * 512u, s.left.size());
        EXPECT_NEAR(2205.0, kRate / measure::pitch(s.left, 512 + 4410, 8192, kRate, 18.0, 100.0), 1.0)
            << score;
        EXPECT_GT(rmsDb(s.left, 512, 4410), 40.0) << score;
        EXPECT_GT(rmsDb(s.left, 512, 4410) - rmsDb(s.left, 512 + 22050, 4410), 1.0) << score;
    }
}

// A string is freed once neither a note nor the current pointer holds it.
TEST_F(Strum, AStringLivesWhileANoteOrTheCurrentPointerHoldsIt) {
    ASSERT_EQ(0, parse("START(0, 0.1, 8.00, 1, 0.1, 1000, 1, 0.5)"));
    StrumQueue *first = curstrumq;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2, first->refcount());  // the note's and the current pointer's
    ASSERT_EQ(0, parse("FRET(0, 0.1, 8.02, 1, 0.1, 0.5)"));
    EXPECT_EQ(3, first->refcount());
    pull(12);   // both notes end
    parse("");  // and are destroyed, releasing theirs
    EXPECT_EQ(1, first->refcount());
    RefCounted::ref(first);  // the test's own, to watch the next replacement
    ASSERT_EQ(0, parse("START1(0, 0.1, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0, 1000, 1, 0.5)"));
    EXPECT_NE(first, curstrumq);
    EXPECT_EQ(1, first->refcount());  // the current pointer let go
    first->unref();
    DelayQueue *line = curdelayq;
    EXPECT_EQ(2, line->refcount());
    pull(12);
    parse("");
    EXPECT_EQ(1, line->refcount());
}

// One thread parses FRET lines onto a sounding string while another pulls
// blocks from it.
TEST_F(Strum, ThreadParsingFretsWhileAnotherPulls) {
    ASSERT_EQ(0, parse("START(0, 3, 8.00, 5, 1, 20000, 1, 0.5)"));
    std::atomic<bool> done{false};
    std::thread parser([&] {
        for (int i = 0; i < 60; ++i) {
            const std::string line = "FRET(0, 0.05, 8.0" + std::to_string(i % 10) + ", 5, 1, 0.5)";
            parse(line.c_str());
        }
        done = true;
    });
    double peak = 0.0;
    int blocks = 0;
    while (!done || blocks < 40) {
        const std::vector<short> b = pull(1);
        for (short v : b) peak = std::fmax(peak, std::fabs(static_cast<double>(v)));
        ++blocks;
    }
    parser.join();
    EXPECT_GT(peak, 100.0);
    EXPECT_LT(peak, 32767.0);
}

}  // namespace
