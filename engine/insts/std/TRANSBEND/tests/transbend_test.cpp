// TRANSBEND and MOCKBEND on files made by sox: a constant pitch curve in
// octaves, MOCKBEND's fade at each input block, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

class Bend : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_TRUE(soxfiles::synth(sine_, 1, {"synth", "3", "sine", "440", "vol", "0.5"}));
        ASSERT_TRUE(soxfiles::fromSamples(constant_, 1, std::vector<short>(44100, 10000)));
    }
    std::string sine_ = dir.file("sine.wav"), constant_ = dir.file("constant.wav");
};

TEST_F(Bend, ConstantCurveIsInOctaves) {
    open(sine_);
    ASSERT_EQ(0, parse("makegen(-2, 24, 1000, 0, 0.07, 1, 0.07)"));
    // 2^0.07 = 1.04971: 0.84 of a semitone, not a fifth.
    const Stereo s = playStereo("TRANSBEND(0, 0, 1, 1, 2, 0, 1)", 90);
    EXPECT_NEAR(461.88, measure::pitch(s.left, 4096, 8192, 44100), 0.3);
    // MOCKBEND's fades at each input block add sidebands; the transposed
    // tone stays the strongest, far above the untransposed one and a fifth.
    const Stereo m = playStereo("MOCKBEND(0, 0, 1, 1, 2, 0, 1)", 90);
    const double carrier = measure::magnitude(m.left, 461.88, 44100);
    for (double other : {440.0, 659.26})
        EXPECT_LT(measure::magnitude(m.left, other, 44100), carrier * 0.1) << other;
}

TEST_F(Bend, MockbendFadesAtEveryInputBlock) {
    open(constant_);
    ASSERT_EQ(0, parse("makegen(-2, 24, 1000, 0, 0, 1, 0)"));
    const Stereo s = playStereo("MOCKBEND(0, 0, 0.5, 1, 2, 0, 1)", 50);
    // At no transposition output frame n (from 2 on) plays input frame
    // n - 2, taken as frame n - 1 of the input: buffer position m =
    // (n - 1) mod 512 + 1. Gain 0 at 512, m / 100 below 100, (512 - m) / 100
    // from 412, else 1.
    auto gain = [](int m) {
        if (m == 512) return 0.0;
        if (m >= 412) return (512 - m) / 100.0;
        if (m < 100) return m / 100.0;
        return 1.0;
    };
    for (int block : {1, 5, 20})
        for (int m : {1, 50, 99, 100, 300, 411, 412, 450, 511, 512}) {
            const int n = block * 512 + m;
            EXPECT_NEAR(10000 * gain(m), s.left[512 + n], 1.0) << block << " " << m;
        }
}

// A curve past ten octaves up is held at ten, 1,024 input frames per output
// frame, and said once a note: a larger step reads ever more input per frame.
// The 1 s input, 44,100 frames, is used up after 44 output frames.
TEST_F(Bend, CurvesPastTenOctavesUpAreHeldThereAndSaidOnce) {
    open(constant_);
    ASSERT_EQ(0, parse("makegen(-2, 24, 1000, 0, 30, 1, 30)"));
    Option::print(3);
    for (const char *inst : {"TRANSBEND", "MOCKBEND"}) {
        const std::string note = std::string(inst) + "(0, 0, 0.1, 1, 2, 0, 1)";
        reset_print();
        const Stereo s = playStereo(note, 10);
        ASSERT_EQ(10u * 512u, s.left.size()) << note;
        const std::string all = allMessages();
        const std::string warning = "Transposition above ten octaves up; limited to ten octaves.";
        const size_t at = all.find(warning);
        EXPECT_NE(std::string::npos, at) << note << "\n" << all;
        EXPECT_EQ(std::string::npos, all.find(warning, at + 1)) << note;
        for (size_t n = 512 + 48; n < s.left.size(); ++n) ASSERT_EQ(0, s.left[n]) << note << " " << n;
        flush_sched();
    }
    Option::print(2);
}

TEST_F(Bend, Refusals) {
    open(sine_);
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"TRANSBEND(0, 0, 1, 1)", "Wrong number of args."},
        {"MOCKBEND(0, 0, 1, 1)", "Wrong number of args."},
        {"TRANSBEND(0, 0, 1, 1, 7)", "Unable to load pitch curve (table 7)!"},
        {"MOCKBEND(0, 0, 1, 1, 7)", "Unable to load pitch curve!"},
        {"TRANSBEND(0, 0, 1, 1, 2, -1)", "You asked for channel -1 of a 1-channel file."},
        {"MOCKBEND(0, 0, 1, 1, 2, 1)", "You asked for channel 1 of a 1-channel file."},
    };
    ASSERT_EQ(0, parse("makegen(-2, 24, 1000, 0, 0, 1, 0)"));
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
}

}  // namespace
