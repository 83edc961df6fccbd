// WAVESHAPE: a sine through a Chebyshev transfer and through the identity,
// measured against the DC blocker's analytic gain, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "engine_fixture.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

// |H(e^jw)| of y[n] = a0 (x[n] - x[n-1]) + b1 y[n-1], the blocker for a
// pitch of `pitch` Hz, at `hz`.
double blockerGain(double pitch, double hz) {
    const double x = M_PI * pitch * 0.5 / 44100, a0 = 1 / (x + 1), b1 = (1 - x) * a0;
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / 44100);
    return std::abs(a0 * (1.0 - z1) / (1.0 - b1 * z1));
}

// Amplitude of the component at `hz` over 20,000 frames from frame 4,096
// (a whole number of cycles of 441 Hz and its harmonics).
double amplitude(const std::vector<double> &x, double hz) {
    return 2 * std::abs(measure::bin(x, hz, 44100, 4096, 4096 + 20000)) / 20000;
}

TEST(Waveshape, ChebyshevAndIdentityTransfers) {
    startEngine();
    ASSERT_EQ(0, parse("wave = maketable(\"wave\", 1024, \"sine\")"));
    ASSERT_EQ(0, parse("t2 = maketable(\"cheby\", 1024, 1, 0, 1)"));
    ASSERT_EQ(0, parse("same = maketable(\"line\", \"nonorm\", 1024, 0, -1, 1, 1)"));
    struct Case {
        const char *transfer;
        double hz;
    } cases[] = {{"t2", 882}, {"same", 441}};
    for (const Case &c : cases) {
        const Stereo s = playStereo(
            std::string("WAVESHAPE(0, 1, 441, 1, 1, 20000, 0.5, wave, ") + c.transfer + ", 1)", 90);
        ASSERT_GE(s.left.size(), 4096u + 20000);
        const double expected = 20000 * 0.5 * blockerGain(441, c.hz);
        EXPECT_NEAR(expected, amplitude(s.left, c.hz), expected * 0.005) << c.transfer;
        EXPECT_NEAR(expected, amplitude(s.right, c.hz), expected * 0.005) << c.transfer;
        for (double other : {441.0, 882.0, 1323.0, 1764.0}) {
            if (other == c.hz) continue;
            EXPECT_LT(amplitude(s.left, other), expected * 0.01) << c.transfer << " " << other;
        }
    }
    // The analytic gains themselves.
    EXPECT_NEAR(0.9702, blockerGain(441, 882), 1e-4);
    EXPECT_NEAR(0.8945, blockerGain(441, 441), 1e-4);
}

TEST(Waveshape, IndexFollowsTheGuideAndNormalisation) {
    startEngine();
    ASSERT_EQ(0, parse("wave = maketable(\"wave\", 1024, \"sine\")"));
    ASSERT_EQ(0, parse("same = maketable(\"line\", \"nonorm\", 1024, 0, -1, 1, 1)"));
    const double gain = 20000 * blockerGain(441, 441);
    struct Case {
        const char *fields;  // min, max, amp, pan, wave, transfer, guide, normalise
        double level;
    } cases[] = {
        {"0.5, 1, 20000, 1, wave, same, 0, 0", 0.5 * gain},    // a guide of 0: the minimum index
        {"0.5, 0.2, 20000, 1, wave, same, 1, 0", 0.5 * gain},  // a maximum below the minimum
        {"0.5, 1, 20000, 1, wave, same, 0, 1", gain},          // normalised by the index
        {"0, 1, 20000, 1, wave, same, 0, 1", 0},               // an index of 0 normalised: silence
    };
    for (const Case &c : cases) {
        const Stereo s = playStereo(std::string("WAVESHAPE(0, 1, 441, ") + c.fields + ")", 90);
        EXPECT_NEAR(c.level, amplitude(s.left, 441), gain * 0.005) << c.fields;
    }
}

TEST(Waveshape, Refusals) {
    startEngine();
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"WAVESHAPE(0, 1, 441, 0, 1, 1000, 0.5)",
         "Either use the wavetable pfield (p7) or make an old-style gen function in slot 2."},
        {"WAVESHAPE(0, 1, 441, 0, 1, 1000, 0.5, maketable(\"wave\", 1024, \"sine\"))",
         "Either use the transfer function pfield (p8) or make an old-style gen function in slot 3."},
        {"WAVESHAPE(0, 1, 441, 0, 1, 1000, 0.5, maketable(\"wave\", 1024, \"sine\"), maketable(\"cheby\", "
         "512, 1))",
         "Either use the index pfield (p9) or make an old-style gen function in slot 4."},
        {"WAVESHAPE(0, 1, 441, 0, 1, 1000, 0.5, maketable(\"wave\", 32768, \"sine\"), maketable(\"cheby\", "
         "512, 1), 1)",
         "wavetable must have fewer than 32768 samples."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
}

TEST(Waveshape, MoreThanTwoOutputsAreRefused) {
    startEngine(3);
    ASSERT_EQ(0, parse("bus_config(\"WAVESHAPE\", \"out 0-2\")"));
    reset_print();
    parse(
        "WAVESHAPE(0, 1, 441, 0, 1, 1000, 0.5, maketable(\"wave\", 1024, \"sine\"), maketable(\"cheby\", "
        "512, 1), 1)");
    EXPECT_TRUE(said("Can't handle more than 2 output channels.")) << allMessages();
}

}  // namespace
