// The string models against their closed forms at 44,100 Hz: the bow
// friction curve, the bowed string's split delays, the banded waveguide's
// mode lengths, band-pass radius and partials, and what they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "BandedWG.h"
#include "BowTabl.h"
#include "Bowed.h"
#include "Toolkit.h"
#include "recorded_messages.h"
#include "spectrum.h"

namespace {

// 44,100 Hz is the rate against which every closed-form delay and radius below is computed.
constexpr double kRate = 44100.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Strings : public ::testing::Test {
protected:
    // The sample rate is shared toolkit state, and the message log lives for the whole process, so
    // both are reset before every test.
    void SetUp() override {
        Toolkit::setSampleRate(kRate);
        recorded::clear();
    }
};

// Looks for an exact match anywhere in the log, so the order of messages and any other messages do
// not matter.
bool advised(const std::string &text) {
    for (const std::string &m : recorded::messages())
        if (m == text) return true;
    return false;
}

TEST_F(Strings, BowTableIsTheInverseFourthPowerCappedAtOne) {
    BowTabl table;
    EXPECT_DOUBLE_EQ(1.0, table.tick(0.0));  // 0.75^-4 > 1
    // With slope 3, an input of 0.25 gives 0.25 × 3 + 0.75 = 1.5. An input of -0.25 gives the same
    // value, so the table works on the input's magnitude.
    table.setSlope(3.0);
    EXPECT_NEAR(0.197531, table.tick(0.25), 1e-6);  // 1.5^-4
    EXPECT_NEAR(0.197531, table.tick(-0.25), 1e-6);
}

TEST_F(Strings, BowedStringSplitsItsLoopAtTheBow) {
    Bowed string(50.0);
    string.noteOn(220.0, 0.5);
    // Loop length at 220 Hz: 44100 / 220 - 4 = 196.4545. The bridge side gets 0.127236 of it
    // (about 25.0 samples), rising to 0.227236 once the bow position is 1.0. A NaN frequency
    // changes nothing and logs nothing. A zero frequency logs advice and still changes nothing.
    const double base = kRate / 220.0 - 4.0;
    EXPECT_NEAR(base * 0.127236, string.bridgeDelay(), 1e-9);
    EXPECT_NEAR(base * (1.0 - 0.127236), string.neckDelay(), 1e-9);
    string.setBowPosition(1.0);
    EXPECT_NEAR(base * 0.227236, string.bridgeDelay(), 1e-9);
    string.setFrequency(kNaN);
    EXPECT_NEAR(base * 0.227236, string.bridgeDelay(), 1e-9);
    EXPECT_TRUE(recorded::messages().empty());
    string.setFrequency(0.0);
    EXPECT_TRUE(advised("Bowed: setFrequency parameter is less than or equal to zero!"));
    EXPECT_NEAR(base * 0.227236, string.bridgeDelay(), 1e-9);
}

TEST_F(Strings, BowedStringSilentWithoutBowAndFiniteWhenBowed) {
    Bowed string(50.0);
    string.noteOn(220.0, 0.5);
    for (int i = 0; i < 1000; ++i) ASSERT_LT(std::fabs(string.tick(0.0)), 1e-30);  // the loss filter's guard
    double peak = 0.0;
    // One second of full bowing must sound (peak above 0.01) and stay bounded (below 10).
    for (int i = 0; i < 44100; ++i) peak = std::fmax(peak, std::fabs(string.tick(1.0)));
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(peak, 10.0);
}

TEST_F(Strings, BandPassRadiusFollowsTheRate) {
    BandedWG bar;
    EXPECT_NEAR(0.9977204, bar.bandRadius(), 1e-7);  // 1 - 32 pi / 44100
}

TEST_F(Strings, GlassHarmonicaModeLengthsAndPartials) {
    BandedWG glass;
    glass.setPreset(2);
    glass.noteOn(440.0, 1.0);
    // The lengths fit 44100 / 440 divided by each partial ratio and truncated: 100.2 → 100, 43.2 →
    // 43, 23.6 → 23, 15.1 → 15, 10.7 → 10.
    const int lengths[] = {100, 43, 23, 15, 10};
    ASSERT_EQ(5, glass.activeModes());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lengths[i], glass.modeDelay(i)) << i;

    std::vector<double> y(1 << 15);
    for (double &v : y) v = glass.tick(0.0f);
    // Plucked: the shortest mode's line is read out first, 10 samples on.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0.0, y[i]) << i;
    EXPECT_NE(0.0, y[10]);

    for (double ratio : {1.0, 2.32, 4.25, 6.63, 9.38}) {
        const double expected = 440.0 * ratio;
        double best = 0.0, at = 0.0;
        // Searches ±30 Hz around each expected partial in 0.5 Hz steps (121 probes) for the
        // strongest DFT bin. The peak must fall within 10 Hz.
        for (double hz = expected - 30.0; hz <= expected + 30.0; hz += 0.5) {
            const double m = measure::magnitude(y, hz, kRate);
            if (m > best) best = m, at = hz;
        }
        EXPECT_NEAR(expected, at, 10.0) << ratio;
    }
}

TEST_F(Strings, BandedFrequencyKeptIsTheOneInUse) {
    BandedWG bar;
    bar.setFrequency(0.0);
    EXPECT_TRUE(advised("BandedWG: setFrequency parameter is less than or equal to zero!"));
    // 0 and -5 are refused, so the starting 220 stays. 1e300 is stored as 1568, and the NaN that
    // follows keeps 1568. Preset 3 then gives a first mode of int(28.125 / 0.996108344) = 28
    // samples.
    EXPECT_EQ(220.0, bar.baseFrequency());
    bar.setFrequency(-5.0);
    EXPECT_EQ(220.0, bar.baseFrequency());
    bar.setFrequency(1e300);
    EXPECT_EQ(1568.0, bar.baseFrequency());
    bar.setFrequency(kNaN);
    EXPECT_EQ(1568.0, bar.baseFrequency());
    bar.setPreset(3);  // retunes with the stored frequency
    EXPECT_EQ(1568.0, bar.baseFrequency());
    EXPECT_GT(bar.activeModes(), 0);
    EXPECT_EQ(static_cast<int>(kRate / 1568.0 / 0.996108344), bar.modeDelay(0));
}

TEST_F(Strings, DroppedModesStayDroppedUntilTheNextPreset) {
    BandedWG bowl;
    bowl.setPreset(3);
    ASSERT_EQ(12, bowl.activeModes());
    bowl.setFrequency(1500.0);  // mode 8: 44100 / 1500 / 12.83303 < 3
    EXPECT_EQ(8, bowl.activeModes());
    bowl.setFrequency(100.0);
    // Lowering the frequency would make the dropped modes long enough again, but they stay
    // dropped; only setPreset brings back all 12.
    EXPECT_EQ(8, bowl.activeModes());
    bowl.setPreset(3);
    EXPECT_EQ(12, bowl.activeModes());
}

TEST_F(Strings, BowingBeforeABowedNoteOnIsSilent) {
    BandedWG bar;
    // Bow pressure set before any noteOn leaves the bar unplucked, and 2000 samples of full bowing
    // are exactly zero. Sound starts only after noteOn.
    bar.setBowPressure(0.5);
    EXPECT_FALSE(bar.plucked());
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(0.0, bar.tick(1.0f));
    bar.noteOn(220.0, 1.0);
    double peak = 0.0;
    for (int i = 0; i < 20000; ++i) peak = std::fmax(peak, std::fabs(bar.tick(1.0f)));
    EXPECT_GT(peak, 0.0);
}

TEST_F(Strings, PresetsOutsideTheTableAreTheUniformBar) {
    BandedWG a, b;
    a.setPreset(7);
    b.setPreset(0);
    // Preset 7 matches preset 0 in mode count and in the first four delays, and mode 1's gain is
    // 0.9 squared.
    EXPECT_EQ(b.activeModes(), a.activeModes());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.modeDelay(i), a.modeDelay(i));
    EXPECT_DOUBLE_EQ(0.9 * 0.9, a.modeGain(1));
}

}  // namespace
