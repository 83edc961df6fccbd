// VWAVE through score text over three tables holding the first, second and
// third harmonic: the position picks or mixes them, sample by sample
// against the sum of sines; a position below 0 plays the first; the
// wavetable p-fields must be readable tables, at least one.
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

class Vwave : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(2);
        ASSERT_EQ(0, parse("h1 = maketable(\"wave\", 1000, 1)"));
        ASSERT_EQ(0, parse("h2 = maketable(\"wave\", 1000, 0, 1)"));
        ASSERT_EQ(0, parse("h3 = maketable(\"wave\", 1000, 0, 0, 1)"));
        get_print();
        reset_print();
    }
    static std::vector<double> play(const std::string &position, int blocks = 10) {
        const Stereo s = render("VWAVE(0, 1, 441, 20000, " + position + ", 0, h1, h2, h3)", blocks);
        if (s.right.size() < static_cast<size_t>(kFirst)) return {};
        return std::vector<double>(s.right.begin() + kFirst, s.right.end());
    }
};

TEST_F(Vwave, PositionPicksOrMixesTheWavesInPhase) {
    // 441 Hz over 1,000 points is exactly 10 points a sample: the phases
    // stay on the sines' own.
    struct Case {
        const char *position;
        double w1, w2, w3;  // share of each harmonic
    } cases[] = {
        {"0", 1, 0, 0}, {"0.2", 1, 0, 0}, {"0.5", 0.5, 0.5, 0}, {"1", 0, 0, 1}, {"-1", 1, 0, 0},
    };
    for (const Case &c : cases) {
        const std::vector<double> x = play(c.position);
        ASSERT_GT(x.size(), 4000u) << c.position;
        for (int n = 0; n < 4000; ++n) {
            const double t = 2 * M_PI * 441.0 * n / 44100;
            const double expected =
                20000 * (c.w1 * std::sin(t) + c.w2 * std::sin(2 * t) + c.w3 * std::sin(3 * t));
            ASSERT_NEAR(expected, x[n], 2.0) << c.position << " at " << n;
        }
    }
}

TEST_F(Vwave, ASingleTablePlaysAtEveryPosition) {
    for (const char *position : {"0", "0.7", "1"}) {
        const Stereo s = render(std::string("VWAVE(0, 1, 441, 20000, ") + position + ", 0, h2)", 4);
        ASSERT_GT(s.right.size(), 1100u);
        for (int n = 0; n < 500; ++n)
            ASSERT_NEAR(20000 * std::sin(4 * M_PI * 441.0 * n / 44100), s.right[kFirst + n], 2.0) << position;
    }
}

TEST_F(Vwave, WavetableFieldsMustBeReadableTables) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"VWAVE(0, 0.1, 441, 20000, 0.5, 0)", "No wavetables: give at least one table p-field from p6 on."},
        {"VWAVE(0, 0.1, 441, 20000, 0.5, 0, h1, 4, h3)", "Wavetable p-field p7 is not a table."},
        {"VWAVE(0, 0.1, 441, 20000, 0.5, 0, h1, maketable(\"wave\", 32768, 1))",
         "wavetable must have fewer than 32768 samples."},
    };
    for (const Case &c : cases) {
        get_print();
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(std::string("*** FATAL ERROR [VWAVE]:  ") + c.message + "\n")) << c.score;
    }
}

}  // namespace
