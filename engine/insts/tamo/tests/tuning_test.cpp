// The tuning functions through score text against published frequencies and
// the ratios of their scales.
#include <gtest/gtest.h>

#include <string>

#include "score_value.h"

using sonovar_test::said;
using tamo_test::value;

namespace {

class Tuning : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        // Middle C at octave 8, as a fresh engine has it.
        sonovar_test::parse("diapason(261.625565301)");
    }
};

// Middle C.
constexpr double kC4 = 261.625565301;

TEST_F(Tuning, PublishedFrequencies) {
    struct Case {
        const char *expr;
        double hz, tolerance;
    } cases[] = {
        {"just(8.07)", 392.4383, 5e-5},
        {"eqtemp(8.095)", 452.8930, 5e-5},
        {"pythag(8.02)", 331.1199, 5e-5},
        {"meantone(8.04)", 327.0320, 5e-5},
        {"young(8.01)", 289.7299, 5e-5},
        {"partch(8.43)", 523.2511, 5e-5},
        {"eqtemp(8.09)", 440.0, 1e-8},
        {"just(8.00)", kC4, 1e-8},
        {"just(9.00)", 2 * kC4, 1e-8},
        // The octave's last degree reaches into the next octave.
        {"just(8.12)", 2 * kC4, 1e-8},
        {"pythag(8.07)", 2 * kC4, 1e-8},
        // Degrees past the scale continue into the next octave: 12 + 7.
        {"just(8.19)", 2 * kC4 * 3 / 2, 1e-8},
        // Hundredths past a degree interpolate the ratio: halfway from 3/2 to 8/5.
        {"just(8.075)", kC4 * (1.5 + 1.6) / 2, 1e-8},
        {"eqtemp(7.09)", 220.0, 1e-8},
    };
    for (const Case &c : cases) EXPECT_NEAR(value(c.expr), c.hz, c.tolerance) << c.expr;
}

TEST_F(Tuning, DiapasonMovesTheReference) {
    // 8.75 places the reference nine semitones above octave 8.
    sonovar_test::parse("diapason(440, 8.75)");
    EXPECT_NEAR(value("eqtemp(8.09)"), 440.0, 1e-8);
    // A reference below 18 is an octave.pitch-class, octave 8 by default.
    sonovar_test::parse("diapason(8.09)");
    EXPECT_NEAR(value("eqtemp(8.00)"), 440.0, 1e-8);
    EXPECT_NEAR(value("just(8.07)"), 660.0, 1e-8);
    sonovar_test::parse("diapason(8.00)");
    EXPECT_NEAR(value("eqtemp(8.00)"), kC4, 1e-6);
}

// Runs before any other test of this program makes a scale.
TEST_F(Tuning, UserScale) {
    EXPECT_EQ(value("myscale(8.01)"), -1);
    EXPECT_TRUE(said("*** FATAL ERROR [myscale]:  No scale has been made: call create_scale first."));

    EXPECT_EQ(value("create_scale(1, 1.5, 2)"), 0);
    EXPECT_NEAR(value("myscale(8.00)"), kC4, 1e-8);
    EXPECT_NEAR(value("myscale(8.01)"), kC4 * 1.5, 1e-8);
    EXPECT_NEAR(value("myscale(8.02)"), kC4 * 2, 1e-8);
    // Tritave: two steps, the octave ratio 3.
    EXPECT_EQ(value("create_scale(1, 2, 3)"), 0);
    EXPECT_NEAR(value("myscale(8.05)"), kC4 * 9 * 2, 1e-8);
}

TEST_F(Tuning, CreateScaleRefusesTooFewOrTooManyValues) {
    std::string many = "create_scale(1";
    for (int i = 1; i < 65; ++i) many += ", 1.01";
    many += ")";
    std::string most = "create_scale(1";
    for (int i = 1; i < 63; ++i) most += ", 1.01";
    most += ", 2)";
    struct Case {
        std::string call;
        const char *message;
    } cases[] = {
        {"create_scale()", "0 given."},
        {"create_scale(2)", "1 given."},
        {many, "65 given."},
    };
    ASSERT_EQ(value("create_scale(1, 1.5, 2)"), 0);
    const std::string head =
        "*** FATAL ERROR [create_scale]:  A scale needs 2 to 64 values "
        "(its steps, then the octave ratio); ";
    for (const Case &c : cases) {
        EXPECT_EQ(value(c.call), -1) << c.call;
        EXPECT_TRUE(said(head + c.message)) << c.call;
    }
    // The refusals left the scale as it was; 64 values make one of 63 steps.
    EXPECT_NEAR(value("myscale(8.01)"), kC4 * 1.5, 1e-8);
    EXPECT_EQ(value(most), 0);
    EXPECT_NEAR(value("myscale(8.63)"), 2 * kC4, 1e-8);
}

TEST_F(Tuning, TablesRefuseANegativePitch) {
    sonovar_test::parse("create_scale(1, 1.5, 2)");
    for (const char *name : {"partch", "just", "pythag", "young", "meantone", "myscale"}) {
        const std::string call = std::string(name) + "(-1.05)";
        EXPECT_EQ(value(call), -1) << call;
        EXPECT_TRUE(said(std::string("*** FATAL ERROR [") + name +
                         "]:  Pitch -1.05 must be a finite octave.degree of 0 or more."))
            << call;
    }
}

}  // namespace
