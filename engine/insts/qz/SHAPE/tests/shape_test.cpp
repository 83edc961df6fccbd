// SHAPE against a step through a one-pole DC blocker (it decays as 0.99^n),
// a Chebyshev transfer function of the second kind's degree 2 (a sine in,
// twice its frequency out), and its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Shape : public ProcessorTest {};

TEST_F(Shape, ALinearTransferPassesTheDcBlockedInputAndKeepsSilenceExact) {
    // 2,000 frames of 10,000 then silence; pan 1 puts the note on the left.
    Signal in(4410, 0.0);
    for (int i = 0; i < 2000; ++i) in[i] = 10000.0;
    const std::string file = samples("step.wav", in);
    const Stereo out = process(file,
                               "makegen(2, 2, 3, -1, 0, 1)\n"
                               "SHAPE(0, 0, 0.1, 0.5, 1, 1, 0, 0, 1)",
                               0.12);
    ASSERT_GE(out.left.size(), 4410u);
    // A step through y = 0.99 y' + x - x' falls as 0.99^n.
    for (int n : {0, 1, 2, 10, 100, 500, 1999})
        EXPECT_NEAR(0.5 * 10000.0 * std::pow(0.99, n), out.left[n], 1.0) << n;
    // The blocker would ring below zero once the step ends; exact zeros
    // skip it.
    for (int n = 2000; n < 4410; ++n) ASSERT_EQ(0.0, out.left[n]) << n;
    EXPECT_EQ(0.0, peak(out.right));
}

TEST_F(Shape, TheSecondChebyshevPolynomialDoublesASine) {
    const double a = 16384.0;  // index 32768 / a spans the table with the sine
    const std::string in = sine(441, a, 1.0);
    const Stereo out = process(in,
                               "t = maketable(\"cheby\", 1001, 1, 0, 1)\n"
                               "SHAPE(0, 0, 1, 0.25, 2, 2, 0, 0, 1, t)",
                               1.0);
    ASSERT_GE(out.left.size(), 44100u);
    const std::vector<double> power = powerSpectrum(out.left, 4410, 32768);
    const double hzPerBin = 44100.0 / 32768.0;
    // T2(sin) = -cos(2 wt): the second harmonic at 0.25 x 32768.
    EXPECT_NEAR(8192.0, gainAt(out.left, 882, 4410, 4410 + 36000), 8192.0 * 0.01);
    const double second = gainAt(out.left, 882, 4410, 4410 + 36000);
    for (int h : {1, 3, 4, 5})
        EXPECT_LT(db(gainAt(out.left, 441.0 * h, 4410, 4410 + 36000), second), -40.0) << h;
    EXPECT_GT(energyShare(power, 882 - 20 * hzPerBin, 882 + 20 * hzPerBin), 0.99);
}

TEST_F(Shape, Refusals) {
    const std::string in = sine(441, 10000, 0.1);
    struct Case {
        std::string score, message;
    } cases[] = {
        {"SHAPE(0, 0, 0.1, 1, 0, 1)", "Needs at least 7 arguments."},
        {"makegen(2, 2, 3, -1, 0, 1)\nSHAPE(0, 0, 0.1, 1, 0, 1, 5)",
         "You specified table 5 as the amplitude normalization function, but you didn't create the table."},
        {"makegen(2, 2, 3, -1, 0, 1)\nSHAPE(0, 0, 0.1, 1, 2, 1, 0)",
         "Max. distortion index must not be less than min. index."},
        {"makegen(2, 2, 3, -1, 0, 1)\nSHAPE(0, 0, 0.1, 1, 0, 1, 0, 1)",
         "You asked for channel 1 of a 1-channel file."},
        {"makegen(2, 2, 3, -1, 0, 1)\nSHAPE(0, 0, 0.1, 1, 0, 1, 0, -1)",
         "You asked for channel -1 of a 1-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        process(in, c.score, 0.05);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
}

TEST_F(Shape, MoreThanTwoOutputsAreRefused) {
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"SHAPE\", \"in 0\", \"aux 0-2 out\")"));
    process(sine(441, 10000, 0.1), "makegen(2, 2, 3, -1, 0, 1)\nSHAPE(0, 0, 0.1, 1, 0, 1, 0)", 0.05);
    EXPECT_TRUE(sonovar_test::said("Can't handle more than 2 output channels."))
        << sonovar_test::allMessages();
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"SHAPE\", \"in 0\", \"out 0-1\")"));
}

}  // namespace
