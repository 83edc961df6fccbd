// FILTERBANK's resonances measured from its response to a click (a flat
// spectrum) and to white noise, its ring-down and its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class FilterBank : public ProcessorTest {
protected:
    // |H| of the impulse response h at hz, h being the output for a click of
    // `click` (the DFT of the whole response).
    static double response(const Signal &h, double hz, double click) {
        return std::abs(measure::bin(h, hz, 44100)) / click;
    }
    // The frequency of the largest response between lo and hi, in 0.1 Hz
    // steps, and the -3 dB width around it.
    static void peakAndWidth(const Signal &h, double lo, double hi, double *peakHz, double *width) {
        double best = 0.0;
        for (double f = lo; f <= hi; f += 0.1) {
            const double r = response(h, f, 1.0);
            if (r > best) {
                best = r;
                *peakHz = f;
            }
        }
        double below = *peakHz, above = *peakHz;
        while (response(h, below, 1.0) > best / std::sqrt(2.0) && below > lo) below -= 0.05;
        while (response(h, above, 1.0) > best / std::sqrt(2.0) && above < hi) above += 0.05;
        *width = above - below;
    }
};

TEST_F(FilterBank, ABandResonatesAtItsCentreWithItsRelativeBandwidth) {
    const std::string in = click(30000, 0.5);
    const Signal h = process(in, "FILTERBANK(0, 0, 0.5, 1, 0.5, 0, 1, 1000, 0.01, 1)", 1.0).left;
    double hz = 0, width = 0;
    peakAndWidth(h, 970, 1030, &hz, &width);
    EXPECT_NEAR(1000.0, hz, 5.0);
    EXPECT_NEAR(10.0, width, 1.0);

    // Below 15 a centre is octave.pitch-class: 8.00 is middle C.
    const Signal c = process(in, "FILTERBANK(0, 0, 0.5, 1, 0.5, 0, 1, 8.00, 0.01, 1)", 1.0).left;
    peakAndWidth(c, 250, 275, &hz, &width);
    EXPECT_NEAR(261.63, hz, 0.5);
}

TEST_F(FilterBank, WhiteNoiseKeepsItsLevelThroughANormalisedBand) {
    const std::string in = whiteNoise(1.0, 0.3);
    const Signal x = read(in);
    const Signal y = process(in, "FILTERBANK(0, 0, 1, 1, 0.1, 0, 1, 1000, 0.01, 1)", 1.2).left;
    EXPECT_NEAR(rms(x, 4410, 44100), rms(y, 4410, 44100), rms(x, 4410, 44100) * 0.1);
    EXPECT_GT(energyShare(powerSpectrum(y, 4410, 32768), 950, 1050), 0.8);
}

TEST_F(FilterBank, BandsRingOnThroughTheRingDown) {
    // A narrow band gains about 80 times at its centre: a quiet tone.
    const std::string in = sine(1000, 1000, 0.5);
    const Signal y =
        process(in, "FILTERBANK(0, 0, 0.5, 0.1, 0.3, 0, 1, 1000, 0.002, 1, 2000, 0.01, 0.5)", 1.0).left;
    const std::size_t input = 22050, end = input + 13230;
    const double sounding = peak(y, input - 441, input);
    EXPECT_GT(sounding, 1000.0);
    // A 2 Hz band decays by exp(-pi x 2 x t): to about half after 0.1 s.
    EXPECT_NEAR(std::exp(-M_PI * 2 * 0.1), peak(y, input + 4410, input + 4851) / sounding, 0.1);
    EXPECT_GT(peak(y, end - 441, end), 0.0);
    EXPECT_EQ(0.0, peak(y, end + 2, y.size()));
}

TEST_F(FilterBank, RefusesFieldsThatMakeNoWholeBandsAndChannelsOutsideTheInput) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *note;
        const char *message;  // null: accepted
    } cases[] = {
        {"FILTERBANK(0, 0, 0.1, 1, 0.1, 0, 0.5)", nullptr},  // no band: silence
        {"FILTERBANK(0, 0, 0.1, 1, 0.1, 0, 0.5, 1000)", "For each band, need cf, bw, and amp."},
        {"FILTERBANK(0, 0, 0.1, 1, 0.1, 0, 0.5, 1000, 0.1)", "For each band, need cf, bw, and amp."},
        {"FILTERBANK(0, 0, 0.1, 1)", "For each band, need cf, bw, and amp."},
        {"FILTERBANK(0)", "For each band, need cf, bw, and amp."},
        {"FILTERBANK(0, 0, 0.1, 1, 0.1, 1, 0.5, 1000, 0.1, 1)",
         "You asked for channel 1 of a 1-channel file."},
        {"FILTERBANK(0, 0, 0.1, 1, 0.1, -1, 0.5, 1000, 0.1, 1)",
         "You asked for channel -1 of a 1-channel file."},
        {"FILTERBANK(0, 0, 0.1, 1, 0.1, 0, 0.5, 30000, 0, 1)", nullptr},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(c.note);
        if (c.message)
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.note << "\n" << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << c.note << "\n" << sonovar_test::allMessages();
    }
    const Signal silent = process("", "FILTERBANK(0, 0, 0.1, 1, 0.1, 0, 0.5)", 0.3).left;
    EXPECT_EQ(0.0, peak(silent));
}

}  // namespace
