// VOCODESYNTH: one band driven by a sine modulator, the linear release
// after the input, the smoothing pole, sorted table centres and refusals.
#include <cmath>
#include <string>

#include "Option.h"
#include "VOCODESYNTH.h"
#include "processor_fixture.h"

using namespace qztest;

namespace {

class Vocodesynth : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(0, sonovar_test::parse("vs_sine = maketable(\"wave\", 4096, \"sine\")"));
        ASSERT_EQ(0, sonovar_test::parse("vs_flat = maketable(\"line\", 100, 0,1, 1,1)"));
    }
    void TearDown() override {
        Option::print(2);
        ProcessorTest::TearDown();
    }
};

TEST_F(Vocodesynth, SmoothnessOneHalfGivesPoleLog10Of505) {
    EXPECT_NEAR(0.70329, VOCODESYNTH::smoothingPole(0.5), 0.000005);
    EXPECT_NEAR(-1.0, VOCODESYNTH::smoothingPole(0.0), 1e-12);
    EXPECT_NEAR(0.9999, VOCODESYNTH::smoothingPole(1.0), 1e-12);
    EXPECT_LT(VOCODESYNTH::smoothingPole(0.09), 0.0);  // below 1/11: no smoothing
    EXPECT_GT(VOCODESYNTH::smoothingPole(0.092), 0.0);
}

TEST_F(Vocodesynth, OneBandFollowsTheModulatorsRmsAndReleasesLinearly) {
    // A 1 kHz modulator of amplitude 10,000 for 1 s; one band at 1 kHz,
    // threshold 0, release 0.5 s, amplitude 1, pan 1: a 1 kHz sine whose
    // peak is the modulator's RMS, 7,071.
    const std::string in = sine(1000, 10000, 1.0);
    const Signal out =
        process(in,
                "VOCODESYNTH(0, 0, 1, 1, 1, 1000, 2, 0, 0.1, 0.01, 0, 0, 0.001, 0.5, 0, 5000, 0, 1, "
                "vs_sine, vs_flat)",
                1.5)
            .left;
    ASSERT_GE(out.size(), 66150u);
    EXPECT_NEAR(7071.0, gainAt(out, 1000, 4410, 44100), 7071.0 * 0.02);
    EXPECT_NEAR(7071.0, peak(out, 4410, 44100), 7071.0 * 0.02);
    // Over the release the peak falls along a straight line to 0.
    for (double t : {0.1, 0.25, 0.4}) {
        const std::size_t at = 44100 + static_cast<std::size_t>(t * 44100);
        EXPECT_NEAR(7071.0 * (1.0 - t / 0.5), peak(out, at - 22, at + 22), 7071.0 * 0.02) << t;
    }
    EXPECT_EQ(0.0, peak(out, 44100 + 22050 + 2, out.size()));
}

TEST_F(Vocodesynth, TableCentresAreSortedAndThresholdOneKeepsTheGatesShut) {
    const std::string in = sine(1000, 10000, 0.3);
    Option::print(4);
    const Signal out =
        process(in,
                "VOCODESYNTH(0, 0, 0.2, 1, 0, 0, 0, 0, 0.1, 0.01, 0.5, 1, 0.001, 0.01, 0, 5000, 0, 1, "
                "vs_sine, vs_flat, maketable(\"literal\", \"nonorm\", 3, 1000, 200, 500))",
                0.3)
            .left;
    const std::string all = sonovar_test::allMessages();
    EXPECT_TRUE(sonovar_test::said("Reading center freqs from function table 4...")) << all;
    const std::size_t a = all.find("                200.0000    20.0000");
    const std::size_t b = all.find("                500.0000    50.0000");
    const std::size_t c = all.find("               1000.0000   100.0000");
    ASSERT_NE(std::string::npos, a) << all;
    ASSERT_NE(std::string::npos, b) << all;
    ASSERT_NE(std::string::npos, c) << all;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(0.0, peak(out));
}

TEST_F(Vocodesynth, WideBandsAndHighCentresStayStable) {
    const std::string in = sine(3000, 10000, 0.5);
    Option::print(3);
    const Signal out =
        process(in,
                "VOCODESYNTH(0, 0, 0.5, 0.1, 16, 100, 1.6, 2.0, 3, 0.01, 0.5, 0, 0.001, 0.01, 0.2, "
                "5000, 0, 1, vs_sine, vs_flat)",
                0.5)
            .left;
    EXPECT_TRUE(sonovar_test::said("A cf was above Nyquist. Correcting..."));
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(rms(out, 4410, 22050), 10.0);
    EXPECT_LT(peak(out), 16000.0);
}

TEST_F(Vocodesynth, ABandAsWideAsHalfTheRateStillBlocksDc) {
    // A band-pass has no gain at 0 Hz. One band at 10 kHz three times as
    // wide: limited to 0.45 of the rate it stays a band-pass; at half the
    // rate its section would pass the input unchanged, DC and all.
    const std::string in = constant(10000, 0.5);
    const Signal out =
        process(in,
                "VOCODESYNTH(0, 0, 0.5, 1, 1, 10000, 2, 0, 3, 0.01, 0, 0, 0.001, 0.01, 0, 5000, 0, 1, "
                "vs_sine, vs_flat)",
                0.5)
            .left;
    EXPECT_LT(peak(out, 8820, 22050), 10000 * 0.01);
}

TEST_F(Vocodesynth, Refusals) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    ASSERT_EQ(0, sonovar_test::parse("vs_long = maketable(\"wave\", 32768, \"sine\")"));
    struct Case {
        const char *fields;  // after "VOCODESYNTH(0, 0, 0.1, 1, "
        const char *message;
    } cases[] = {
        {"4, 200, 2, 0, 0)", "Bandwidth proportion must be greater than 0."},
        {"4, 200, 2, 0, 0.1, 0.01, 1.5)", "Smoothness must be between 0 and 1."},
        {"4, 200, 2, 0, 0.1, 0.01, 0.5, -0.1)", "Threshold must be between 0 and 1."},
        {"4, 200, 2, 0, 0.1, 0.01, 0.5, 0, -1)", "Attack time must be positive."},
        {"4, 200, 2, 0, 0.1, 0.01, 0.5, 0, 0, -1)", "Release time must be positive."},
        {"4, 200, 2, 0, 0.1, 0.01, 0.5, 0, 0, 0, 0, 5000, 1)",
         "You asked for channel 1 of a 1-channel file."},
        {"4, 200, 2, 0, 0.1, 0.01, 0.5, 0, 0, 0, 0, 5000, -1)",
         "You asked for channel -1 of a 1-channel file."},
        {"-1, 200, 2, 0, 0.1)", "<numbands> must be zero or more."},
        {"201, 200, 2, 0, 0.1)", "Can only use 200 filters."},
        {"4, 200, 1, 0, 0.1)", "Center frequency spacing factor must be greater than 1."},
        {"0, 0, 0, 0, 0.1)",
         "Either use the center frequency table pfield (p20) or make an old-style gen function in slot 4."},
        {"4, 200, 2, 0, 0.1)", "Use the carrier waveform pfield (p18)."},
        {"4, 200, 2, 0, 0.1, 0.01, 0.5, 0, 0, 0, 0, 5000, 0, 0.5, vs_long, vs_flat)",
         "wavetable must have fewer than 32768 samples."},
        {"4, 200, 2, 0, 0.1, 0.01, 0.5, 0, 0, 0, 0, 5000, 0, 0.5, vs_sine)",
         "Either use the scaling curve table pfield (p19) or make an old-style gen function in slot 3."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("VOCODESYNTH(0, 0, 0.1, 1, ") + c.fields).c_str());
        EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
    }
}

}  // namespace
