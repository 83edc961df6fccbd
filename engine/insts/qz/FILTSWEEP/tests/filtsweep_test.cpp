// FILTSWEEP's passband on white noise (a resonance holds about 70 % of the
// energy within one bandwidth of its centre), its sweep from a slot, its
// ring-down and its steepness refusal.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class FiltSweep : public ProcessorTest {};

TEST_F(FiltSweep, OneResonatorHoldsSeventyPercentOfNoiseWithinOneBandwidth) {
    const std::string in = whiteNoise(1.0, 0.5);
    // FILTSWEEP(0, 0, dur, amp, ringdown, sections, balance 0, 0, pan 1, 0, cf, bw)
    const Signal y = process(in, "FILTSWEEP(0, 0, 1, 1, 0.1, 1, 0, 0, 1, 0, 1000, 50)", 1.2).left;
    // A Lorentzian's share within +-1 bandwidth is (2 / pi) arctan 2.
    EXPECT_NEAR(2.0 / M_PI * std::atan(2.0), energyShare(powerSpectrum(y, 4410, 32768), 950, 1050), 0.05);
    EXPECT_NEAR(0.705, 2.0 / M_PI * std::atan(2.0), 0.001);
}

TEST_F(FiltSweep, SweepsFromSlotsOverTheInputAndRingsOn) {
    // Centre 500 -> 2000 Hz over the input (slot 2), bandwidth a tenth of it
    // (slot 3 holding -0.1); noise in, balance on.
    ASSERT_EQ(0, sonovar_test::parse("makegen(-2, 24, 1000, 0, 500, 1, 2000)"));
    ASSERT_EQ(0, sonovar_test::parse("makegen(-3, 24, 10, 0, -0.1, 1, -0.1)"));
    const std::string in = whiteNoise(1.0, 0.2);
    const Signal y = process(in, "FILTSWEEP(0, 0, 1, 1, 0.2, 2, 1, 0, 1)", 1.3).left;
    EXPECT_GT(energyShare(powerSpectrum(y, 0, 8192), 400, 700), 0.5);
    EXPECT_GT(energyShare(powerSpectrum(y, 44100 - 8192, 8192), 1700, 2300), 0.5);
    const std::size_t input = 44100, end = input + 8820;
    EXPECT_GT(peak(y, input + 100, input + 300), 0.0);
    EXPECT_EQ(0.0, peak(y, end + 2, y.size()));
}

TEST_F(FiltSweep, Refusals) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *note;
        const char *message;  // null: accepted
    } cases[] = {
        {"FILTSWEEP(0, 0, 0.1, 1, 0.1, 6, 0, 0, 1, 0, 1000, 50)",
         "Steepness (p5) must be an integer between 1 and 5."},
        {"FILTSWEEP(0, 0, 0.1, 1, 0.1, 5, 0, 1, 1, 0, 1000, 50)",
         "You asked for channel 1 of a 1-channel file."},
        {"FILTSWEEP(0, 0, 0.1, 1, 0.1, 5, 0, 0, 1, 0)",
         "Either use the center frequency pfield (p10) or make an old-style gen function in slot 2."},
        {"FILTSWEEP(0, 0, 0.1, 1, 0.1, 5, 0, 0, 1, 0, 1000)",
         "Either use the bandwidth pfield (p11) or make an old-style gen function in slot 3."},
        {"FILTSWEEP(0, 0, 0.1, 1, 0.1, 5, 0, 0, 1, 0, 1000, 0.05)", nullptr},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(c.note);
        if (c.message)
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.note << "\n" << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << c.note << "\n" << sonovar_test::allMessages();
    }
}

}  // namespace
