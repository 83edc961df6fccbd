// MOOGVCF at resonance 0 against the ladder's analytic response
// H(z) = [p(1 + z^-1) / (1 + k z^-1)]^4 for signals inside the ladder's
// linear range, the cubic last
// stage on a large constant, ringing with resonance, bypass, the 0.2 s tail
// and the refusals.
#include <cmath>
#include <complex>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Moogvcf : public ProcessorTest {
protected:
    // MOOGVCF(0, 0, dur, 1, 0, pan 1, bypass, cutoff, resonance): the left channel.
    Signal filter(const std::string &in, double cutoff, double resonance, double dur = 1.0, int bypass = 0) {
        const std::string note = "MOOGVCF(0, 0, " + std::to_string(dur) + ", 1, 0, 1, " +
                                 std::to_string(bypass) + ", " + std::to_string(cutoff) + ", " +
                                 std::to_string(resonance) + ")";
        return process(in, note, dur + 0.3).left;
    }
};

TEST_F(Moogvcf, SmallSinesFollowTheFourPoleResponse) {
    // 1 kHz cutoff at 44.1 kHz: p = 0.0799872, k = -0.8400255.
    const double p = 0.0799872, k = -0.8400255;
    struct Case {
        double hz, db, amplitude;  // loud enough that 16-bit output rounding stays small
    } cases[] = {{100, -0.12, 1000},
                 {500, -2.70, 1000},
                 {1000, -8.95, 3000},
                 {2000, -22.83, 10000},
                 {4000, -43.67, 30000}};
    for (const Case &c : cases) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * c.hz / 44100.0);
        const double analytic = 20.0 * std::log10(std::pow(std::abs(p * (1.0 + z1) / (1.0 + k * z1)), 4));
        EXPECT_NEAR(c.db, analytic, 0.01) << c.hz;  // the published figures
        const Signal out = filter(sine(c.hz, c.amplitude, 1.0), 1000, 0);
        EXPECT_NEAR(c.db, db(gainAt(out, c.hz, 22050, 44100), c.amplitude), 0.05) << c.hz;
    }
}

TEST_F(Moogvcf, TheLastStageSaturatesALargeConstant) {
    // 3,276.8 is 0.1 of full scale inside the ladder: unit DC gain would give
    // it back, the cubic pulls the settled value down to about 3,243.
    const Signal out = filter(constant(3276.8, 1.0), 1000, 0);
    EXPECT_NEAR(3244.0, mean(out, 22050, 44100), 2.0);
    const Signal small = filter(constant(300, 1.0), 1000, 0);
    EXPECT_NEAR(300.0, mean(small, 22050, 44100), 1.0);
}

TEST_F(Moogvcf, ResonanceRingsButStaysBounded) {
    const std::string noise = whiteNoise(1.0, 0.9);
    const Signal flat = filter(noise, 1000, 0);
    const Signal ringing = filter(noise, 1000, 1);
    // With feedback the cutoff region stands out of the spectrum...
    const std::vector<double> pf = powerSpectrum(flat, 8192, 16384), pr = powerSpectrum(ringing, 8192, 16384);
    EXPECT_GT(energyShare(pr, 800, 1300), 2.0 * energyShare(pf, 800, 1300));
    // ...and full-scale input stays finite and within range.
    EXPECT_LT(peak(filter(sine(1000, 32000, 1.0), 1000, 4)), 40000.0);
    EXPECT_GT(rms(ringing, 22050, 44100), 100.0);
}

TEST_F(Moogvcf, BypassPassesTheScaledInput) {
    const Signal out = filter(sine(5000, 8000, 0.5), 300, 0, 0.5, 1);
    EXPECT_NEAR(8000.0, gainAt(out, 5000, 0, 22050), 2.0);
}

TEST_F(Moogvcf, TheTailCarriesFilteredInputForAFifthOfASecond) {
    // 1 s of file under a 0.5 s note: the last 0.2 s hold input, then silence.
    const Signal out = filter(constant(1000, 1.0), 2000, 0, 0.5);
    EXPECT_NEAR(1000.0, mean(out, 22050 + 2000, 22050 + 8820), 2.0);
    EXPECT_LT(peak(out, 22050 + 8820 + 10), 1.0);
}

TEST_F(Moogvcf, Refusals) {
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + constant(1000, 0.2) + "\")").c_str()));
    struct Case {
        const char *score;
        const char *message;
    } cases[] = {
        {"MOOGVCF(0, 0, 0.1, 1, 1, 0.5, 0, 1000, 0)", "You asked for channel 1 of a 1-channel file."},
        {"MOOGVCF(0, 0, 0.1, 1, -1, 0.5, 0, 1000, 0)", "You asked for channel -1 of a 1-channel file."},
        {"MOOGVCF(0, 0, 0.1, 1, 0, 0.5, 0)",
         "Either use the cutoff frequency pfield (p7) or make an old-style gen function in slot 2."},
        {"MOOGVCF(0, 0, 0.1, 1, 0, 0.5, 0, 1000)",
         "Either use the resonance pfield (p8) or make an old-style gen function in slot 3."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(c.score);
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"MOOGVCF\", \"in 0\", \"aux 0-2 out\")"));
    reset_print();
    sonovar_test::parse("MOOGVCF(0, 0, 0.1, 1, 0, 0.5, 0, 1000, 0)");
    EXPECT_TRUE(sonovar_test::said("[MOOGVCF]:  Output must be mono or stereo."))
        << sonovar_test::allMessages();
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"MOOGVCF\", \"in 0\", \"out 0-1\")"));
}

}  // namespace
