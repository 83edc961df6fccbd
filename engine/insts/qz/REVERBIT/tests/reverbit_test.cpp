// REVERBIT: its one-pole lowpass at the cutoff (-3.01 dB, the design's
// half-power point), the right channel's delayed reverberation, the dry path
// and its refusals.
#include <cmath>
#include <cstdlib>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Reverbit : public ProcessorTest {};

// The wet part of each channel: output minus the dry input times amp.
Stereo wet(const Stereo &out, const Signal &dry, double amp) {
    Stereo w = out;
    for (std::size_t i = 0; i < w.left.size(); ++i) {
        const double d = i < dry.size() ? dry[i] * amp : 0.0;
        w.left[i] -= d;
        w.right[i] -= d;
    }
    return w;
}

TEST_F(Reverbit, TheLowpassIsHalfPowerAtItsCutoff) {
    const std::string in = sine(1000, 1000, 1.0);
    const Signal dry = read(in);
    // DC blocking off; the same reverberation without and with the filter.
    const Stereo plain = wet(process(in, "REVERBIT(0, 0, 1, 1, 0.5, 1, 0.05, 0, 0, 0.1)", 1.2), dry, 1.0);
    const Stereo lowpassed =
        wet(process(in, "REVERBIT(0, 0, 1, 1, 0.5, 1, 0.05, 1000, 0, 0.1)", 1.2), dry, 1.0);
    const double g0 = gainAt(plain.left, 1000, 22050, 44100);
    const double g1 = gainAt(lowpassed.left, 1000, 22050, 44100);
    ASSERT_GT(g0, 300.0);
    EXPECT_NEAR(-3.01, db(g1, g0), 0.05);
}

TEST_F(Reverbit, TheRightChannelCarriesTheReverberationDelayed) {
    // Small enough that no output sample clips.
    const std::string in = click(3000, 0.5);
    const Signal dry = read(in);
    // A delay far below a sample still gets a line of one sample.
    for (const char *text : {"0.01", "0.15", "0.0000001"}) {
        const double delay = std::atof(text);
        const Stereo w =
            wet(process(in, std::string("REVERBIT(0, 0, 0.5, 1, 0.5, 1, ") + text + ", 0, 0, 0.1)", 0.7), dry,
                1.0);
        const int lag = std::max(0, static_cast<int>(delay * 44100 + 0.5) - 1);
        ASSERT_GT(w.left.size(), 22050u);
        EXPECT_GT(peak(w.left, 1000), 50.0);
        for (std::size_t i = lag; i < 22050; ++i)
            ASSERT_NEAR(w.left[i - lag], w.right[i], 1.0) << delay << " " << i;
        for (int i = 0; i < lag; ++i) ASSERT_NEAR(0.0, w.right[i], 1.0) << delay << " " << i;
    }
}

TEST_F(Reverbit, NoReverberationLeavesTheDryInput) {
    const std::string in = whiteNoise(0.3, 0.5);
    const Signal dry = read(in);
    const Stereo out = process(in, "REVERBIT(0, 0, 0.3, 0.5, 0.5, 0, 0.05, 0, 0, 0.1)", 0.4);
    ASSERT_GE(out.left.size(), dry.size());
    for (std::size_t i = 0; i < dry.size(); ++i) {
        ASSERT_NEAR(0.5 * dry[i], out.left[i], 0.51) << i;
        ASSERT_NEAR(0.5 * dry[i], out.right[i], 0.51) << i;
    }
}

TEST_F(Reverbit, Refusals) {
    const std::string in = whiteNoise(0.1, 0.5);
    struct Case {
        std::string score, message;
    } cases[] = {
        {"REVERBIT(0, 0, 0.1, 1, 0, 0.5, 0.05, 0)", "Reverb time must be greater than 0."},
        {"REVERBIT(0, 0, 0.1, 1, 1, 1.5, 0.05, 0)", "Reverb percent must be between 0 and 1 inclusive."},
        {"REVERBIT(0, 0, 0.1, 1, 1, 0.5, 0, 0)", "Right chan delay time must be greater than 0."},
        {"REVERBIT(0, 0, 0.1, 1, 1, 0.5, 0.05, -1)",
         "Cutoff frequency should be positive (or zero to disable filter)."},
    };
    for (const Case &c : cases) {
        reset_print();
        process(in, c.score, 0.05);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"REVERBIT\", \"in 0\", \"out 0\")"));
    reset_print();
    process(in, "REVERBIT(0, 0, 0.1, 1, 1, 0.5, 0.05, 0)", 0.05);
    EXPECT_TRUE(sonovar_test::said("Output must be stereo."));
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"REVERBIT\", \"in 0\", \"out 0-1\")"));
}

}  // namespace
