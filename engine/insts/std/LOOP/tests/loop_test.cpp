// LOOP on files written by sox: the loop against sox's own dump of the
// input, transposition steps read off a ramp, the refusals, and the same
// ramp read by an engine pulling one frame per block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

class Loop : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_EQ(0, parse("bus_config(\"LOOP\", \"in 0\", \"out 0-1\")"));
        Option::print(5);  // the loop-length warning
    }
    void TearDown() override { Option::print(2); }
    // A ramp: frame k holds 8k, for 4,000 frames.
    void openRamp() {
        std::vector<int16_t> ramp(4000);
        for (int k = 0; k < 4000; ++k) ramp[k] = static_cast<int16_t>(8 * k);
        open(dir.wave("ramp.wav", ramp));
    }
};

TEST_F(Loop, UntransposedLoopRepeatsItsFramesExactly) {
    const std::string path = dir.make("noise.wav", {"-n", "-r", "44100", "-c", "1", "-b", "16", "noise.wav",
                                                    "synth", "0.5", "whitenoise", "vol", "0.6"});
    open(path);
    const std::vector<int16_t> x = soxSamples(path);
    ASSERT_GE(x.size(), 100u);
    // Pan left out: 0.5, so each channel carries half the input.
    const Stereo s = playStereo("LOOP(0, 0, 0.1, 1, 0, 0, 100)", 10);
    ASSERT_GE(s.left.size(), 512u + 4410u);
    for (int m = 0; m < 4410; ++m) {
        EXPECT_NEAR(0.5 * x[m % 100], s.left[512 + m], 0.5) << m;
        EXPECT_EQ(s.left[512 + m], s.right[512 + m]) << m;
    }
}

TEST_F(Loop, TranspositionSetsTheStepThroughTheInput) {
    openRamp();
    struct Case {
        const char *trans;
        double step;
    } cases[] = {{"0.07", 1.498307}, {"1.00", 2.0}, {"-1.00", 0.5}};
    for (const Case &c : cases) {
        const Stereo s = playStereo(std::string("LOOP(0, 0, 0.05, 1, ") + c.trans + ", 0, 40000, 0, 1)", 6);
        ASSERT_GE(s.left.size(), 512u + 1900u);
        const int m = 1900;  // m x step stays inside the ramp
        EXPECT_NEAR(c.step, s.left[512 + m] / (8.0 * m), 4e-5) << c.trans;
        EXPECT_EQ(0.0, s.right[512 + m]);
    }
    // 1.00: every second frame, exactly.
    const Stereo s = playStereo("LOOP(0, 0, 0.05, 1, 1.00, 0, 40000, 0, 1)", 6);
    for (int m = 0; m < 1999; ++m) ASSERT_EQ(16.0 * m, s.left[512 + m]) << m;
}

TEST_F(Loop, ReadsFromTheInputStartAndSilenceBeyondTheFileEnd) {
    openRamp();
    // 441 frames in: the first buffer holds the input from there.
    const Stereo s = playStereo("LOOP(0, 0.01, 0.05, 1, 0, 0, 40000, 0, 1)", 6);
    for (int m = 0; m < 2000; ++m) ASSERT_EQ(8.0 * (441 + m), s.left[512 + m]) << m;
    // A loop over the file's end: frames past it read 0, then the loop
    // returns to 3,990.
    const Stereo t = playStereo("LOOP(0, 0, 0.2, 1, 0, 3990, 20, 0, 1)", 20);
    ASSERT_GE(t.left.size(), 512u + 4100u);
    EXPECT_EQ(8.0 * 3999, t.left[512 + 3999]);
    for (int m = 4000; m < 4010; ++m) EXPECT_EQ(0.0, t.left[512 + m]) << m;
    EXPECT_EQ(8.0 * 3990, t.left[512 + 4010]);
    EXPECT_EQ(8.0 * 3999, t.left[512 + 4019]);
    EXPECT_EQ(0.0, t.left[512 + 4020]);
}

TEST_F(Loop, RefusesShortCallsAndNegativeStartsAndLimitsShortLoops) {
    openRamp();
    struct Case {
        const char *note;
        const char *message;
    } cases[] = {
        {"LOOP(0, 0, 0.1, 1, 0, 0)",
         "Usage: LOOP(start, inskip, dur, amp, trans, loopstart, looplen[, inchan, pan])"},
        {"LOOP(0, 0, 0.1, 1, 0, -5, 100)", "Loop start must not be negative."},
        {"LOOP(0, 0, 0.1, 1, 0, 0, 100, 1)", "You asked for channel 1 of a 1-channel input."},
        {"LOOP(0, 0, 0.1, 1, 0, 0, 10)", "Loop length limited to 16 frames"},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.note);
        EXPECT_TRUE(said(c.message)) << c.note << "\n" << allMessages();
    }
    flush_sched();
    // Ten frames asked for, sixteen looped.
    const Stereo s = playStereo("LOOP(0, 0, 0.01, 1, 0, 0, 10, 0, 1)", 3);
    EXPECT_EQ(0.0, s.left[512 + 16]);
    EXPECT_EQ(8.0 * 15, s.left[512 + 15]);
    // A loop start turning negative mid-note keeps the last one.
    ASSERT_EQ(0, parse("ls = maketable(\"literal\", \"nonorm\", \"nointerp\", 2, 100, -100)"));
    const Stereo t = playStereo("LOOP(0, 0, 0.1, 1, 0, ls, 50, 0, 1)", 12);
    for (int m = 3000; m < 3100; ++m) ASSERT_EQ(8.0 * (100 + (m - 100) % 50), t.left[512 + m]) << m;
}

// Interpolation reads two input frames where a block holds one. (The
// engine's block size is fixed once per process; ctest runs each test in
// its own.)
TEST(LoopAtOneFrameBlocks, ReadsTheRampAsAtAnyOtherBlockSize) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    sonovarmain();
    ASSERT_EQ(0, maxmsp_rtsetparams(44100, 2, 1, nullptr, nullptr));
    SoxDir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<int16_t> ramp(4000);
    for (int k = 0; k < 4000; ++k) ramp[k] = static_cast<int16_t>(8 * k);
    openInput(dir.wave("ramp.wav", ramp));
    ASSERT_EQ(0, parse("bus_config(\"LOOP\", \"in 0\", \"out 0-1\")"));
    // Frame m of the note, panned hard left, reads input frame m x step;
    // the last case loops over frames 100 to 149.
    const struct Case {
        const char *note;
        double (*expected)(int m);
    } cases[] = {
        {"LOOP(0, 0, 0.05, 1, 0, 0, 40000, 0, 1)", [](int m) { return 8.0 * m; }},
        {"LOOP(0, 0, 0.05, 1, 1.00, 0, 40000, 0, 1)", [](int m) { return 16.0 * m; }},
        {"LOOP(0, 0, 0.05, 1, -1.00, 0, 40000, 0, 1)", [](int m) { return 4.0 * m; }},
        {"LOOP(0, 0, 0.05, 1, 0, 100, 50, 0, 1)",
         [](int m) { return 8.0 * (m < 150 ? m : 100 + (m - 100) % 50); }},
    };
    for (const Case &c : cases) {
        flush_sched();
        reset_print();
        ASSERT_EQ(0, parse(c.note)) << c.note;
        // A note at time 0 sounds from the next block: here the next frame.
        short frame[2];
        pullTraverse(nullptr, frame);
        for (int m = 0; m < 1999; ++m) {
            pullTraverse(nullptr, frame);
            ASSERT_EQ(c.expected(m), frame[0]) << c.note << " frame " << m;
            ASSERT_EQ(0, frame[1]) << c.note << " frame " << m;
        }
        EXPECT_EQ("", allMessages()) << c.note;
    }
}

}  // namespace
