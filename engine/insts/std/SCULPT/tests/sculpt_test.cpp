// SCULPT: the level of each point from its decibel table, points past the
// tables holding the last one, and the refusals for empty slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

// Peak of channel 0 over point k of `frames` frames (the note starts one
// block on).
double pointPeak(const Stereo &s, int k, int frames) {
    const size_t begin = 512 + static_cast<size_t>(k) * frames + 200;
    std::vector<double> part(s.left.begin() + begin, s.left.begin() + begin + frames - 400);
    return measure::peak(part);
}

TEST(Sculpt, EmptySlotsAreRefusedInOrder) {
    startEngine();
    struct Step {
        const char *gen, *message;
    } steps[] = {
        {nullptr, "You need to store a waveform in function 2."},
        {"makegen(2, 10, 1024, 1)", "You haven't made the table of frequency points (table 3)."},
        {"makegen(-3, 2, 4, 441, 441, 441, 441)",
         "You haven't made the table of amplitude points (table 4)."},
    };
    for (const Step &s : steps) {
        if (s.gen) {
            ASSERT_EQ(0, parse(s.gen));
        }
        reset_print();
        parse("SCULPT(0, 0.25, 10000, 4, 1)");
        EXPECT_TRUE(said(s.message)) << allMessages();
    }
}

TEST(Sculpt, LevelsInDecibelsAboveMinusSixty) {
    startEngine();
    ASSERT_EQ(0, parse("makegen(2, 10, 1024, 1)"));
    ASSERT_EQ(0, parse("makegen(-3, 2, 4, 441, 441, 441, 441)"));
    ASSERT_EQ(0, parse("makegen(-4, 2, 4, -60, -66, -72, -60)"));
    // Eight points asked of four-point tables: the last point holds.
    const int frames = 11025;
    const Stereo s = playStereo("SCULPT(0, 0.25, 10000, 8, 1)", 180);
    ASSERT_GE(s.left.size(), 512u + 8 * frames);
    const double levels[] = {1, 0.5012, 0.2512, 1, 1, 1, 1, 1};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(10000 * levels[k], pointPeak(s, k, frames), 10000 * 0.002) << k;
    EXPECT_EQ(0, s.right[512 + 100]);
    EXPECT_EQ(0, s.left[512 + 8 * frames + 10]);  // the note lasts p1 x p3
}

}  // namespace
