// REV: a dry mix passes the input; JCRev's decay measured by Schroeder's
// backward integration against its reverb time; the refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Rev : public ProcessorTest {};

// With mix 0, each of the three types must return the input times amp 0.5 on both channels, to
// within just over half a unit.
TEST_F(Rev, MixZeroPassesTheInput) {
    const std::string in = whiteNoise(0.3, 0.5);
    const Signal x = read(in);
    for (const char *type : {"1", "2", "3"}) {
        const Stereo out = process(in, std::string("REV(0, 0, 0.3, 0.5, ") + type + ", 0.5, 0, 0)", 0.85);
        ASSERT_GE(out.left.size(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_NEAR(0.5 * x[i], out.left[i], 0.51) << type << " " << i;
            ASSERT_NEAR(0.5 * x[i], out.right[i], 0.51) << type << " " << i;
        }
    }
}

// Seconds for the backward-integrated energy of x[begin..] to fall from
// -5 dB to -25 dB, extrapolated to 60 dB.
double schroederT60(const Signal &x, std::size_t begin) {
    // energy[i] holds the sum of squares from begin + i to the end; the one extra trailing element
    // stays 0.
    std::vector<double> energy(x.size() - begin + 1, 0.0);
    for (std::size_t i = x.size(); i-- > begin;) energy[i - begin] = energy[i - begin + 1] + x[i] * x[i];
    const double total = energy[0];
    double t5 = -1, t25 = -1;
    for (std::size_t i = 0; i < energy.size(); ++i) {
        // The trailing zero gives minus infinity dB, so both crossings are found whenever total is
        // above zero. If the signal is all zero, every level is NaN, both times stay -1 and the
        // function returns 0.
        const double level = 10.0 * std::log10(energy[i] / total);
        if (t5 < 0 && level <= -5.0) t5 = i / 44100.0;
        if (t25 < 0 && level <= -25.0) {
            t25 = i / 44100.0;
            break;
        }
    }
    // The span from -5 to -25 dB is 20 dB, so tripling its time gives the time for a 60 dB fall.
    return (t25 - t5) * 3.0;
}

// The 0.02 s burst is 882 frames at 44100, so the integration starts where the burst ends. Each
// channel must match the reverb time within 20%.
TEST_F(Rev, JCRevFullyWetDecaysInItsReverbTime) {
    const std::string in = synth("burst.wav", 0.02, {"whitenoise"}, 0.6);
    for (double t60 : {0.8, 1.5}) {
        const Stereo out = process(in, "REV(0, 0, 0.02, 1, 2, " + std::to_string(t60) + ", 1, 0)", t60 + 0.1);
        ASSERT_GT(out.left.size(), 4410u);
        EXPECT_NEAR(t60, schroederT60(out.left, 882), 0.2 * t60);
        EXPECT_NEAR(t60, schroederT60(out.right, 882), 0.2 * t60);
    }
}

TEST_F(Rev, Refusals) {
    const std::string in = whiteNoise(0.1, 0.5);
    struct Case {
        std::string score, message;
    } cases[] = {
        {"REV(0, 0, 0.1, 1, 2, 1, 0.5)", "Usage: REV(outskip, inskip, dur, amp, type, rvbtime, mix, inchan)"},
        {"REV(0, 0, 0.1, 1, 2, 0, 0.5, 0)", "Reverb time must be greater than 0."},
        {"REV(0, 0, 0.1, 1, 4, 1, 0.5, 0)", "Unknown reverb type 4."},
        {"REV(0, 0, 0.1, 1, 2, 1, 0.5, 1)", "You asked for channel 1 of a 1-channel file"},
        {"REV(0, 0, 0.1, 1, 2, 1, 0.5, -1)", "You asked for channel -1 of a 1-channel file"},
    };
    for (const Case &c : cases) {
        reset_print();
        process(in, c.score, 0.05);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
    // Three output channels, so the mono-or-stereo refusal fires.
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"REV\", \"in 0\", \"aux 0-2 out\")"));
    reset_print();
    process(in, "REV(0, 0, 0.1, 1, 2, 1, 0.5, 0)", 0.05);
    EXPECT_TRUE(sonovar_test::said("Output must be mono or stereo."));
    // Restores the stereo layout that later tests play through.
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"REV\", \"in 0\", \"out 0-1\")"));
}

}  // namespace
