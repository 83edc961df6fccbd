// WIGGLE's legacy-slot curves, which take precedence over its p-fields (and
// so live in their own program: slots are process-wide).
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class WiggleCurves : public ProcessorTest {};

TEST_F(WiggleCurves, APitchCurveOfMinusOneHalvesTheCarrierAndTheCarrierSlotServes) {
    ASSERT_EQ(0, sonovar_test::parse("makegen(2, 10, 4096, 1)"));
    // p8 is no table: the carrier comes from slot 2.
    const Signal plain = process("", "WIGGLE(0, 1, 10000, 880, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)", 1.0).left;
    EXPECT_NEAR(10000, gainAt(plain, 880, 4410, 44100), 10000 * 0.004);
    ASSERT_EQ(0, sonovar_test::parse("makegen(-3, 24, 10, 0,-1, 1,-1)"));
    const Signal halved = process("", "WIGGLE(0, 1, 10000, 880, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)", 1.0).left;
    EXPECT_NEAR(10000, gainAt(halved, 440, 4410, 44100), 10000 * 0.004);
    EXPECT_LT(gainAt(halved, 880, 4410, 44100), 10.0);
}

}  // namespace
