// REVMIX against sox's own reverse of the same file, and its refusal and
// warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

class Revmix : public SoxInputTest {
protected:
    void prepare() override {
        // A three-second sweep from 100 to 2000 Hz at 0.7 volume, in a one-channel file, so that
        // each frame differs from its neighbours and a reversal is easy to tell apart.
        ASSERT_TRUE(soxfiles::synth(file_, 1, {"synth", "3", "sine", "100-2000", "vol", "0.7"}));
        open(file_);
    }
    // Puts the print level back to 2 after each test, because the warning test raises it to 3.
    void TearDown() override { Option::print(2); }
    std::string file_ = dir.file("sweep.wav");
};

TEST_F(Revmix, MatchesSoxReverseSampleForSample) {
    // Sox reverses the first two seconds: 2 s × 44,100 = 88,200 samples.
    const std::vector<short> reversed = soxfiles::samples(file_, {"trim", "0", "2", "reverse"});
    ASSERT_EQ(88200u, reversed.size());
    // Reads backwards from the 2 s input start for 2 s, so it covers the same frames as sox. 175
    // blocks of 512 frames (89,600) cover the one-block lead plus 88,200 frames.
    const Stereo s = playStereo("REVMIX(0, 2, 2, 1, 0, 1)", 175);
    ASSERT_GE(s.left.size(), 512u + 88200);
    for (size_t n = 0; n < 88200; ++n) ASSERT_EQ(reversed[n], s.left[512 + n]) << n;
    EXPECT_EQ(0, s.left[512 + 88200]);
    EXPECT_EQ(0, s.right[512 + 1000]);
}

// Input start 1 s with duration 3 s: only 44,100 frames lie before the start, so the note is cut
// to those.
TEST_F(Revmix, DurationPastTheFileStartIsCutWithAWarning) {
    const std::vector<short> in = soxfiles::samples(file_);
    Option::print(3);  // warnings show from level 3
    const Stereo s = playStereo("REVMIX(0, 1, 3, 1, 0, 1)", 90);
    EXPECT_TRUE(said("Duration is longer than the input start time")) << allMessages();
    EXPECT_EQ(in[0], s.left[512 + 44099]);  // the last frame is the file's first
    // The first output frame is input frame 44,099, the one just before the 1 s start.
    EXPECT_EQ(in[44099], s.left[512]);
    EXPECT_EQ(0, s.left[512 + 44100]);
}

TEST_F(Revmix, Refusals) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"REVMIX(0, 0, 1, 1)", "Input start time must be greater than zero."},
        {"REVMIX(0, 1, 1, 1, 1)", "You asked for channel 1 of a 1-channel file."},
        {"REVMIX(0, 1, 1, 1, -1)", "You asked for channel -1 of a 1-channel file."},
    };
    for (const Case &c : cases) {
        // Clears the messages for each case, so that a message from an earlier case cannot make a
        // later one pass.
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
}

}  // namespace
