// PAN's two laws measured frame by frame, its clamping, a law change that
// waits for the pan to move, a pan curve from slot 2, and the refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Pan : public ProcessorTest {
protected:
    // The input: a 500 Hz sine of amplitude 10,000.
    void SetUp() override {
        ProcessorTest::SetUp();
        if (!IsSkipped()) _in = sine(500, 10000, 0.5);
    }
    Signal input() { return read(_in); }
    std::string _in;
};

TEST_F(Pan, ConstantPowerKeepsThePowerOfEveryFrame) {
    const Signal x = input();
    struct Case {
        const char *pan;
        double left, right;  // the gains, cos/sin of (1 - pan) x 90 degrees
    } cases[] = {
        {"0.25", 0.5, 0.8660}, {"0.5", 0.7071, 0.7071}, {"1", 1.0, 0.0}, {"-3", 0.0, 1.0}, {"7", 1.0, 0.0}};
    for (const Case &c : cases) {
        const Stereo out = process(_in, std::string("PAN(0, 0, 0.5, 1, 0, 0, ") + c.pan + ")", 0.5);
        ASSERT_GE(out.left.size(), 20000u);
        double worstPower = 0.0, worstLeft = 0.0, worstRight = 0.0;
        for (std::size_t i = 0; i < 20000; ++i) {
            const double power = out.left[i] * out.left[i] + out.right[i] * out.right[i];
            worstPower = std::fmax(worstPower, std::fabs(std::sqrt(power) - std::fabs(x[i])));
            worstLeft = std::fmax(worstLeft, std::fabs(out.left[i] - c.left * x[i]));
            worstRight = std::fmax(worstRight, std::fabs(out.right[i] - c.right * x[i]));
        }
        // Each channel loses under one unit on its way to 16 bits.
        EXPECT_LE(worstPower, 1.5) << c.pan;
        EXPECT_LE(worstLeft, 1.0) << c.pan;
        EXPECT_LE(worstRight, 1.0) << c.pan;
    }
}

TEST_F(Pan, LinearSplitsTheSignal) {
    const Signal x = input();
    for (const char *pan : {"0.25", "0.5", "0.9"}) {
        const Stereo out = process(_in, std::string("PAN(0, 0, 0.5, 0.5, 0, 1, ") + pan + ")", 0.5);
        ASSERT_GE(out.left.size(), 20000u);
        const double g = std::atof(pan);
        double worstSum = 0.0, worstLeft = 0.0;
        for (std::size_t i = 0; i < 20000; ++i) {
            worstSum = std::fmax(worstSum, std::fabs(out.left[i] + out.right[i] - 0.5 * x[i]));
            worstLeft = std::fmax(worstLeft, std::fabs(out.left[i] - g * 0.5 * x[i]));
        }
        EXPECT_LE(worstSum, 2.0) << pan;  // two channels, under one unit each
        EXPECT_LE(worstLeft, 1.0) << pan;
    }
}

TEST_F(Pan, ALawChangeWaitsForThePanToMove) {
    // The law turns linear at 0.1 s while the pan holds at 0.5, then the
    // pan moves to 0.25 at 0.3 s: constant power until then, linear after.
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + _in + "\")").c_str()));
    const sonovar_test::Stereo s = sonovar_test::playStereo(
        "law = maketable(\"line\", \"nonorm\", 1000, 0,0, 0.2,0, 0.2,1, 1,1)\n"
        "pan = maketable(\"line\", \"nonorm\", 1000, 0,0.5, 0.6,0.5, 0.6,0.25, 1,0.25)\n"
        "PAN(0, 0, 0.5, 1, 0, law, pan)",
        1 + 44);
    const Signal left(s.left.begin() + 512, s.left.end());
    const Signal x = input();
    EXPECT_NEAR(0.7071, rms(left, 6615, 13230) / rms(x, 6615, 13230), 0.002);  // 0.15 to 0.3 s
    EXPECT_NEAR(0.25, rms(left, 15435, 22050) / rms(x, 15435, 22050), 0.002);  // 0.35 to 0.5 s
}

TEST_F(Pan, Refusals) {
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + _in + "\")").c_str()));
    struct Case {
        const char *score;
        const char *message;
    } cases[] = {
        {"PAN(0, 0, 0.1, 1, 1, 0, 0.5)", "You asked for channel 1 of a 1-channel file."},
        {"PAN(0, 0, 0.1, 1, -1, 0, 0.5)", "You asked for channel -1 of a 1-channel file."},
        {"PAN(0, 0, 0.1, 1, 0, 0)",
         "Either use the pan pfield (p6) or make an old-style gen function in slot 2."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(c.score);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"PAN\", \"in 0\", \"out 0\")"));
    reset_print();
    sonovar_test::parse("PAN(0, 0, 0.1, 1, 0, 0, 0.5)");
    EXPECT_TRUE(sonovar_test::said("[PAN]:  Output must be stereo.")) << sonovar_test::allMessages();
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"PAN\", \"in 0\", \"out 0-1\")"));
}

// Last: the slot stays filled for the rest of the process.
TEST_F(Pan, APanCurveFromSlotTwo) {
    ASSERT_EQ(0, sonovar_test::parse("makegen(2, 18, 1000, 0, 1, 1, 0)"));
    const Stereo out = process(_in, "PAN(0, 0, 0.5, 1, 0, 1)", 0.5);
    const Signal x = input();
    // Linear law: left follows the curve from 1 to 0, right the other way.
    EXPECT_NEAR(0.75, rms(out.left, 4410, 6615) / rms(x, 4410, 6615), 0.02);
    EXPECT_NEAR(0.25, rms(out.left, 15435, 17640) / rms(x, 15435, 17640), 0.02);
}

}  // namespace
