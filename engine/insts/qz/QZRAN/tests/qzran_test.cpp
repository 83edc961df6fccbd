// QZRAN: grain lengths in whole control periods, grains meeting at the
// envelope's zero, FM grains against Bessel-function sidebands, seeding and
// density, and its refusals.
#include <cmath>
#include <string>

#include "Option.h"
#include "processor_fixture.h"

using namespace qztest;

namespace {

class Qzran : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(0, sonovar_test::parse("qz_tri = maketable(\"line\", 1000, 0,0, 1,1, 2,0)"));
        ASSERT_EQ(0, sonovar_test::parse("qz_flat = maketable(\"line\", 1000, 0,1, 1,1)"));
        ASSERT_EQ(0, sonovar_test::parse("qz_sine = maketable(\"wave\", 4096, \"sine\")"));
    }
    void TearDown() override {
        Option::print(2);
        ProcessorTest::TearDown();
    }
    // QZRAN(0, dur, 10000, seed, fm, phase 0, env, wave, mult, index,
    // frequencies, speeds, intensities, density, pan 1, spread 0): left.
    Signal grains(const std::string &fields, double dur = 1.0) {
        return process("", "QZRAN(0, " + std::to_string(dur) + ", 10000, " + fields + ")", dur).left;
    }
};

TEST_F(Qzran, FixedSpeedsGiveWholeControlPeriodGrainsThatMeetAtZero) {
    // At 1,000 updates a second a grain lasts 1/1000 + (int)(1000 / speed) /
    // 1000 s: 0.101 s (4,454 frames) at 10, 0.143 s at 7, 0.334 s at 3.
    struct Case {
        double speed;
        std::size_t frames;
    } cases[] = {{10, 4454}, {7, 6306}, {3, 14729}};
    for (const Case &c : cases) {
        const std::string s = std::to_string(c.speed);
        // A constant waveform under a triangle envelope: the output is the
        // envelope itself, zero exactly where one grain hands over.
        const Signal out =
            grains("1, 0, 0, qz_tri, qz_flat, 0, 0, 500, 500, " + s + ", " + s + ", 0, 0, 1, 1, 0", 1.0);
        for (std::size_t k = 0; (k + 1) * c.frames < out.size(); ++k) {
            const std::size_t start = k * c.frames;
            EXPECT_EQ(0.0, out[start]) << c.speed << " grain " << k;
            EXPECT_GT(out[start + 1], 0.0) << c.speed << " grain " << k;
            EXPECT_EQ(0.0, out[start + c.frames]) << c.speed << " grain " << k;
            EXPECT_NEAR(10000.0, out[start + c.frames / 2], 10000.0 * 0.005) << c.speed;
        }
    }
}

TEST_F(Qzran, FmGrainsCarryBesselSidebands) {
    // One grain of 1.001 s under a flat envelope: carrier 1 kHz, modulator
    // 0.1 x 1 kHz, index 3; the line at 1000 + 100k Hz has |J_k(3)|.
    const Signal out = grains("1, 1, 0, qz_flat, qz_sine, 0.1, 3, 1000, 1000, 1, 1, 0, 0, 1, 1, 0", 1.0);
    const double j[] = {0.2601, 0.3391, 0.4861, 0.3091, 0.1320, 0.0430};
    for (int k = 0; k <= 5; ++k) {
        EXPECT_NEAR(10000 * j[k], gainAt(out, 1000 + 100 * k, 4410, 44100), 10000 * 0.005) << k;
        EXPECT_NEAR(10000 * j[k], gainAt(out, 1000 - 100 * k, 4410, 44100), 10000 * 0.005) << k;
    }
}

TEST_F(Qzran, TheSameSeedGivesTheSameGrainsAndDensityZeroIsSilent) {
    const std::string ranges = ", 1, 1, qz_tri, qz_sine, 0.5, 2, 200, 2000, 5, 50, -20, 0, 0.8, 0.5, 0.5)";
    const sonovar_test::Stereo a = sonovar_test::playStereo("QZRAN(0, 0.5, 10000, 17" + ranges, 50);
    const sonovar_test::Stereo b = sonovar_test::playStereo("QZRAN(0, 0.5, 10000, 17" + ranges, 50);
    const sonovar_test::Stereo c = sonovar_test::playStereo("QZRAN(0, 0.5, 10000, 18" + ranges, 50);
    ASSERT_GT(peak(a.left), 100.0);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_NE(a.left, c.left);
    const Signal silent =
        grains("17, 1, 1, qz_tri, qz_sine, 0.5, 2, 200, 2000, 5, 50, -20, 0, 0, 0.5, 0.5", 0.5);
    EXPECT_EQ(0.0, peak(silent));
}

TEST_F(Qzran, ASeededNoteRendersTheSameWhateverElsePlays) {
    // Channel 0 holds a seeded note; another note on channel 1, parsed
    // before or after it, must not move a sample of it: neither a second
    // QZRAN with its own seed nor a vocoder, which seeds its (here unused)
    // noise from the clock.
    const std::string mine =
        "bus_config(\"QZRAN\", \"out 0\")\n"
        "QZRAN(0, 2, 1, 17, 0, 1, qz_tri, qz_sine, 1, 0, 200, 2000, 5, 20, 60, 80, 1, 0.5, 0)\n";
    const std::string second =
        "bus_config(\"QZRAN\", \"out 1\")\n"
        "QZRAN(0, 2, 1, 99, 0, 1, qz_tri, qz_sine, 1, 0, 200, 2000, 5, 20, 60, 80, 1, 0.5, 0)\n"
        "bus_config(\"QZRAN\", \"out 0\")\n";
    const std::string vocoder =
        "bus_config(\"VOCODE2\", \"in 0-1\", \"out 1\")\n"
        "VOCODE2(0, 0, 2, 1, 4, 200, 2, 0, 0.1, 0.01, 0, 5000, 0, 1, 1)\n";
    // Carrier on the left, modulator on the right, for the vocoder.
    Signal pair(2 * 2 * 44100);
    for (std::size_t i = 0; i < pair.size() / 2; ++i) {
        pair[2 * i] = 8000 * std::sin(2.0 * M_PI * 300 * i / 44100.0);
        pair[2 * i + 1] = 8000 * std::sin(2.0 * M_PI * 800 * i / 44100.0);
    }
    const std::string in = samples("pair.wav", pair, 2);

    struct Case {
        const char *label;
        std::string before, after;
    } cases[] = {
        {"alone", "", ""},
        {"a second QZRAN after", "", second},
        {"a second QZRAN before", second, ""},
        {"VOCODE2 after", "", vocoder},
        {"VOCODE2 before", vocoder, ""},
    };
    Signal alone;
    for (const Case &c : cases) {
        flush_sched();
        const Stereo out = process(in, c.before + mine + c.after, 2.0);
        ASSERT_GE(out.left.size(), 2 * 44100u) << c.label;
        if (alone.empty()) {
            alone = out.left;
            ASSERT_GT(peak(alone), 1000.0);
            EXPECT_EQ(0.0, peak(out.right));
            continue;
        }
        EXPECT_GT(peak(out.right), 100.0) << c.label << ": the other note must sound";
        std::size_t first = 0;
        while (first < alone.size() && alone[first] == out.left[first]) ++first;
        EXPECT_EQ(alone.size(), first) << c.label << ": first differing frame " << first;
    }
    // The stereo layouts the other tests of this program play through.
    flush_sched();
    EXPECT_EQ(0, sonovar_test::parse("bus_config(\"QZRAN\", \"out 0-1\")\n"
                                     "bus_config(\"VOCODE2\", \"in 0-1\", \"out 0-1\")"));
}

TEST_F(Qzran, RangesAtOrBelowZeroAndExtremeSeedsStayDefined) {
    const char *cases[] = {
        "4000000000, 1, 1, qz_tri, qz_sine, 1, 1, 0, -5, 0, -1, -6, 0, 1, 1, 0",
        "-1000000000000, 0, 1, qz_tri, qz_sine, 0, 0, -100, 1000000000, 1000000000000, 1000000000000, 0, 0, "
        "1, 1, 0",
        "-2147483648, 0, 0, qz_tri, qz_sine, 0, 0, 300, 300, -3, 1000000000000000000000000000000, 0, 0, 1, "
        "2, 5",
    };
    for (const char *fields : cases) {
        reset_print();
        const Signal out = grains(fields, 0.3);
        EXPECT_TRUE(sonovar_test::messages().empty()) << fields << sonovar_test::allMessages();
        for (double v : out) ASSERT_TRUE(std::isfinite(v)) << fields;
        EXPECT_LE(peak(out), 10001.0) << fields;
    }
}

TEST_F(Qzran, RefusalsAndTheSineAdvisory) {
    struct Case {
        const char *fields;  // after "QZRAN(0, 0.1, 1000, 1, "
        const char *message;
    } cases[] = {
        {"1, 0, qz_tri, qz_sine)",
         "Either use the modulation frequency multiplier pfield (p8) or make an old-style gen function in "
         "slot 4."},
        {"1, 0, qz_tri, qz_sine, 1)",
         "Either use the index envelope pfield (p9) or make an old-style gen function in slot 5."},
        {"0, 0, qz_tri, qz_sine)",
         "Either use the min. grain frequency pfield (p10) or make an old-style gen function in slot 6."},
        {"0, 0, qz_tri, qz_sine, 0, 0, 100, 200, 1)",
         "Either use the max. grain speed pfield (p13) or make an old-style gen function in slot 9."},
        {"0, 0, qz_tri, qz_sine, 0, 0, 100, 200, 1, 2, 0, 0)",
         "Either use the grain density pfield (p16) or make an old-style gen function in slot 12."},
        {"0, 0, qz_tri, qz_sine, 0, 0, 100, 200, 1, 2, 0, 0, 1)",
         "Either use the pan pfield (p17) or make an old-style gen function in slot 13."},
        {"0, 0, qz_tri, qz_sine, 0, 0, 100, 200, 1, 2, 0, 0, 1, 0.5)",
         "Either use the pan randomization pfield (p18) or make an old-style gen function in slot 14."},
        {"0, 0, 0, qz_sine, 0, 0, 100, 200, 1, 2, 0, 0, 1, 0.5, 0)",
         "Either use the grain envelope pfield (p6) or make an old-style gen function in slot 2."},
        {"0, 0, qz_tri, 0, 0, 0, 100, 200, 1, 2, 0, 0, 1, 0.5, 0)",
         "Using sine for grain waveform (no table 3)."},
    };
    Option::print(4);  // the advisory too
    sonovar_test::parse(
        "QZRAN(0, 0.1, 1000, 1, 0, 0, qz_tri, qz_sine, 0, 0, 100, 200, 1, 2, 0, 0, 1, 0.5, 0)");
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("QZRAN(0, 0.1, 1000, 1, ") + c.fields).c_str());
        EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
    }
}

}  // namespace
