// AMINST through score text: the sidebands of full and half depth against
// the product-of-sines identity, the depth default and its advisory, and
// the wavetables it finds and refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "sonovar_api.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

constexpr double kFull = 20000.0 * 44100 / 2;  // the bin of a 20000 sine over one second

class Aminst : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(2);
        get_print();
        reset_print();
    }
    void TearDown() override { Option::print(2); }
};

// c x (m d + 1 - d): sin a sin b = (cos(a - b) - cos(a + b)) / 2, so depth d
// puts d/2 at 1000 -+ 100 Hz and 1 - d at 1000 Hz.
TEST_F(Aminst, SidebandsFollowTheDepth) {
    struct Case {
        const char *depth;
        double carrier, side;
    } cases[] = {{"1", 0.0, 0.5}, {"0.5", 0.5, 0.25}, {"0", 1.0, 0.0}};
    for (const Case &c : cases) {
        const std::vector<double> x =
            oneSecond(std::string("AMINST(0, 1.1, 20000, 1000, 100, 0, ") + c.depth + ")");
        ASSERT_EQ(44100u, x.size());
        EXPECT_NEAR(c.carrier, measure::magnitude(x, 1000, 44100) / kFull, 0.002) << c.depth;
        EXPECT_NEAR(c.side, measure::magnitude(x, 900, 44100) / kFull, 0.002) << c.depth;
        EXPECT_NEAR(c.side, measure::magnitude(x, 1100, 44100) / kFull, 0.002) << c.depth;
    }
}

TEST_F(Aminst, WithoutDepthFieldOrSlotTwoItAdvisesOnceAndModulatesFully) {
    Option::print(4);
    const std::vector<double> x = oneSecond("AMINST(0, 1.1, 20000, 1000, 100, 0)");
    int advisories = 0;
    for (const std::string &m : messages())
        advisories +=
            m.find("AMINST:  no modulator amp (p6) present, defaulting to 1.0") != std::string::npos;
    EXPECT_EQ(1, advisories);
    EXPECT_TRUE(said("AMINST:  No carrier wavetable specified, so using sine wave."));
    EXPECT_TRUE(said("AMINST:  No modulator wavetable specified, so using sine wave."));
    ASSERT_EQ(44100u, x.size());
    EXPECT_NEAR(0.0, measure::magnitude(x, 1000, 44100) / kFull, 0.002);
    EXPECT_NEAR(0.5, measure::magnitude(x, 1100, 44100) / kFull, 0.002);
}

TEST_F(Aminst, WavetablesFromFieldsAndTheOscillatorLimit) {
    // Carrier at twice its frequency from a two-cycle table; a plain number
    // in p7 is no table and leaves the sine.
    std::vector<double> x =
        oneSecond("AMINST(0, 1.1, 20000, 500, 100, 0, 0, maketable(\"wave\", 1000, 0, 1))");
    ASSERT_EQ(44100u, x.size());
    EXPECT_NEAR(1.0, measure::magnitude(x, 1000, 44100) / kFull, 0.002);
    x = oneSecond("AMINST(0, 1.1, 20000, 500, 100, 0, 0, 7)");
    ASSERT_EQ(44100u, x.size());
    EXPECT_NEAR(1.0, measure::magnitude(x, 500, 44100) / kFull, 0.002);

    for (const char *score : {"AMINST(0, 0.1, 20000, 500, 100, 0, 1, maketable(\"wave\", 32768, 1))",
                              "AMINST(0, 0.1, 20000, 500, 100, 0, 1, 0, maketable(\"wave\", 32768, 1))"}) {
        get_print();
        reset_print();
        parse(score);
        EXPECT_TRUE(said("*** FATAL ERROR [AMINST]:  wavetable must have fewer than 32768 samples.\n"))
            << score;
    }
}

}  // namespace
