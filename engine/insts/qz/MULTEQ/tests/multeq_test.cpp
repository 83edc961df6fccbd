// MULTEQ against the Audio EQ Cookbook's biquads measured on sines, its
// bypass-all, and its type refusals.
#include <cmath>
#include <complex>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Multeq : public ProcessorTest {
protected:
    // The same sine on both channels of a stereo file (the note's output
    // follows its input channel for channel).
    std::string stereoSine(double hz, double amplitude, double seconds) {
        Signal v(static_cast<std::size_t>(seconds * 44100) * 2);
        for (std::size_t i = 0; i < v.size() / 2; ++i)
            v[2 * i] = v[2 * i + 1] = amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0);
        return samples("stereo.wav", v, 2);
    }
};

// The cookbook lowpass |H| at f for corner f0 and Q, in dB.
double cookbookLowpassDb(double f, double f0, double q) {
    const double w0 = 2.0 * M_PI * f0 / 44100.0, alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
    const double b0 = (1.0 - c) / 2.0, b1 = 1.0 - c, b2 = b0;
    const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / 44100.0);
    const std::complex<double> h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
    return 20.0 * std::log10(std::abs(h));
}

TEST_F(Multeq, BandsFollowTheCookbook) {
    struct Case {
        std::string band;
        double expectedDb;
    } cases[] = {
        {"\"peaknotch\", 1000, 1, 6, 0", 6.00},  // a peak's centre gain is its dB gain
        {"\"lowpa\", 500, 0.7071, 0, 0", -12.33},
        {"4, 1000, 1, 6, 0, \"lowpa\", 500, 0.7071, 0, 1", 6.00},  // the bypassed band is skipped
    };
    EXPECT_NEAR(-12.33, cookbookLowpassDb(1000, 500, 0.7071), 0.005);
    const std::string in = stereoSine(1000, 10000, 1.0);
    for (const Case &c : cases) {
        const Stereo out = process(in, "MULTEQ(0, 0, 1, 1, 0, " + c.band + ")", 1.1);
        EXPECT_NEAR(c.expectedDb, db(gainAt(out.left, 1000, 8820, 30870), 10000), 0.02) << c.band;
        EXPECT_NEAR(c.expectedDb, db(gainAt(out.right, 1000, 8820, 30870), 10000), 0.02) << c.band;
    }
}

TEST_F(Multeq, BypassAllPassesTheInputTimesTheAmplitude) {
    const std::string in = synth("noise.wav", 0.5, {"whitenoise"}, 0.5, 2);
    const Signal left = read(in, 0, 2), right = read(in, 1, 2);
    const Stereo out = process(in, "MULTEQ(0, 0, 0.5, 0.5, 1, \"lowpass\", 100, 1, 0, 0)", 0.6);
    ASSERT_GE(out.left.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(0.5 * left[i], out.left[i], 0.51) << i;
        ASSERT_NEAR(0.5 * right[i], out.right[i], 0.51) << i;
    }
}

TEST_F(Multeq, Refusals) {
    const std::string in = stereoSine(1000, 10000, 0.1);
    struct Case {
        std::string score, message;
    } cases[] = {
        {"MULTEQ(0, 0, 0.1, 1, 0, \"peak\", 1000, 1, 6, 0)", "Invalid EQ type string or code."},
        {"MULTEQ(0, 0, 0.1, 1, 0, 5, 1000, 1, 6, 0)", "Invalid EQ type string or code."},
        {"MULTEQ(0, 0, 0.1, 1, 0, 4, 1000, 1, 6)", "For each band, need type, freq, Q, gain and bypass."},
    };
    for (const Case &c : cases) {
        reset_print();
        process(in, c.score, 0.05);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
}

}  // namespace
