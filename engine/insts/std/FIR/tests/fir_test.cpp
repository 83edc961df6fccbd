// FIR on inputs written by sox: the output against the test's own
// convolution of the samples sox reads back, two-point averaging, and the
// coefficient limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

// Routes input channel 0 to outputs 0 and 1, so each test can check that the right output stays at
// zero while FIR writes only the left.
class Fir : public SoxInputTest {
protected:
    void prepare() override { ASSERT_EQ(0, parse("bus_config(\"FIR\", \"in 0\", \"out 0-1\")")); }
};

TEST_F(Fir, OutputIsTheConvolutionOfTheInputOnChannelZeroOnly) {
    const std::string path = dir.make("noise.wav", {"-n", "-r", "44100", "-c", "1", "-b", "16", "noise.wav",
                                                    "synth", "0.1", "whitenoise", "vol", "0.4"});
    open(path);
    const std::vector<int16_t> x = soxSamples(path);
    ASSERT_EQ(4410u, x.size());
    const double c[] = {0.3, -0.2, 0.5, 0.1, -0.4};
    const Stereo s = playStereo("FIR(0, 0, 0.1, 0.8, 5, 0, 0.3, -0.2, 0.5, 0.1, -0.4)", 12);
    // The note's output is read from frame 512 on, so the left column must hold at least the 4,410
    // input frames after that point.
    ASSERT_GE(s.left.size(), 512u + 4410u);
    for (int i = 0; i < 4410; ++i) {
        double y = 0.0;
        // Terms with k > i are left out, because FIR's history is all zero before the first input
        // frame.
        for (int k = 0; k < 5; ++k)
            if (i - k >= 0) y += c[k] * x[i - k];
        EXPECT_NEAR(0.8 * y, s.left[512 + i], 1.5) << i;  // the 16-bit output truncates
        EXPECT_EQ(0.0, s.right[512 + i]) << i;
    }
}

TEST_F(Fir, TwoHalvesCancelTheNyquistAlternationAndPassDc) {
    std::vector<int16_t> alternate(2000), dc(2000, 8000);
    // The alternation is at half the sample rate, so averaging neighbours gives (8000 - 8000) / 2
    // = 0, while the constant input averages to 8000.
    for (size_t i = 0; i < alternate.size(); ++i) alternate[i] = i % 2 ? -8000 : 8000;
    struct Case {
        std::vector<int16_t> *input;
        double expected;
    } cases[] = {{&alternate, 0.0}, {&dc, 8000.0}};
    int file = 0;
    for (const Case &c : cases) {
        open(dir.wave("in" + std::to_string(file++) + ".wav", *c.input));
        const Stereo s = playStereo("FIR(0, 0, 0.04, 1, 2, 0, 0.5, 0.5)", 6);
        ASSERT_GE(s.left.size(), 512u + 1764u);
        // Both inputs start at 8000 and the history before them is zero, so the first output is
        // 0.5 x 8000 + 0.5 x 0.
        EXPECT_EQ(4000.0, s.left[512]);  // half the first sample: nothing before it
        for (int i = 1; i < 1764; ++i) EXPECT_EQ(c.expected, s.left[512 + i]) << i;
    }
}

TEST_F(Fir, AHundredAndOneCoefficientsFitAndMoreAreRefused) {
    open(dir.wave("short.wav", std::vector<int16_t>(4410, 1000)));
    // 101 equals FIR::kMaxCoeffs and must pass; 102 must draw the refusal.
    for (int n : {101, 102}) {
        // The 0 after the count fills p5, which FIR does not read, so the coefficients start at
        // p6.
        std::string note = "FIR(0, 0, 0.01, 1, " + std::to_string(n) + ", 0";
        for (int i = 0; i < n; ++i) note += ", 0.001";
        note += ")";
        reset_print();
        parse(note.c_str());
        EXPECT_EQ(n > 101, said("Can't have more than 101 coefficients.")) << n << "\n" << allMessages();
    }
}

}  // namespace
