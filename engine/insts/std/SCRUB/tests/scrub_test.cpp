// SCRUB on files made by sox: straight playback forwards and backwards, half
// speed, a chosen channel of a stereo file, the filter table, and the limits
// on its settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScrubFilter.h"
#include "instrument_fixture.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

class Scrub : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_TRUE(soxfiles::synth(file_, 2, {"synth", "3", "sine", "440", "sine", "660", "vol", "0.6"}));
        open(file_);
        in_ = soxfiles::samples(file_);
    }
    double input(int channel, long frame) const { return in_[2 * frame + channel]; }
    std::string file_ = dir.file("in.wav");
    std::vector<short> in_;
};

TEST_F(Scrub, UnitSpeedsPlayTheChosenChannelFromTheInskip) {
    struct Case {
        double speed;
        int channel;
    } cases[] = {{1, 0}, {-1, 0}, {1, 1}, {-1, 1}};
    for (const Case &c : cases) {
        const std::string score = "SCRUB(0, 1, 0.5, 1, " + std::to_string(c.speed) + ", 4, 20, " +
                                  std::to_string(c.channel) + ", 1)";
        const Stereo s = playStereo(score, 46);
        ASSERT_GE(s.left.size(), 512u + 22050);
        for (long j = 0; j < 22050; ++j)
            ASSERT_NEAR(input(c.channel, 44100 + (c.speed > 0 ? j : -j)), s.left[512 + j], 1.0)
                << score << " " << j;
    }
}

TEST_F(Scrub, HalfSpeedHalvesThePitch) {
    const Stereo s = playStereo("SCRUB(0, 0.5, 1, 1, 0.5, 4, 20, 0, 1)", 90);
    EXPECT_NEAR(220, measure::pitch(s.left, 4096, 16384, 44100), 0.2);
    const Stereo t = playStereo("SCRUB(0, 0.5, 1, 1, 2, 4, 20, 1, 1)", 90);
    EXPECT_NEAR(1320, measure::pitch(t.left, 4096, 16384, 44100, 500, 2000), 1.5);
}

TEST_F(Scrub, SpeedsBeyondTheWindowAreHeldInsideIt) {
    // 1,000 input frames per output frame needs more taps than the raw
    // window holds on each side; the speed is held at 1,023 / 4.
    const Stereo s = playStereo("SCRUB(0, 0, 0.3, 1, 1000)", 30);
    ASSERT_GE(s.left.size(), 512u + 13000);
    for (double v : s.left) ASSERT_TRUE(std::isfinite(v));
}

TEST(ScrubFilterTable, OneAtZeroAndZeroAtEveryCrossing) {
    ScrubFilter f;
    f.build(4, 20);
    ASSERT_EQ(81u, f.h.size());
    EXPECT_EQ(1.0f, f.h[0]);
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(0.0, f.h[20 * k], 1e-6) << k;
    // sinc(0.5) x the window there: 2 / pi x (cos(pi / 8) / 2 + 0.5).
    EXPECT_NEAR(2 / M_PI * (0.5 * std::cos(M_PI / 8) + 0.5), f.h[10], 1e-6);
    EXPECT_FLOAT_EQ(f.h[80], f.at(80.0f));  // the very end reads nothing past it
}

// An input start that is no number is refused; one far past the end of the
// file (beyond the frames a note can count, or an int can name) plays the
// silence past its end, not some frame of the file. The file here is
// constant, so any frame of it would be heard.
TEST_F(Scrub, InputStartsThatAreNotFiniteAreRefusedAndFarOnesAreSilent) {
    const std::string constant = dir.file("constant.wav");
    ASSERT_TRUE(soxfiles::fromSamples(constant, 1, std::vector<short>(44100, 10000)));
    open(constant);
    ASSERT_EQ(0, parse("nan = (-1) ** 0.5 inf = 10 ** 400"));
    const struct {
        const char *inskip;
        bool refused;
    } cases[] = {
        {"nan", true}, {"inf", true}, {"-inf", true}, {"1.0e30", false}, {"1.0e10", false}, {"100", false},
    };
    for (const auto &c : cases) {
        reset_print();
        const std::string score = std::string("SCRUB(0, ") + c.inskip + ", 0.2, 1, 1, 4, 20, 0, 1)";
        const Stereo s = playStereo(score, 20);
        ASSERT_EQ(20u * 512u, s.left.size()) << score;
        EXPECT_EQ(c.refused, said("*** FATAL ERROR [SCRUB]:  Input start time must be a finite number."))
            << score << "\n"
            << allMessages();
        for (size_t i = 0; i < s.left.size(); ++i) ASSERT_EQ(0, s.left[i]) << score << " frame " << i;
        flush_sched();
    }
    // The same note from the start of the file hears it.
    const Stereo s = playStereo("SCRUB(0, 0, 0.2, 1, 1, 4, 20, 0, 1)", 20);
    EXPECT_NEAR(10000.0, s.left[512 + 4000], 100.0);
}

TEST_F(Scrub, Refusals) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"SCRUB(0, 0, 1, 1)", "Wrong number of args."},
        {"SCRUB(0, 0, 1, 1, 1, 0)", "Zero crossings must be from 1 to 1023."},
        {"SCRUB(0, 0, 1, 1, 1, 4, 0)", "Table points per zero crossing must be from 1 to 1000."},
        {"SCRUB(0, 0, 1, 1, 1, 4, 20, 2)", "You asked for channel 2 of a 2-channel file."},
        {"SCRUB(0, 0, 1, 1, 1, 4, 20, -1)", "You asked for channel -1 of a 2-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
}

}  // namespace
