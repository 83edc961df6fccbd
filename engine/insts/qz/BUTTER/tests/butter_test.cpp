// BUTTER against the Butterworth magnitude of the bilinear design and
// against sox's biquad lowpass, its band-reject null, its type selector
// and its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Butter : public ProcessorTest {
protected:
    // BUTTER(0, 0, dur, 1, type, sections, balance, 0, pan 1, bypass 0, freq[, bw]),
    // the whole left channel.
    Signal filter(const std::string &in, const std::string &type, int sections, double freq,
                  const std::string &more = "", double dur = 1.0) {
        const std::string note = "BUTTER(0, 0, " + std::to_string(dur) + ", 1, " + type + ", " +
                                 std::to_string(sections) + ", 0, 0, 1, 0, " + std::to_string(freq) + more +
                                 ")";
        return process(in, note, dur + 0.15).left;
    }
};

// |H(f)|^2 = 1 / (1 + (tan(pi f / SR) / tan(pi fc / SR))^4) per section.
double butterworthDb(double f, double fc) {
    const double r = std::tan(M_PI * f / 44100.0) / std::tan(M_PI * fc / 44100.0);
    return -10.0 * std::log10(1.0 + std::pow(r, 4.0));
}

TEST_F(Butter, LowpassFollowsTheButterworthMagnitudeSectionBySection) {
    struct Case {
        int sections;
        double hz, toleranceDb;
    } cases[] = {{1, 1000, 0.02}, {1, 2000, 0.02}, {1, 4000, 0.02}, {3, 2000, 0.05}, {2, 4000, 0.1}};
    for (const Case &c : cases) {
        const std::string in = sine(c.hz, 30000, 0.8);
        const Signal out = filter(in, "1", c.sections, 1000);
        const double expected = c.sections * butterworthDb(c.hz, 1000);
        EXPECT_NEAR(expected, db(gainAt(out, c.hz, 8820, 30870), 30000), c.toleranceDb)
            << c.sections << " sections at " << c.hz;
    }
    EXPECT_NEAR(-3.01, butterworthDb(1000, 1000), 0.005);  // the figures the formula gives
    EXPECT_NEAR(-12.39, butterworthDb(2000, 1000), 0.005);
    EXPECT_NEAR(-24.55, butterworthDb(4000, 1000), 0.005);
}

TEST_F(Butter, MatchesSoxLowpassOnWhiteNoise) {
    const std::string in = whiteNoise(1.0, 0.5);
    const Signal ref = soxReference(in, {"lowpass", "-2", "1000", "0.707107q"});
    const Signal out = filter(in, "\"lowpass\"", 1, 1000);
    ASSERT_GE(out.size(), ref.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) worst = std::fmax(worst, std::fabs(out[i] - ref[i]));
    EXPECT_LE(worst, 2.0);
    EXPECT_GT(rms(ref), 1000.0);
}

TEST_F(Butter, BandRejectNullsItsCentre) {
    const std::string in = sine(1000, 10000, 0.8);
    const Signal out = filter(in, "\"bandr\"", 1, 1000, ", 100");
    EXPECT_LT(gainAt(out, 1000, 8820, 30870), 10000 * 1e-3);
    const Signal through = filter(in, "\"bandr\"", 1, 3000, ", 100");
    EXPECT_NEAR(10000, gainAt(through, 1000, 8820, 30870), 10000 * 0.01);
}

TEST_F(Butter, ANumericTypeTableSwitchesToBandpassWhereItReachesThree) {
    const std::string in = sine(300, 10000, 1.0);
    const std::string type = "maketable(\"line\", \"nonorm\", 1000, 0,1, 0.5,1, 0.5,3, 1,3)";
    // Lowpass at 1 kHz passes 300 Hz; bandpass at 1 kHz, 100 Hz wide, stops it.
    Signal out = filter(in, type, 1, 1000, ", 100");
    EXPECT_NEAR(10000, gainAt(out, 300, 4410, 17640), 10000 * 0.01);
    EXPECT_LT(gainAt(out, 300, 30870, 44100), 10000 * 0.1);
    // With neither p11 nor slot 3 the band type has no bandwidth: the
    // filter stays a lowpass.
    out = filter(in, type, 1, 1000);
    EXPECT_NEAR(10000, gainAt(out, 300, 30870, 44100), 10000 * 0.01);
    EXPECT_FALSE(sonovar_test::said("FATAL"));
}

TEST_F(Butter, RefusalsComeInInitOrder) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields;   // after "BUTTER(0, 0, 0.1, 1, "
        const char *message;  // null: accepted
    } cases[] = {
        {"1, 1, 0, 1, 0.5, 0, 1000)", "You asked for channel 1 of a 1-channel file."},
        {"1, 1, 0, -1, 0.5, 0, 1000)", "You asked for channel -1 of a 1-channel file."},
        {"1, 31, 0, 1, 0.5, 0, 1000)", "You asked for channel 1 of a 1-channel file."},
        {"1, 31, 0, 0, 0.5, 0, 1000)", "Steepness (p5) must be an integer between 1 and 30."},
        {"\"Lowpass\", 0.5, 0, 0, 0.5, 0, 1000)", "Steepness (p5) must be an integer between 1 and 30."},
        {"\"Lowpass\", 2.9, 0, 0, 0.5, 0, 1000)",
         "Type must be \"lowpass\", \"highpass\", \"bandpass\", or \"bandreject\"."},
        {"\"band\", 1, 0, 0, 0.5, 0, 1000)",
         "Type must be \"lowpass\", \"highpass\", \"bandpass\", or \"bandreject\"."},
        {"5, 1, 0, 0, 0.5, 0)", "Type must be \"lowpass\", \"highpass\", \"bandpass\", or \"bandreject\"."},
        {"1, 1, 0, 0, 0.5, 0)",
         "Either use the filter frequency pfield (p10) or make an old-style gen function in slot 2."},
        {"3, 1, 0, 0, 0.5, 0, 1000)",
         "Either use the filter bandwidth pfield (p11) or make an old-style gen function in slot 3."},
        {"\"lowpassfilter\", 1, 0, 0, 0.5, 0, 1000)", nullptr},
        {"\"bandr\", 30, 0, 0, 0.5, 0, 1000, -0.5)", nullptr},
        {"2)", "Either use the filter frequency pfield (p10)"},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("BUTTER(0, 0, 0.1, 1, ") + c.fields).c_str());
        if (c.message) {
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
            EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
        } else {
            EXPECT_FALSE(sonovar_test::said("FATAL")) << c.fields << "\n" << sonovar_test::allMessages();
        }
    }
}

TEST_F(Butter, BalanceBringsTheFilteredSignalToTheInputLevelAndTheTailRingsOnZeros) {
    // A 4 kHz tone through a 1 kHz lowpass: -24.5 dB without balance, back
    // to the input's level with it (the default when p6 is absent; the
    // frequency then comes from slot 2 and the pan is 0.5).
    const std::string in = sine(4000, 10000, 0.5);
    const Signal plain = filter(in, "1", 1, 1000, "", 0.5);
    EXPECT_NEAR(butterworthDb(4000, 1000), db(gainAt(plain, 4000, 11025, 22050), 10000), 0.05);
    ASSERT_EQ(0, sonovar_test::parse("makegen(-2, 24, 10, 0, 1000, 1, 1000)"));
    const Signal balanced = process(in, "BUTTER(0, 0, 0.5, 1, 1)", 0.7).left;
    EXPECT_NEAR(5000, gainAt(balanced, 4000, 11025, 22050), 5000 * 0.05);
    // Output lasts p2 + 0.1 s; the last 0.1 s is the filter ringing out.
    const std::size_t input = 22050, tail = 4410;
    EXPECT_GT(peak(balanced, input + 10, input + 100), 0.0);
    EXPECT_EQ(0.0, peak(balanced, input + tail + 2, balanced.size()));
}

}  // namespace
