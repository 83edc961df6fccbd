// CLAR played from score text: its optional envelopes and the refusal of
// negative line lengths.
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

class Clar : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        reset_print();
    }
    void TearDown() override { Option::print(2); }
};

int count(const std::string &text) {
    int n = 0;
    for (const std::string &m : messages()) n += m.find(text) != std::string::npos;
    return n;
}

TEST_F(Clar, WithoutSlotsAdvisesTwiceAndPlaysAtFullEnvelopes) {
    Option::print(4);
    const Stereo s = playStereo("CLAR(0, 0.5, 0.2, 100, 60, 10000, 0.5, 0.5)", 40);
    EXPECT_EQ(1, count("Setting noise amp curve to all 1's.")) << allMessages();
    EXPECT_EQ(1, count("Setting output amp curve to all 1's.")) << allMessages();
    EXPECT_GT(measure::peak(s.left), 1000.0);
    EXPECT_EQ(s.left, s.right);  // pan 0.5
}

TEST_F(Clar, OutputEnvelopeOfZeroSilencesAndNoiseEnvelopeIsUsed) {
    ASSERT_EQ(0, parse("makegen(-2, 24, 100, 0, 0, 1, 0)"));
    Stereo s = playStereo("CLAR(0, 0.2, 0.2, 100, 60, 10000, 0.5, 0.5)", 20);
    EXPECT_EQ(0.0, measure::peak(s.left));
    // With the output envelope at 1 and no breath at all (noise envelope
    // 0), the model has nothing to sound: the bore stays silent.
    ASSERT_EQ(0, parse("makegen(-2, 24, 100, 0, 1, 1, 1)"));
    ASSERT_EQ(0, parse("makegen(-1, 24, 100, 0, 0, 1, 0)"));
    s = playStereo("CLAR(0, 0.2, 0.2, 100, 60, 10000, 0.5, 0.5)", 20);
    EXPECT_EQ(0.0, measure::peak(s.left));
    EXPECT_FALSE(said("all 1's"));
}

TEST_F(Clar, NegativeLineLengthsAreRefused) {
    for (const char *score :
         {"CLAR(0, 0.1, 0.2, -1, 60, 10000, 0.5, 0.5)", "CLAR(0, 0.1, 0.2, 100, -60, 10000, 0.5, 0.5)"}) {
        reset_print();
        parse(score);
        EXPECT_TRUE(said("Line lengths must not be negative.")) << score;
    }
    // Lengths past the line's 500 samples are accepted and play.
    reset_print();
    const Stereo s = playStereo("CLAR(0, 0.1, 0.2, 5000, 60, 10000, 0.5, 0.5)", 12);
    EXPECT_FALSE(said("Line lengths"));
    EXPECT_GT(measure::peak(s.left), 0.0);
}

}  // namespace
