// DISTORT's curves measured on a sine: the soft clip's odd harmonics and
// the tube's DC and second harmonic, worked by hand from the curves; its
// lowpass kept stable above the Nyquist frequency; its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Distort : public ProcessorTest {
protected:
    // A 1 kHz sine of 16,384 through DISTORT(0, 0, 1, 1, type, gain 1[, cutoff]), pan 1.
    Signal distort(int type, const std::string &cutoff = "0") {
        return process(sine(1000, 16384, 1.0),
                       "DISTORT(0, 0, 1, 1, " + std::to_string(type) + ", 1, " + cutoff + ", 0, 1)", 1.05)
            .left;
    }
};

TEST_F(Distort, SoftClipAddsOnlyOddHarmonics) {
    // v = 0.5 sin: v - v^3 / 3 = (0.5 - 0.03125) sin + (0.125 / 12) sin 3.
    const Signal y = distort(1);
    EXPECT_NEAR(15360.0, gainAt(y, 1000, 0, 44100), 2.0);
    EXPECT_NEAR(341.33, gainAt(y, 3000, 0, 44100), 1.0);
    EXPECT_NEAR(-33.06, db(gainAt(y, 3000, 0, 44100), 15360), 0.05);
    EXPECT_LT(gainAt(y, 2000, 0, 44100), 0.5);
    EXPECT_LT(std::fabs(mean(y, 0, 44100)), 0.5);
}

TEST_F(Distort, SimpleTubeAddsDCAndTheSecondHarmonic) {
    // (v + 0.5)^2 - 0.25 = v^2 + v, v = 0.5 sin: 0.125 - 0.125 cos 2 + 0.5 sin.
    const Signal y = distort(2);
    EXPECT_NEAR(4096.0, mean(y, 0, 44100), 2.0);
    EXPECT_NEAR(16384.0, gainAt(y, 1000, 0, 44100), 2.0);
    EXPECT_NEAR(4096.0, gainAt(y, 2000, 0, 44100), 2.0);
}

TEST_F(Distort, ALowpassAboveTheNyquistFrequencyFiltersAtIt) {
    const Signal y = distort(1, "30000");
    EXPECT_NEAR(15360.0, gainAt(y, 1000, 4410, 44100), 15360 * 0.01);
    EXPECT_LT(peak(y), 20000.0);
    const Signal low = distort(1, "1000");
    EXPECT_NEAR(-3.01, db(gainAt(low, 1000, 4410, 44100), 15360), 0.05);
}

TEST_F(Distort, Refusals) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    reset_print();
    sonovar_test::parse("DISTORT(0, 0, 0.1, 1, 5, 1)");
    EXPECT_TRUE(sonovar_test::said("Distortion type must be 1-4."));
    reset_print();
    sonovar_test::parse("DISTORT(0, 0, 0.1, 1, 0, 1, 0, 1)");
    EXPECT_TRUE(sonovar_test::said("You asked for channel 1 of a 1-channel file."));
    EXPECT_FALSE(sonovar_test::said("Distortion type"));
}

}  // namespace
