// The bowed string with its curves in legacy function tables 1 to 4: the
// bow velocity from table 1 over p8, pressure and position from tables 2 and
// 3, the vibrato from table 4, and a note with no vibrato rate at all.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

class StringsLegacy : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine(2, 512);
        flush_sched();
        reset_print();
        ASSERT_EQ(0, sonovar_test::parse("makegen(2, 24, 1000, 0,0.5, 1,0.5)"));
        ASSERT_EQ(0, sonovar_test::parse("makegen(3, 24, 1000, 0,0.5, 1,0.5)"));
        ASSERT_EQ(0, sonovar_test::parse("makegen(4, 10, 1000, 1)"));
    }

    static std::vector<short> play(const std::string &score, int blocks = 60) {
        flush_sched();
        EXPECT_EQ(0, sonovar_test::parse(score.c_str())) << score;
        return sonovar_test::pull(blocks);
    }
};

double peak(const std::vector<short> &x) {
    double m = 0.0;
    for (short v : x) m = std::fmax(m, std::fabs(v));
    return m;
}

TEST_F(StringsLegacy, CurvesFromTheTablesWithoutRatesStillSound) {
    // p4 = p5 = 0 (absent): the vibrato stands still and no rate is drawn.
    const std::vector<short> s = play("MBOWED(0, 1, 10000, 220)");
    EXPECT_GT(peak(s), 10.0);
    EXPECT_FALSE(sonovar_test::said("MBOWED"));
}

TEST_F(StringsLegacy, VelocityTableOverridesP8) {
    // Velocity 1 from the table, bow speed 0.03 + 0.2 p5.
    ASSERT_EQ(0, sonovar_test::parse("makegen(1, 24, 1000, 0,1, 1,1)"));
    const std::vector<short> a = play("MBOWED(0, 1, 10000, 220, 1, 1, 0.01, 0.5, 0.2, 0.5, 0.5)");
    const std::vector<short> b = play("MBOWED(0, 1, 10000, 220, 1, 1, 0.01, 0.5, 0.9, 0.5, 0.5)");
    EXPECT_GT(peak(a), 100.0);
    EXPECT_EQ(a, b);
}

}  // namespace
