// The envelope followers on a stereo input (left the carrier, right the
// modulator): the RMS level of a sine (peak / sqrt 2), the smoother's time
// constant, the Butterworth -3.01 dB point at the swept cutoff, the gate's
// linear ramp over its attack time, and the refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Follower : public ProcessorTest {
protected:
    // A stereo file: carrier(i) on the left, modulator(i) on the right.
    template <class C, class M>
    std::string pair(double seconds, C carrier, M modulator) {
        Signal v(2 * static_cast<std::size_t>(seconds * 44100));
        for (std::size_t i = 0; i < v.size() / 2; ++i) {
            v[2 * i] = carrier(i);
            v[2 * i + 1] = modulator(i);
        }
        return samples("pair.wav", v, 2);
    }
    static double sineAt(double hz, double a, std::size_t i) {
        return a * std::sin(2.0 * M_PI * hz * i / 44100.0);
    }
};

double butterworthDb(double f, double fc) {
    const double r = std::tan(M_PI * f / 44100.0) / std::tan(M_PI * fc / 44100.0);
    return -10.0 * std::log10(1.0 + std::pow(r, 4.0));
}

TEST_F(Follower, TheCarrierFollowsTheModulatorsRmsLevel) {
    // A sine of 32,767 has an RMS of 32,767 / sqrt 2 / 32,768 = 0.7071 of
    // full scale.
    const std::string in = pair(
        1.0, [](std::size_t) { return 10000.0; }, [](std::size_t i) { return sineAt(1000, 32767, i); });
    const Signal out = process(in, "FOLLOWER(0, 0, 1, 1, 1, 1, 0, 1)", 1.0).left;
    ASSERT_GE(out.size(), 44100u);
    const double expected = 10000.0 * 32767.0 / 32768.0 / std::sqrt(2.0);
    for (std::size_t i = 22050; i < 44100; ++i) ASSERT_NEAR(expected, out[i], expected * 0.01) << i;
}

TEST_F(Follower, SmoothnessOneGivesAPoleOfPoint9999) {
    // A step of the modulator to 16,384 (0.5): after the RMS settles the
    // output approaches 0.5 x carrier as pole^n, and pole^20000 = e^-2.0002
    // for 0.9999.
    const std::string in = pair(
        1.2, [](std::size_t) { return 30000.0; }, [](std::size_t) { return 16384.0; });
    const Signal out = process(in, "FOLLOWER(0, 0, 1.2, 1, 1, 1, 1, 1)", 1.2).left;
    ASSERT_GE(out.size(), 45000u);
    const double ratio = (15000 - out[40000]) / (15000 - out[20000]);
    EXPECT_NEAR(std::pow(0.99989998, 20000), ratio, 0.135 * 0.02);
    EXPECT_GT(15000 - out[20000], 1500);  // far from settled: no pole of 0
}

TEST_F(Follower, FollowbutterPutsTheCutoffBetweenItsMinimumAndMaximum) {
    // Silent modulator: 200 Hz; an envelope of 0.5: 200 + 0.5 x 1,800 = 1,100 Hz.
    struct Case {
        double modulator, hz, fc;
    } cases[] = {{0, 200, 200}, {0, 400, 200}, {16384, 1100, 1100}, {16384, 2200, 1100}};
    for (const Case &c : cases) {
        const std::string in = pair(
            1.0, [&](std::size_t i) { return sineAt(c.hz, 10000, i); },
            [&](std::size_t) { return c.modulator; });
        const Signal out = process(in, "FOLLOWBUTTER(0, 0, 1, 1, 1, 1, 0, 1, 200, 2000, 1, 1)", 1.0).left;
        EXPECT_NEAR(butterworthDb(c.hz, c.fc), db(gainAt(out, c.hz, 22050, 44100), 10000), 0.05)
            << c.hz << " Hz, modulator " << c.modulator;
    }
    EXPECT_NEAR(-3.01, butterworthDb(200, 200), 0.005);
}

TEST_F(Follower, ANumericTypeMovingToABandTypeWithoutABandwidthKeepsItsType) {
    const std::string in = pair(
        1.0, [](std::size_t i) { return sineAt(300, 10000, i); }, [](std::size_t) { return 0.0; });
    const std::string type = "maketable(\"line\", \"nonorm\", 1000, 0,1, 0.5,1, 0.5,3, 1,3)";
    // Lowpass at 1 kHz passes 300 Hz; bandpass at 1 kHz, 100 Hz wide, stops it.
    Signal out =
        process(in, "FOLLOWBUTTER(0, 0, 1, 1, 1, 1, 0, " + type + ", 1000, 2000, 1, 1, 100)", 1.0).left;
    EXPECT_NEAR(10000, gainAt(out, 300, 4410, 17640), 10000 * 0.01);
    EXPECT_LT(gainAt(out, 300, 30870, 44100), 10000 * 0.1);
    out = process(in, "FOLLOWBUTTER(0, 0, 1, 1, 1, 1, 0, " + type + ", 1000, 2000, 1, 1)", 1.0).left;
    EXPECT_NEAR(10000, gainAt(out, 300, 30870, 44100), 10000 * 0.01);
    EXPECT_FALSE(sonovar_test::said("FATAL"));
}

TEST_F(Follower, TheGateRampsOverItsAttackAndRestsAtItsRange) {
    // The modulator steps to 16,384 from 0.1 s to 0.3 s; threshold 0.25.
    const std::string in = pair(
        0.5, [](std::size_t) { return 10000.0; },
        [](std::size_t i) { return i >= 4410 && i < 13230 ? 16384.0 : 0.0; });
    const Signal out = process(in, "FOLLOWGATE(0, 0, 0.5, 1, 1, 1, 0, 0.005, 0.005, 1, 0.25, 0)", 0.5).left;
    ASSERT_GE(out.size(), 22050u);
    std::size_t open = 0;
    while (open < out.size() && out[open] == 0.0) ++open;
    ASSERT_GT(open, 4410u);
    ASSERT_LT(open, 8000u);
    // 0.005 s is 220.5 frames: a slope of 10,000 / 220.5 per frame.
    const double slope = 10000 / (0.005 * 44100);
    for (std::size_t j = 0; j < 220; ++j) ASSERT_NEAR(slope * (j + 1), out[open + j], 1.0) << j;
    EXPECT_EQ(10000, out[open + 220]);
    EXPECT_EQ(10000, peak(out, open + 220, 13230));
    EXPECT_EQ(10000, out[13230]);
    // Closed again after the release: exact zeros at a range of 0.
    EXPECT_EQ(0.0, peak(out, 17640, 22050));

    // A range of 0.5 while closed.
    const Signal half =
        process(in, "FOLLOWGATE(0, 0, 0.5, 1, 1, 1, 0, 0.005, 0.005, 1, 0.25, 0.5)", 0.5).left;
    EXPECT_EQ(5000, half[100]);
    EXPECT_EQ(5000, peak(half, 0, 4410));
}

TEST_F(Follower, RefusalsComeInInitOrder) {
    const std::string stereo = pair(
        0.2, [](std::size_t) { return 1000.0; }, [](std::size_t) { return 1000.0; });
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + stereo + "\")").c_str()));
    struct Case {
        const char *note;
        const char *message;
    } cases[] = {
        {"FOLLOWER(0, 0, 0.1, 1, 1, 0, 0)", "Window length must be at least 1 sample."},
        {"FOLLOWER(0, 0, 0.1, 1, 1, 1, 1.5)", "Smoothness must be between 0 and 1."},
        {"FOLLOWBUTTER(0, 0, 0.1, 1, 1, 1, 0, 1, 0.5, 2000)",
         "The minimum cf (p8) must be greater than 1 but not greater than the maximum cf."},
        {"FOLLOWBUTTER(0, 0, 0.1, 1, 1, 1, 0, 1, 3000, 2000)",
         "The minimum cf (p8) must be greater than 1 but not greater than the maximum cf."},
        {"FOLLOWBUTTER(0, 0, 0.1, 1, 1, 1, 0, 1, 200, 30000)",
         "The maximum cf (p9) must be less than the Nyquist frequency."},
        {"FOLLOWBUTTER(0, 0, 0.1, 1, 1, 1, 0, 1, 200, 2000, 31)",
         "Steepness (p10) must be an integer between 1 and 30."},
        {"FOLLOWBUTTER(0, 0, 0.1, 1, 1, 1, 0, \"Lowpass\", 200, 2000)",
         "Filter type must be \"lowpass\", \"highpass\", \"bandpass\", or \"bandreject\"."},
        {"FOLLOWBUTTER(0, 0, 0.1, 1, 1, 1, 0, 3, 200, 2000, 1, 0.5)",
         "Either use the filter bandwidth pfield (p12) or make an old-style gen function in slot 2."},
        {"FOLLOWGATE(0, 0, 0.1, 1, 1, 1, 0, 0.01, 0.01, 0.5)",
         "Either use the power threshold pfield (p10) or make an old-style gen function in slot 2."},
        {"FOLLOWGATE(0, 0, 0.1, 1, 1, 1, 0, 0.01, 0.01, 0.5, 0.1)",
         "Either use the range pfield (p11) or make an old-style gen function in slot 3."},
        {"FOLLOWBUTTER(0, 0, 0.1, 1, 1, 1, 0, \"bandr\", 200, 2000, 30, 0.5, -0.5)", nullptr},
        {"FOLLOWGATE(0, 0, 0.1, 1, 1, 1, 0, 0.01, 0.01, 0.5, 0.1, 0)", nullptr},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(c.note);
        if (c.message) {
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.note << "\n" << sonovar_test::allMessages();
            EXPECT_EQ(1u, sonovar_test::messages().size()) << c.note << "\n" << sonovar_test::allMessages();
        } else {
            EXPECT_TRUE(sonovar_test::messages().empty()) << c.note << "\n" << sonovar_test::allMessages();
        }
    }
    const std::string mono = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + mono + "\")").c_str()));
    for (const char *name : {"FOLLOWER", "FOLLOWBUTTER", "FOLLOWGATE"}) {
        reset_print();
        sonovar_test::parse(
            (std::string(name) + "(0, 0, 0.1, 1, 1, 1, 0, 1, 200, 2000, 1, 0.5, 100)").c_str());
        EXPECT_TRUE(
            sonovar_test::said(std::string("[") + name +
                               "]:  Must use 2 input channels: 'left' for carrier; 'right' for modulator."))
            << sonovar_test::allMessages();
    }
    sonovar_test::pull(20);  // the accepted notes play out here
}

}  // namespace
