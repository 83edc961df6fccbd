// MULTIWAVE against a sampled sine: the period, the starting phase in
// degrees (wrapped), the stereo scaling, and its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Multiwave : public ProcessorTest {};

TEST_F(Multiwave, AQuarterCycleStartsASineAtItsPeakWithA100FramePeriod) {
    // Each phase names the same quarter cycle: init sets the starting point to phase / 360 × 1000
    // table points, giving 250, 1250 or -750, and the test expects the two outer values to wrap to
    // 250.
    for (const char *phase : {"90", "450", "-270"}) {
        const Stereo out = process("",
                                   std::string("w = maketable(\"wave\", 1000, \"sine\")\n"
                                               "MULTIWAVE(0, 0.1, 10000, w, 441, 1, ") +
                                       phase + ", 0.5)",
                                   0.1);
        ASSERT_GE(out.left.size(), 4000u) << phase;
        for (int n = 0; n < 4000; ++n) {
            // 441 Hz at 44,100 Hz repeats every 100 frames, and a sine started a quarter cycle in
            // is a cosine; at pan 0.5 each side gets half the partial, doubled by the stereo
            // scale, so the full 10,000.
            const double expected = 10000.0 * std::cos(2.0 * M_PI * n / 100.0);
            ASSERT_NEAR(expected, out.left[n], 1.5) << phase << " frame " << n;
            ASSERT_NEAR(expected, out.right[n], 1.5) << phase << " frame " << n;
        }
    }
}

TEST_F(Multiwave, PartialsShareTheAmplitudeAndPansAreNotClamped) {
    // Two partials at pan 1.5: channel 0 gets 1.5 s, channel 1 -0.5 s, each
    // scaled by 2 / 2 partials: 5,000 x 3 and 5,000 x -1. The eleventh p-field starts no partial.
    const Stereo out = process("",
                               "w = maketable(\"wave\", 1000, \"sine\")\n"
                               "MULTIWAVE(0, 0.1, 5000, w, 441, 1, 90, 1.5, 441, 1, 90, 1.5, 0, 1, 0)",
                               0.1);
    ASSERT_GE(out.left.size(), 100u);
    EXPECT_NEAR(15000.0, out.left[0], 1.5);
    EXPECT_NEAR(-5000.0, out.right[0], 1.5);
    EXPECT_FALSE(sonovar_test::said("FATAL"));
}

// The cases are seven fields (init needs eight), a p3 of 0 that is no table, and a table too long
// for checkOscTable.
TEST_F(Multiwave, Refusals) {
    struct Case {
        std::string score, message;
    } cases[] = {
        {"MULTIWAVE(0, 0.1, 1, 0, 440, 1, 0)",
         "Usage: MULTIWAVE(start, dur, amp, wavetable,\n                 freq1, amp1, phase1, pan1\n"
         "                 [, freq2, amp2, phase2, pan2, ...]"},
        {"MULTIWAVE(0, 0.1, 1, 0, 440, 1, 0, 0.5)", "p3 must be wavetable (use maketable)"},
        {"big = maketable(\"wave\", 32768, \"sine\")\nMULTIWAVE(0, 0.1, 1, big, 440, 1, 0, 0.5)",
         "wavetable must have fewer than 32768 samples."},
    };
    for (const Case &c : cases) {
        // Cleared before each score so that a message left by an earlier case cannot satisfy this
        // case's check.
        reset_print();
        process("", c.score, 0.05);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
}

}  // namespace
