// WIGGLE against the Bessel-function sidebands of frequency modulation, the
// Butterworth magnitude of its filter sections, and its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Wiggle : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(0, sonovar_test::parse("wig_sine = maketable(\"wave\", 4096, \"sine\")"));
    }
    // WIGGLE(0, dur, 10000, carrier, depth type, filter type, steepness, 0,
    // sine, sine, modulator, depth, cutoff, pan 1): the left channel.
    Signal play(double carrier, int depthType, int filterType, int steepness, double modFreq, double depth,
                double cutoff, double dur = 1.0) {
        const std::string note = "WIGGLE(0, " + std::to_string(dur) + ", 10000, " + std::to_string(carrier) +
                                 ", " + std::to_string(depthType) + ", " + std::to_string(filterType) + ", " +
                                 std::to_string(steepness) + ", 0, wig_sine, wig_sine, " +
                                 std::to_string(modFreq) + ", " + std::to_string(depth) + ", " +
                                 std::to_string(cutoff) + ", 1)";
        return process("", note, dur + 0.1).left;
    }
};

// Butterworth low-pass magnitude of one bilinear section, in dB.
double butterworthDb(double f, double fc) {
    const double r = std::tan(M_PI * f / 44100.0) / std::tan(M_PI * fc / 44100.0);
    return -10.0 * std::log10(1.0 + std::pow(r, 4.0));
}

TEST_F(Wiggle, ModulationIndexThreeGivesBesselSidebands) {
    // fm 100 Hz, index 3: the line at 440 + 100k Hz has amplitude |J_k(3)|.
    const Signal out = play(440, 2, 0, 1, 100, 3, 0);
    const double j[] = {0.2601, 0.3391, 0.4861, 0.3091, 0.1320, 0.0430};
    for (int k = 0; k <= 5; ++k) {
        EXPECT_NEAR(10000 * j[k], gainAt(out, 440 + 100 * k, 4410, 44100), 10000 * 0.004) << "upper " << k;
        const double lower = std::fabs(440 - 100 * k);  // -60 Hz folds to 60 Hz
        EXPECT_NEAR(10000 * j[k], gainAt(out, lower, 4410, 44100), 10000 * 0.004) << "lower " << k;
        EXPECT_NEAR(j[k], std::fabs(std::cyl_bessel_j(static_cast<double>(k), 3.0)), 0.00006);
    }
}

TEST_F(Wiggle, PercentDepthDeviatesByAShareOfTheCarrier) {
    // Depth 50 % of a 200 Hz carrier with a 50 Hz modulator: 100 Hz peak
    // deviation, index 2; the carrier line is J0(2) = 0.2239.
    const Signal out = play(200, 1, 0, 1, 50, 50, 0);
    EXPECT_NEAR(10000 * 0.2239, gainAt(out, 200, 4410, 44100), 10000 * 0.004);
    EXPECT_NEAR(10000 * 0.5767, gainAt(out, 250, 4410, 44100), 10000 * 0.004);
    // A negative modulator frequency is a ratio: -1.5 on 200 Hz is 300 Hz,
    // index 3 with depth type 2; carrier J0(3), first sidebands at 500 and 100.
    const Signal ratio = play(200, 2, 0, 1, -1.5, 3, 0);
    EXPECT_NEAR(10000 * 0.2601, gainAt(ratio, 200, 4410, 44100), 10000 * 0.004);
    EXPECT_NEAR(10000 * 0.3391, gainAt(ratio, 500, 4410, 44100), 10000 * 0.004);
    EXPECT_NEAR(10000 * 0.3391, gainAt(ratio, 100, 4410, 44100), 10000 * 0.004);
}

TEST_F(Wiggle, FourLowPassSectionsFollowTheButterworthMagnitude) {
    struct Case {
        double hz, expectedDb, toleranceDb;  // 16-bit rounding weighs at -50 dB
    } cases[] = {{500, -1.05, 0.05}, {1000, -12.04, 0.05}, {2000, -49.55, 0.3}};
    for (const Case &c : cases) {
        const Signal out = play(c.hz, 0, 1, 4, 0, 0, 1000);
        EXPECT_NEAR(c.expectedDb, 4 * butterworthDb(c.hz, 1000), 0.01);
        EXPECT_NEAR(c.expectedDb, db(gainAt(out, c.hz, 8820, 44100), 10000), c.toleranceDb) << c.hz;
    }
    // The tail: 0.1 s of ringing after the note's second.
    const Signal out = play(500, 0, 1, 4, 0, 0, 1000);
    EXPECT_GT(peak(out, 44100, 44300), 0.0);
    EXPECT_EQ(0.0, peak(out, 44100 + 4410 + 2, out.size()));
}

TEST_F(Wiggle, CutoffZeroFiltersAtOneHertzAndAHighPassPassesHighTones) {
    const Signal low = play(1000, 0, 1, 4, 0, 0, 0);
    EXPECT_LT(peak(low, 22050, 44100), 5.0);
    const Signal high = play(5000, 0, 2, 2, 0, 0, 100000);  // limited to Nyquist: stops all
    EXPECT_LT(peak(high, 22050, 44100), 10.0);
    const Signal pass = play(5000, 0, 2, 2, 0, 0, 500);
    EXPECT_NEAR(0.0, db(gainAt(pass, 5000, 8820, 44100), 10000), 0.05);
}

TEST_F(Wiggle, MessagesAndFallbacks) {
    struct Case {
        const char *note;
        const char *message;  // first message; null: none
        bool refused;
    } cases[] = {
        {"WIGGLE(0, 0.1, 1000, 440, 0, 1, 51, 0, wig_sine, 0, 0, 0, 1000, 0.5)",
         "Steepness (p6) must be an integer between 1 and 50.", true},
        {"WIGGLE(0, 0.1, 1000, 440, 0, 1, 0, 0, wig_sine, 0, 0, 0, 1000, 0.5)",
         "Steepness (p6) must be an integer between 1 and 50.", true},
        {"WIGGLE(0, 0.1, 1000, 440, 0, 3, 4, 0, wig_sine, 0, 0, 0, 0, 0.5)", "Invalid filter type 3\n.",
         false},
        {"WIGGLE(0, 0.1, 1000, 440, 7, 0, 1, 0, wig_sine, 0, 0, 0, 0, 0.5)", "Invalid depth type 7\n.",
         false},
        {"WIGGLE(0, 0.1, 1000, 440, 2, 0, 1, 0, wig_sine, wig_sine, 100)",
         "Either use the modulator depth pfield (p11), or make an old-style gen function in slot 6.", true},
        {"WIGGLE(0, 0.1, 1000, 440, 2, 0, 1, 0, wig_sine, wig_sine)",
         "Either use the modulator frequency pfield (p10), or make an old-style gen function in slot 5.",
         true},
        {"WIGGLE(0, 0.1, 1000, 440, 0, 1, 1, 0, wig_sine, 0, 0, 0)",
         "Either use the filter cutoff frequency pfield (p12), or make an old-style gen function in slot 7.",
         true},
        {"WIGGLE(0, 0.1, 1000, 440, 0, 0, 1, 0, wig_sine)",
         "Either use the pan pfield (p13), or make an old-style gen function in slot 8.", true},
        {"WIGGLE(0, 0.1, 1000, 440, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.5)",
         "Either use the carrier wavetable pfield (p8), or make an old-style gen function in slot 2.", true},
        {"WIGGLE(0, 0.1, 1000, 440, 1, 0, 1, 0, wig_sine, 0, 0, 0, 0, 0.5)",
         "Either use the modulator wavetable pfield (p9), or make an old-style gen function in slot 4.",
         true},
        {"WIGGLE(0, 0.1, 1000, 440, 2, 1, 4, 1, wig_sine, wig_sine, -2, 1, 800, 0.5)", nullptr, false},
    };
    for (const Case &c : cases) {
        reset_print();
        const sonovar_test::Stereo s = sonovar_test::playStereo(c.note, 12);
        const std::vector<std::string> m = sonovar_test::messages();
        if (c.message) {
            ASSERT_FALSE(m.empty()) << c.note;
            EXPECT_NE(std::string::npos, m[0].find(c.message)) << c.note << "\n"
                                                               << sonovar_test::allMessages();
            // A reported type plays on: unfiltered, unmodulated, with no tail.
            EXPECT_EQ(c.refused, peak(s.left) == 0.0) << c.note;
        } else {
            EXPECT_TRUE(m.empty()) << c.note << "\n" << sonovar_test::allMessages();
            EXPECT_GT(peak(s.left), 0.0) << c.note;
        }
    }
}

}  // namespace
