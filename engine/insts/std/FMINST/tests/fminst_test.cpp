// FMINST through score text: the spectrum of a sine modulating a sine at
// index 2 against published Bessel values, with and without fast_update,
// the index bounds given either way round, and the refusals for a missing
// wavetable, a missing guide and a table too long for the oscillator.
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

class Fminst : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(2);
        Option::fastUpdate(false);
        ASSERT_EQ(0, parse("sine = maketable(\"wave\", 2000, 1)"));
        get_print();
        reset_print();
    }
    void TearDown() override {
        Option::print(2);
        Option::fastUpdate(false);
    }
};

// |J0..J3(2)| (Abramowitz and Stegun, table 9.1).
constexpr double kBessel2[] = {0.2238907791, 0.5767248078, 0.3528340286, 0.1289432495};

void expectBesselLines(const std::vector<double> &x, const char *what) {
    ASSERT_EQ(44100u, x.size()) << what;
    for (int k = 0; k <= 3; ++k)
        for (int side : {-1, 1}) {
            const double hz = 1000 + side * 100 * k;
            const double db = 20 * std::log10(measure::magnitude(x, hz, 44100) / kFull / kBessel2[k]);
            EXPECT_NEAR(0.0, db, 0.2) << what << " at " << hz << " Hz";
        }
}

TEST_F(Fminst, RefusesWithoutWavetableOrGuide) {
    // Neither p8 nor slot 2; then p8 but neither p9 nor slot 3.
    parse("FMINST(0, 0.1, 20000, 1000, 100, 2, 2, 0)");
    EXPECT_TRUE(
        said("*** FATAL ERROR [FMINST]:  Either use the wavetable pfield (p8) or make an old-style gen "
             "function in slot 2.\n"));
    parse("FMINST(0, 0.1, 20000, 1000, 100, 2, 2, 0, sine)");
    EXPECT_TRUE(
        said("*** FATAL ERROR [FMINST]:  Either use the index guide pfield (p9) or make an old-style "
             "gen function in slot 3.\n"));
    parse("FMINST(0, 0.1, 20000, 1000, 100, 2, 2, 0, maketable(\"wave\", 32768, 1), 0)");
    EXPECT_TRUE(said("*** FATAL ERROR [FMINST]:  wavetable must have fewer than 32768 samples.\n"));
}

TEST_F(Fminst, IndexTwoGivesTheBesselLines) {
    // Index 1 + (3 - 1) x 0.5 = 2, the bounds either way round.
    expectBesselLines(oneSecond("FMINST(0, 1.1, 20000, 1000, 100, 1, 3, 0, sine, 0.5)"), "1..3");
    expectBesselLines(oneSecond("FMINST(0, 1.1, 20000, 1000, 100, 3, 1, 0, sine, 0.5)"), "3..1");
    // With the bounds equal the guide does not matter.
    expectBesselLines(oneSecond("FMINST(0, 1.1, 20000, 1000, 100, 2, 2, 0, sine, 0)"), "2..2");
}

TEST_F(Fminst, FastUpdateKeepsTheGuideFieldsValueAtTheStart) {
    Option::fastUpdate(true);
    // A guide that would move from 0.5 to 1 is held at 0.5: index 2 still.
    expectBesselLines(oneSecond("FMINST(0, 1.1, 20000, 1000, 100, 1, 3, 0, sine, "
                                "maketable(\"line\", \"nonorm\", 1000, 0, 0.5, 1, 1))"),
                      "fast update");
}

TEST_F(Fminst, PitchClassesConvertForBothOscillators) {
    // Index 0: the plain carrier at middle C.
    const std::vector<double> x = oneSecond("FMINST(0, 1.1, 20000, 8.00, 8.00, 0, 0, 0, sine, 0)");
    ASSERT_EQ(44100u, x.size());
    EXPECT_NEAR(261.6256, measure::pitch(x, 1000, 20000, 44100), 0.05);
}

}  // namespace
