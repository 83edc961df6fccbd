// VOCODE2: its band list, a noise carrier taking a sine modulator's band
// level, stable bands when widths or transpositions pass half the rate, and
// its refusals.
#include <cmath>
#include <cstdint>
#include <string>

#include "Option.h"
#include "processor_fixture.h"

using namespace qztest;

namespace {

class Vocode2 : public ProcessorTest {
protected:
    void TearDown() override {
        Option::print(2);
        ProcessorTest::TearDown();
    }
    // Left: white noise of amplitude 10,000 (a fixed generator); right: a
    // sine of `hz` and amplitude `amp` for `on` seconds, then silence.
    std::string carrierAndModulator(double hz, double amp, double on, double seconds) {
        const std::size_t frames = static_cast<std::size_t>(seconds * 44100);
        Signal v(2 * frames);
        uint32_t state = 12345;
        for (std::size_t i = 0; i < frames; ++i) {
            state = state * 1664525u + 1013904223u;
            v[2 * i] = (static_cast<double>(state) / 4294967296.0 * 2.0 - 1.0) * 10000.0;
            v[2 * i + 1] = i < on * 44100 ? amp * std::sin(2.0 * M_PI * hz * i / 44100.0) : 0.0;
        }
        return samples("pair.wav", v, 2);
    }
};

TEST_F(Vocode2, ListsItsBandsAndGivesTheCarrierTheModulatorsLevel) {
    const std::string in = carrierAndModulator(800, 10000, 1.0, 1.5);
    Option::print(4);
    // 4 bands from 200 Hz, each twice the last, 0.1 of the centre wide; pan 1.
    const Signal out =
        process(in, "VOCODE2(0, 0, 1.5, 1, 4, 200, 2, 0, 0.1, 0.01, 0, 5000, 0, 1, 1)", 1.5).left;
    EXPECT_TRUE(sonovar_test::said("centerfreq  bandwidth")) << sonovar_test::allMessages();
    for (const char *line : {"           200.0000    20.0000", "           400.0000    40.0000",
                             "           800.0000    80.0000", "          1600.0000   160.0000"})
        EXPECT_TRUE(sonovar_test::said(line)) << line << "\n" << sonovar_test::allMessages();

    // The 800 Hz band carries the modulator's RMS, A / sqrt 2.
    EXPECT_NEAR(0.0, db(rms(out, 13230, 44100), 10000 / std::sqrt(2.0)), 1.0);
    // A second-order band-pass holds (2 / pi) atan 2 = 70.5 % of white
    // noise's energy within one bandwidth of its centre.
    const std::vector<double> power = powerSpectrum(out, 8820, 32768);
    EXPECT_NEAR(2.0 / M_PI * std::atan(2.0), energyShare(power, 720, 880), 0.06);
    // Once the modulator stops, so does the output.
    EXPECT_LT(rms(out, 57330, 66150), rms(out, 13230, 44100) * 0.01);
}

TEST_F(Vocode2, WideAndTransposedBandsStayStable) {
    const std::string in = carrierAndModulator(3000, 10000, 1.0, 1.0);
    Option::print(3);
    struct Case {
        const char *note;
        bool nyquist;  // the centre warning
    } cases[] = {
        // Bandwidths of 2 x the centre, up to 2 x 12.8 kHz.
        {"VOCODE2(0, 0, 1, 0.1, 8, 100, 2, 0, 2, 0.01, 0, 5000, 0, 1, 1)", false},
        // Carrier bands three octaves up, far past half the rate (and the
        // top modulator band, 32 kHz, past it too).
        {"VOCODE2(0, 0, 1, 0.1, 6, 1000, 2, 3.0, 0.5, 0.01, 0, 5000, 0, 1, 1)", true},
        // Centres past half the rate, wide, noise added and a high-pass mix.
        {"VOCODE2(0, 0, 1, 0.1, 12, 1000, 1.5, 1.0, 1.5, 0, 0.5, 8000, 0.1, 4, 1)", true},
    };
    for (const Case &c : cases) {
        reset_print();
        const Signal out = process(in, c.note, 1.0).left;
        for (double v : out) ASSERT_TRUE(std::isfinite(v)) << c.note;
        // At a tenth of the level stable bands stay below full scale and
        // steady over the note.
        EXPECT_LT(peak(out), 30000.0) << c.note;
        EXPECT_LT(rms(out, 22050, 44100), 1.5 * rms(out, 4410, 22050)) << c.note;
        EXPECT_GT(rms(out, 22050, 44100), 10.0) << c.note;
        EXPECT_EQ(c.nyquist, sonovar_test::said("A cf was above Nyquist. Correcting...")) << c.note;
        EXPECT_FALSE(sonovar_test::said("FATAL")) << c.note << sonovar_test::allMessages();
    }
    // A response time of 0 is corrected to two frames.
    EXPECT_TRUE(sonovar_test::said("Response time too short ... changing to 0.00004535."));
}

TEST_F(Vocode2, ABandAsWideAsHalfTheRateStillBlocksADcCarrier) {
    // A band-pass has no gain at 0 Hz: a constant carrier gives nothing to
    // balance. Limited to 0.45 of the rate, a band 3 x 8 kHz wide stays a
    // band-pass; at half the rate its section would pass the carrier as is.
    Signal v(2 * 22050);
    for (std::size_t i = 0; i < 22050; ++i) {
        v[2 * i] = 10000.0;
        v[2 * i + 1] = 10000.0 * std::sin(2.0 * M_PI * 8000.0 * i / 44100.0);
    }
    const std::string in = samples("dc.wav", v, 2);
    const Signal out =
        process(in, "VOCODE2(0, 0, 0.5, 1, 1, 8000, 2, 0, 3, 0.01, 0, 5000, 0, 1, 1)", 0.5).left;
    EXPECT_LT(peak(out, 8820, 22050), 10000 * 0.01);
}

TEST_F(Vocode2, RefusalsComeInInitOrder) {
    const std::string in = carrierAndModulator(800, 10000, 0.2, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields;  // after "VOCODE2(0, 0, 0.1, 1, "
        const char *message;
    } cases[] = {
        {"201, 200, 2, 0, 0.1)", "Can only use 200 filters."},
        {"-1, 200, 2, 0, 0.1)", "<numbands> must be zero or more."},
        {"4, 200, 2, 0, 0)", "Bandwidth proportion must be greater than 0."},
        {"4, 200, 1, 0, 0.1)", "Center frequency spacing factor must be greater than 1."},
        {"0, 0, 0, 0, 0.1)",
         "Either use the center frequency table pfield (p15) or make an old-style gen function in slot 2."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("VOCODE2(0, 0, 0.1, 1, ") + c.fields).c_str());
        EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
    }
    const std::string mono = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + mono + "\")").c_str()));
    reset_print();
    sonovar_test::parse("VOCODE2(0, 0, 0.1, 1, 4, 200, 2, 0, 0.1)");
    EXPECT_TRUE(sonovar_test::said("Must use 2 input channels: 'left' for carrier; 'right' for modulator."));
}

TEST_F(Vocode2, CentresFromATableWithASpacingFactorAddingBands) {
    const std::string in = carrierAndModulator(800, 10000, 0.2, 0.2);
    Option::print(4);
    // 8.00 is middle C in octave.pitch-class; 1000 is Hz; factor 2 adds the
    // octave above each.
    process(
        in,
        "VOCODE2(0, 0, 0.1, 1, 0, 0, 2, 0, 0.1, 0.01, 0, 5000, 0, 1, 1, maketable(\"literal\", \"nonorm\", "
        "2, 8.00, 1000))",
        0.1);
    EXPECT_TRUE(sonovar_test::said("Reading center freqs from function table..."));
    for (const char *line : {"           261.6256    26.1626", "          1000.0000   100.0000",
                             "           523.2511    52.3251", "          2000.0000   200.0000"})
        EXPECT_TRUE(sonovar_test::said(line)) << line << "\n" << sonovar_test::allMessages();
}

}  // namespace
