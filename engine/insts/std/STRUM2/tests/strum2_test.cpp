// STRUM2 played from score text: a pluck of its own that no other
// generator's draws disturb, pitch and pan that follow their fields, refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing.h"
#include "engine_fixture.h"
#include "spectrum.h"
#include "ugens.h"

using namespace sonovar_test;

namespace {

constexpr double kRate = 44100.0;

class Strum2 : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        bus_config_reset_for_tests();
        reset_print();
    }
};

TEST_F(Strum2, EqualNotesAreIdenticalWhateverTheSharedGeneratorDid) {
    const char *note = "STRUM2(0, 0.5, 10000, 8.09, 2, 1, 0.3)";
    ASSERT_EQ(0, parse(note));
    const std::vector<short> first = pull(50);
    srrand(77);
    for (int i = 0; i < 1000; ++i) rrand();
    ASSERT_EQ(0, parse(note));
    const std::vector<short> second = pull(50);
    EXPECT_EQ(first, second);
    EXPECT_GT(measure::peak(std::vector<double>(first.begin(), first.end())), 100.0);
}

TEST_F(Strum2, PitchFollowsItsFieldInHertzOrOctavePitchClassAndPanDefaultsToTheMiddle) {
    // 392 Hz given both ways; a value of 15 and above is Hz.
    for (const char *note :
         {"STRUM2(0, 1, 10000, 392, 1, 10, 0.5)", "STRUM2(0, 1, 10000, 8.07, 1, 10, 0.5)"}) {
        const Stereo s = playStereo(note, 60);
        ASSERT_GT(s.left.size(), 512u + 22050u) << note;
        EXPECT_NEAR(392.0, measure::pitch(s.left, 512 + 11025, 4096, kRate), 392.0 * 0.01) << note;
    }
    // A table rising from 261.63 to 523.25 Hz glides: 392.4 Hz halfway.
    const Stereo g = playStereo(
        "glide = maketable(\"line\", \"nonorm\", 1000, 0,261.63, 1,523.25)\n"
        "STRUM2(0, 2, 10000, glide, 1, 10, 0.5)",
        180);
    ASSERT_GT(g.left.size(), 512u + 88200u);
    EXPECT_NEAR(392.4, measure::pitch(g.left, 512 + 44100 - 1024, 2048, kRate), 392.4 * 0.01);
    // Six p-fields: the middle.
    const Stereo m = playStereo("STRUM2(0, 0.2, 10000, 8.00, 1, 1)", 20);
    EXPECT_GT(measure::peak(m.left), 100.0);
    EXPECT_EQ(m.left, m.right);
}

TEST_F(Strum2, MoreThanTwoOutputsAreRefused) {
    ASSERT_EQ(0, parse("bus_config(\"STRUM2\", \"aux 0-2 out\")"));
    parse("STRUM2(0, 1, 10000, 8.00, 1, 1, 0.5)");
    EXPECT_TRUE(said("[STRUM2]:  Use mono or stereo output only.")) << allMessages();
}

}  // namespace
