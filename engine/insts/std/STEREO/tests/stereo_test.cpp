// STEREO on files made by sox: an identity mix, sox's own remix, the pans
// that leave a channel out, and the once-per-note warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

// The trailing underscore keeps the name apart from the fixture's Stereo result type.
class Stereo_ : public SoxInputTest {
protected:
    void prepare() override {
        ASSERT_TRUE(soxfiles::synth(file_, 2, {"synth", "1", "sine", "440", "sine", "660", "vol", "0.6"}));
        open(file_);
    }
    void TearDown() override { Option::print(2); }
    std::string file_ = dir.file("in.wav");
};

// A pan of 1 sends channel 0 wholly left (pan × x), and a pan of 0 sends channel 1 wholly right
// ((1 − pan) × x). Unit amplitude should then give exact equality.
TEST_F(Stereo_, HardPansReproduceTheFile) {
    const std::vector<short> in = soxfiles::samples(file_);
    const Stereo s = playStereo("STEREO(0, 0, 1, 1, 1, 0)", 90);
    ASSERT_GE(s.left.size(), 512u + 44100);
    for (size_t n = 0; n < 44100; ++n) {
        ASSERT_EQ(in[2 * n], s.left[512 + n]) << n;
        ASSERT_EQ(in[2 * n + 1], s.right[512 + n]) << n;
    }
}

// Each sox output channel is half of each input channel, which is what a pan of 0.5 gives on both
// sides. The tolerance of 1 allows for rounding.
TEST_F(Stereo_, CentredPansMatchSoxRemix) {
    const std::vector<short> mix = soxfiles::samples(file_, {"remix", "1v0.5,2v0.5", "1v0.5,2v0.5"});
    const Stereo s = playStereo("STEREO(0, 0, 1, 1, 0.5, 0.5)", 90);
    ASSERT_GE(mix.size(), 2u * 44100);
    for (size_t n = 0; n < 44100; ++n) {
        ASSERT_NEAR(mix[2 * n], s.left[512 + n], 1.0) << n;
        ASSERT_NEAR(mix[2 * n + 1], s.right[512 + n], 1.0) << n;
    }
}

TEST_F(Stereo_, NegativeOrMissingPansLeaveChannelsOut) {
    const std::vector<short> in = soxfiles::samples(file_);
    struct Case {
        const char *score;
        double left1, right1, left0;  // gains of channel 1 on each side, channel 0 on the left
    } cases[] = {
        {"STEREO(0, 0, 0.1, 1, -0.5, 1)", 1, 0, 0},  // channel 0 left out
        {"STEREO(0, 0, 0.1, 1, 1)", 0, 0, 1},        // channel 1 has no pan
    };
    for (const Case &c : cases) {
        const Stereo s = playStereo(c.score, 10);
        for (size_t n : {100u, 1234u, 3000u}) {
            EXPECT_NEAR(c.left1 * in[2 * n + 1] + c.left0 * in[2 * n], s.left[512 + n], 1.0) << c.score;
            EXPECT_NEAR(c.right1 * in[2 * n + 1], s.right[512 + n], 1.0) << c.score;
        }
    }
}

TEST_F(Stereo_, PanAboveOneIsOneAndWarnsOncePerNote) {
    const std::vector<short> in = soxfiles::samples(file_);
    Option::print(3);  // warnings show from level 3
    // Both pans are held at 1, so the left gets the sum of both channels and the right gets
    // nothing. Two channels over the pan is still only one warning.
    const Stereo s = playStereo("STEREO(0, 0, 0.2, 1, 1.5, 1.5)", 20);
    int warnings = 0;
    for (const std::string &m : messages())
        warnings += m.find("One or more pan values were greater than 1.") != std::string::npos;
    EXPECT_EQ(1, warnings);
    for (size_t n : {100u, 5000u}) EXPECT_NEAR(in[2 * n] + in[2 * n + 1], s.left[512 + n], 1.0);
    EXPECT_EQ(0, s.right[512 + 100]);
}

TEST_F(Stereo_, Refusals) {
    reset_print();
    parse("STEREO(0, 0, 1, 1)");
    EXPECT_TRUE(said("You need at least one channel assignment."));
    // With a single output bus, the stereo output check refuses the note.
    ASSERT_EQ(0, parse("bus_config(\"STEREO\", \"in 0-1\", \"out 0\")"));
    reset_print();
    parse("STEREO(0, 0, 1, 1, 1, 0)");
    EXPECT_TRUE(said("Output must be stereo.")) << allMessages();
}

}  // namespace
