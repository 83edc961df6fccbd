// SPLITTER: every output channel is the chosen input channel times p3 and
// its own multiplier, exactly; multipliers move at control rate; the
// p-field count must match the output channels.
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Splitter : public ProcessorTest {};

TEST_F(Splitter, EachChannelIsTheInputTimesItsMultiplier) {
    // Channel 1 of a stereo file: a ramp in steps of 8, so that every
    // product below is a whole number and reaches 16 bits unchanged.
    Signal frames;
    for (int i = 0; i < 22050; ++i) {
        frames.push_back(5000);
        frames.push_back(8 * ((i % 2000) - 1000));
    }
    const std::string in = samples("ramp.wav", frames, 2);
    const Stereo out = process(in, "SPLITTER(0, 0, 0.5, 0.5, 1, 2, -0.25)", 0.5);
    ASSERT_GE(out.left.size(), 22050u);
    for (std::size_t i = 0; i < 22050; ++i) {
        const double x = frames[2 * i + 1];
        ASSERT_EQ(x, out.left[i]) << i;            // 0.5 x 2
        ASSERT_EQ(-0.125 * x, out.right[i]) << i;  // 0.5 x -0.25, inverted
    }
    EXPECT_EQ(0.0, peak(out.left, 22050 + 1));  // no ring-down
}

TEST_F(Splitter, MultipliersMoveAtTheNextUpdate) {
    const std::string in = constant(1000, 0.5);
    const Stereo out = process(
        in, "SPLITTER(0, 0, 0.5, 1, 0, maketable(\"line\", \"nonorm\", 100, 0,1, 0.5,1, 0.5,3, 1,3), 1)",
        0.5);
    EXPECT_EQ(1000.0, out.left[100]);
    EXPECT_EQ(3000.0, out.left[20000]);
    EXPECT_EQ(1000.0, out.right[20000]);
}

TEST_F(Splitter, Refusals) {
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + constant(1000, 0.2) + "\")").c_str()));
    struct Case {
        const char *score;
        const char *message;
    } cases[] = {
        {"SPLITTER(0, 0, 0.1, 1, 0, 1)",
         "You supplied amp multipliers for 1 output channels, but the instrument is configured for 2 "
         "channels."},
        {"SPLITTER(0, 0, 0.1, 1, 0, 1, 1, 1)",
         "You supplied amp multipliers for 3 output channels, but the instrument is configured for 2 "
         "channels."},
        {"SPLITTER(0, 0, 0.1, 1, 1, 1, 1)", "You asked for channel 1 of a 1-channel input."},
        {"SPLITTER(0, 0, 0.1, 1, -1, 1, 1)", "You asked for channel -1 of a 1-channel input."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(c.score);
        EXPECT_TRUE(sonovar_test::said(std::string("[SPLITTER]:  ") + c.message))
            << c.score << "\n"
            << sonovar_test::allMessages();
    }
    // Four outputs take four multipliers.
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"SPLITTER\", \"in 0\", \"aux 0-3 out\")"));
    reset_print();
    sonovar_test::parse("SPLITTER(0, 0, 0.1, 1, 0, 1, 1, 1, 1)");
    EXPECT_FALSE(sonovar_test::said("SPLITTER")) << sonovar_test::allMessages();
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"SPLITTER\", \"in 0\", \"out 0-1\")"));
}

}  // namespace
