// TRANS and TRANS3 on files made by sox: the interpolators' fixed delays at
// no transposition, the pitch of a transposed sine, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

class Trans : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_TRUE(soxfiles::synth(sine_, 1, {"synth", "3", "sine", "440", "vol", "0.5"}));
        open(sine_);
        in_ = soxfiles::channel(soxfiles::samples(sine_), 1, 0);
    }
    std::string sine_ = dir.file("sine.wav");
    std::vector<double> in_;
};

TEST_F(Trans, NoTranspositionDelaysByTheInterpolatorsSpan) {
    struct Case {
        const char *inst;
        int delay;  // output frame n is input frame n - delay
    } cases[] = {{"TRANS", 2}, {"TRANS3", 3}};
    for (const Case &c : cases) {
        const Stereo s = playStereo(std::string(c.inst) + "(0, 0, 0.1, 1, 0, 0, 1)", 10);
        ASSERT_GT(s.left.size(), 4096u);
        for (int n = 0; n < c.delay; ++n) EXPECT_EQ(0, s.left[512 + n]) << c.inst;
        for (int n = c.delay; n < 4000; ++n)
            ASSERT_EQ(in_[n - c.delay], s.left[512 + n]) << c.inst << " " << n;
        EXPECT_EQ(0, s.right[512 + 100]) << c.inst;  // pan 1: all on channel 0
    }
}

TEST_F(Trans, TranspositionInOctavePitchClass) {
    struct Case {
        const char *inst;
        double trans, hz;
    } cases[] = {
        {"TRANS", 0.07, 440 * 1.498307},  {"TRANS", 1.00, 880},  {"TRANS", -1.00, 220},
        {"TRANS3", 0.07, 440 * 1.498307}, {"TRANS3", 1.00, 880}, {"TRANS3", -1.00, 220},
    };
    for (const Case &c : cases) {
        const Stereo s =
            playStereo(std::string(c.inst) + "(0, 0, 1, 1, " + std::to_string(c.trans) + ", 0, 1)", 90);
        EXPECT_NEAR(c.hz, measure::pitch(s.left, 4096, 8192, 44100), c.hz * 1e-3) << c.inst << " " << c.trans;
        // The level of the input is kept.
        std::vector<double> middle(s.left.begin() + 4096, s.left.begin() + 30000);
        EXPECT_NEAR(measure::peak(in_), measure::peak(middle), measure::peak(in_) * 0.01) << c.inst;
    }
}

TEST_F(Trans, MissingPanIsHalfAndNegativeDurationIsAnEndTime) {
    // p2 = -2 with p1 = 1: a one-second note.
    const Stereo s = playStereo("TRANS(0, 1, -2, 1, 0)", 100);
    ASSERT_GT(s.left.size(), 44100u + 1024);
    EXPECT_NEAR(s.left[512 + 1000], s.right[512 + 1000], 1.0);
    EXPECT_NEAR(in_[44100 + 998] / 2, s.left[512 + 1000], 1.0);
    EXPECT_NE(0, s.left[512 + 44099]);
    EXPECT_EQ(0, s.left[512 + 44100]);
}

// A transposition past ten octaves up is held at ten, 1,024 input frames
// per output frame, and said once: a larger step reads ever more input per
// frame (an infinite one, for ever). The 3 s input, 132,300 frames, is then
// used up after 130 output frames, and the rest is silence.
TEST_F(Trans, TranspositionsPastTenOctavesUpAreHeldThereAndSaidOnce) {
    ASSERT_EQ(0, parse("far = maketable(\"line\", \"nonorm\", 100, 0,1.0e30, 1,1.0e30)"));
    Option::print(3);
    const struct {
        const char *inst, *trans;
    } cases[] = {
        {"TRANS", "1.0e30"},
        {"TRANS3", "1.0e30"},
        {"TRANS3", "20.00"},
        {"TRANS", "far"},
    };
    for (const auto &c : cases) {
        const std::string note = std::string(c.inst) + "(0, 0, 0.1, 1, " + c.trans + ", 0, 1)";
        reset_print();
        const Stereo s = playStereo(note, 10);
        ASSERT_EQ(10u * 512u, s.left.size()) << note;
        const std::string all = allMessages();
        const std::string warning = "Transposition above ten octaves up; limited to ten octaves.";
        const size_t at = all.find(warning);
        EXPECT_NE(std::string::npos, at) << note << "\n" << all;
        EXPECT_EQ(std::string::npos, all.find(warning, at + 1)) << note;
        double before = 0.0;
        for (int n = 0; n < 128; ++n) before = std::max(before, std::fabs(s.left[512 + n]));
        EXPECT_GT(before, 0.0) << note;
        for (size_t n = 512 + 136; n < s.left.size(); ++n) ASSERT_EQ(0, s.left[n]) << note << " " << n;
        flush_sched();
    }
    // Ten octaves exactly is no limit.
    reset_print();
    playStereo("TRANS(0, 0, 0.1, 1, 10.00, 0, 1)", 10);
    EXPECT_FALSE(said("Transposition above")) << allMessages();
    Option::print(2);
}

TEST_F(Trans, Refusals) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"TRANS(0, 0, 1, 1)", "Usage: TRANS(start, inskip, dur, amp, trans[, inchan, pan])"},
        {"TRANS3(0, 0, 1, 1)", "Usage: TRANS3(start, inskip, dur, amp, trans[, inchan, pan])"},
        {"TRANS(0, 0, 1, 1, 0, 1)", "You asked for channel 1 of a 1-channel file."},
        {"TRANS3(0, 0, 1, 1, 0, -1)", "You asked for channel -1 of a 1-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
}

}  // namespace
