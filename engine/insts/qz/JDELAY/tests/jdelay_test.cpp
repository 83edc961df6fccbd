// JDELAY against echoes counted in frames (the interpolating line's tap at
// a whole delay), the 3 dB point of its one-pole lowpass, its advisory and
// its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Jdelay : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        Option::print(4);  // advisories too
    }
};

TEST_F(Jdelay, AnImpulseEchoesEveryDelayLessOneFrameScaledByTheRegeneration) {
    const std::string in = click(10000, 0.1);
    // Delay 0.25 s = 11,025 frames; the interpolating tap at a whole delay
    // reads one step newer, so echoes fall every 11,024 frames.
    const Stereo out = process(in, "JDELAY(0, 0, 0.1, 1, 0.25, 0.6, 1, 0, 1, 0, 1, 0, 0)", 0.9);
    ASSERT_GT(out.left.size(), 3u * 11024 + 10);
    for (std::size_t i = 0; i < 3u * 11024 + 10; ++i) {
        const std::size_t k = i / 11024;
        const double expected = (i % 11024 == 0 && k > 0) ? std::lround(10000 * std::pow(0.6, k)) : 0.0;
        ASSERT_NEAR(expected, out.left[i], 0.5) << "frame " << i;
    }
    EXPECT_EQ(6000, out.left[11024]);
    EXPECT_EQ(3600, out.left[22048]);
    EXPECT_EQ(2160, out.left[33072]);
}

TEST_F(Jdelay, CutoffZeroAdvisesOnceAndNeverFilters) {
    const std::string in = sine(5000, 10000, 0.5);
    reset_print();
    // Regeneration 0, wet 0: the dry input alone, and no lowpass on it.
    const Stereo out = process(in, "JDELAY(0, 0, 0.5, 1, 0.1, 0, 0, 0, 0, 0, 1, 0, 0)", 0.5);
    int advised = 0;
    for (const std::string &m : sonovar_test::messages())
        if (m.find("Low-pass filter disabled.") != std::string::npos) ++advised;
    EXPECT_EQ(1, advised) << sonovar_test::allMessages();
    EXPECT_NEAR(10000, gainAt(out.left, 5000, 4410, 17640), 10);
}

TEST_F(Jdelay, TheLowpassIsThreeDbDownAtItsCutoff) {
    const std::string in = sine(1000, 20000, 0.8);
    const Stereo out = process(in, "JDELAY(0, 0, 0.8, 1, 0.1, 0, 0, 1000, 0, 0, 1, 0, 0)", 0.8);
    EXPECT_NEAR(-3.0103, db(gainAt(out.left, 1000, 8820, 30870), 20000), 0.01);
    // An octave up a one-pole falls towards 6 dB per octave.
    EXPECT_LT(
        db(gainAt(process(sine(2000, 20000, 0.8), "JDELAY(0, 0, 0.8, 1, 0.1, 0, 0, 1000, 0, 0, 1, 0, 0)", 0.8)
                      .left,
                  2000, 8820, 30870),
           20000),
        -6.0);
}

TEST_F(Jdelay, RefusesBadSettings) {
    const std::string in = click(10000, 0.1);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields, *message;
    } cases[] = {
        // regeneration, ring-down, cutoff, wet/dry, input channel
        {"0.5, 0.1, 0, 0.5, 1)", "You asked for channel 1 of a 1-channel file."},
        {"1.5, 0.1, 0, 0.5)", "Regeneration multiplier must be between -1 and 1."},
        {"0.5, 0.1, -1, 0.5)", "Cutoff freq. should be positive (or zero to disable filter)."},
        {"0.5, 0.1, 0, 1.5)", "Wet/dry mix must be between 0 and 1 inclusive."},
        {"-1, 0.1, 100, 1)", nullptr},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("JDELAY(0, 0, 0.1, 1, 0.1, ") + c.fields).c_str());
        if (c.message)
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << sonovar_test::allMessages();
    }
    reset_print();
    sonovar_test::parse("JDELAY(0, 0, 0.1, 1, 0, 0.5, 0.5, 0, 0.5)");
    EXPECT_TRUE(sonovar_test::said("Illegal delay time (0 seconds)")) << sonovar_test::allMessages();
    sonovar_test::pull(4);
}

}  // namespace
