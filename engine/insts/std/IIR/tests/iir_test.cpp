// The resonator bank: `setup`'s description, and the four instruments that
// excite it, measured in their rendered output.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "IIRBank.h"
#include "engine_fixture.h"
#include "processor_fixture.h"
#include "sox_files.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

class Resonators : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        reset_print();
    }
    void TearDown() override { Option::print(2); }

    static double callSetup(std::vector<float> args) {
        return m_setup(args.data(), static_cast<int>(args.size()), nullptr);
    }
};

// Power of x in the DFT bins from lo to hi Hz, 1 Hz apart.
double bandPower(const std::vector<double> &x, double lo, double hi, size_t begin, size_t end) {
    double sum = 0.0;
    for (double hz = lo; hz <= hi; hz += 1.0) sum += std::norm(measure::bin(x, hz, 44100.0, begin, end));
    return sum;
}

double rms(const std::vector<double> &x, size_t begin, size_t end) {
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// First in this process: no description yet.
TEST_F(Resonators, NotesBeforeAnyDescriptionAreRefused) {
    EXPECT_EQ(0.0, callSetup({}));
    for (const char *note :
         {"BUZZ(0, 0.1, 1000, 440, 0.5)", "PULSE(0, 0.1, 1000, 440, 0.5)", "IINOISE(0, 0.1, 1000, 0.5)"}) {
        reset_print();
        parse(note);
        EXPECT_TRUE(said("You must call setup() first to describe filters.")) << note;
    }
    ASSERT_EQ(0, parse("setup(440, 10, 1)"));
    reset_print();
    parse("BUZZ(0, 0.1, 1000, 440, 0.5)");
    EXPECT_FALSE(said("You must call setup() first"));
}

TEST_F(Resonators, SetupHoldsSixtyFourFiltersAndRefusesMore) {
    std::vector<float> args;
    for (int k = 0; k < 64; ++k) args.insert(args.end(), {100.0f + k, 10.0f, 1.0f});
    EXPECT_EQ(64.0, callSetup(args));
    args.insert(args.end(), {5000.0f, 10.0f, 1.0f});
    reset_print();
    EXPECT_EQ(-1.0, callSetup(args));
    EXPECT_TRUE(said("Can't have more than 64 filters.")) << allMessages();
}

TEST_F(Resonators, SetupReadsRelativeFrequenciesBandwidthsAndPitchClasses) {
    struct Case {
        std::vector<float> args;
        std::vector<float> cf, bw, amp;
    } cases[] = {
        {{440, -0.1f, 1, -2, -0.1f, 0.5f}, {440, 880}, {44, 88}, {1, 0.5f}},
        {{8.09f, 20, 1}, {440}, {20}, {1}},
        {{-300, 30, 2}, {300}, {30}, {2}},
        // A last triple cut short reads its missing members as 0.
        {{440, 10, 1, 880, 20}, {440, 880}, {10, 20}, {1, 0}},
        {{440, 10, 1, 880}, {440, 880}, {10, 0}, {1, 0}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(static_cast<double>(c.cf.size()), callSetup(c.args));
        float cf[kMaxIIRFilters], bw[kMaxIIRFilters], amp[kMaxIIRFilters];
        ASSERT_EQ(static_cast<int>(c.cf.size()), get_iir_filter_specs(cf, bw, amp));
        for (size_t k = 0; k < c.cf.size(); ++k) {
            EXPECT_NEAR(c.cf[k], cf[k], 0.01) << c.args[0] << " filter " << k;
            EXPECT_NEAR(c.bw[k], bw[k], 0.01) << c.args[0] << " filter " << k;
            EXPECT_FLOAT_EQ(c.amp[k], amp[k]) << c.args[0] << " filter " << k;
        }
    }
}

TEST_F(Resonators, SetupAdvisesItsTableAtHighPrintLevels) {
    Option::print(5);
    reset_print();
    callSetup({440, -0.1f, 1});
    EXPECT_TRUE(said("centerfreq    bandwidth  relative amp")) << allMessages();
    EXPECT_TRUE(said("              440.0000    44.0000     1.0000")) << allMessages();
}

TEST_F(Resonators, NoiseThroughOneFilterKeepsTheNoiseRmsAndPeaksAtTheCentre) {
    // Uniform noise in -1..1 has RMS 1/sqrt(3); the resonator is scaled to
    // keep a white input's RMS.
    ASSERT_EQ(0, parse("setup(1000, 50, 1)"));
    const Stereo s = playStereo("IINOISE(0, 2, 10000, 1)", 175);
    ASSERT_GE(s.left.size(), 512u + 88200u);
    EXPECT_NEAR(10000.0 / std::sqrt(3.0), rms(s.left, 512 + 4410, 512 + 88200),
                0.03 * 10000.0 / std::sqrt(3.0));
    EXPECT_EQ(0.0, rms(s.right, 512, 512 + 88200));
    const size_t b = 512 + 4410, e = b + 44100;
    double best = 0.0, bestHz = 0.0;
    for (double hz = 600; hz <= 1400; hz += 100) {
        const double p = bandPower(s.left, hz - 20, hz + 20, b, e);
        if (p > best) best = p, bestHz = hz;
    }
    EXPECT_EQ(1000.0, bestHz);
}

TEST_F(Resonators, BuzzAt441HzSumsFiftyHarmonics) {
    // The pulse sums cos(k phi) / n for k = 1 to n, phi advancing by
    // 2 pi 441 / 44,100 a sample: its 50th term lies on half the rate and
    // changes sign every sample, which a resonator at 22,050 Hz passes. At
    // 445 Hz the count is 49, the top term 245 Hz below half the rate.
    ASSERT_EQ(0, parse("setup(22050, 20, 1)"));
    const Stereo s = playStereo("BUZZ(0, 1, 10000, 441, 1)", 90);
    flush_sched();
    const Stereo t = playStereo("BUZZ(0, 1, 10000, 445, 1)", 90);
    auto alternating = [](const std::vector<double> &x) {
        double sum = 0.0;
        for (size_t i = 512 + 8820; i < 512 + 44100; ++i) sum += (i & 1) ? -x[i] : x[i];
        return std::fabs(sum) / (44100 - 8820);
    };
    EXPECT_GT(alternating(s.left), 20.0 * alternating(t.left) + 1.0);
}

TEST_F(Resonators, BuzzSoundsItsPitchAndEveryHarmonicBelowHalfTheRateOnly) {
    // Through a band wide enough to pass them all: lines at 3, 6, ... 21 kHz
    // and nothing else within 60 dB of the strongest. (Loud enough that the
    // rounding to 16 bits, itself periodic here, stays below that.)
    ASSERT_EQ(0, parse("setup(11000, 30000, 1)"));
    const Stereo s = playStereo("BUZZ(0, 1, 10000, 3000, 1)", 90);
    constexpr std::size_t n = 32768, begin = 512 + 4410;
    ASSERT_GE(s.left.size(), begin + n);
    // A four-term Blackman-Harris window: side lobes 92 dB down.
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / (n - 1);
        x[i] = s.left[begin + i] *
               (0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a));
    }
    const std::vector<double> power = qztest::powerSpectrum(x, 0, n);
    const double hzPerBin = 44100.0 / n;
    double strongest = 0.0;
    for (double p : power) strongest = std::fmax(strongest, p);
    double lowest = 0.0, worstOff = 0.0, worstOffHz = 0.0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double hz = k * hzPerBin;
        if (lowest == 0.0 && power[k] > 0.01 * strongest) lowest = hz;
        const double off = std::fabs(hz - 3000.0 * std::round(hz / 3000.0));
        if (off > 15.0 && power[k] > worstOff) worstOff = power[k], worstOffHz = hz;
    }
    EXPECT_NEAR(3000.0, lowest, 6.0);
    EXPECT_LT(10.0 * std::log10(worstOff / strongest), -60.0) << worstOffHz << " Hz";
}

TEST_F(Resonators, BuzzRefusesAPulseTableOfAnotherLength) {
    ASSERT_EQ(0, parse("setup(440, 10, 1)"));
    ASSERT_EQ(0, parse("makegen(2, 10, 512, 1)"));
    reset_print();
    parse("BUZZ(0, 0.1, 1000, 440, 0.5)");
    EXPECT_TRUE(said("Wavetable must have exactly 1024 values.")) << allMessages();
    ASSERT_EQ(0, parse("makegen(2, 10, 1024, 1)"));
    reset_print();
    parse("BUZZ(0, 0.1, 1000, 440, 0.5)");
    EXPECT_FALSE(said("Wavetable must have exactly"));
}

TEST_F(Resonators, PulseSoundsItsFirstImpulseOnTheFirstFrame) {
    ASSERT_EQ(0, parse("setup(1000, 100, 1)"));
    const Stereo s = playStereo("PULSE(0, 0.1, 20000, 110, 1)", 6);
    ASSERT_GT(s.left.size(), 1000u);
    EXPECT_EQ(0.0, s.left[511]);
    EXPECT_NE(0.0, s.left[512]);
    // The second impulse comes a period (400.9 frames) on, at frame 400: until
    // then a slow train (pitch 1.00, about 2 Hz) rings the same, and there
    // the two differ by the first
    // frame's value, the bank being linear.
    flush_sched();
    const Stereo one = playStereo("PULSE(0, 0.1, 20000, 1, 1)", 6);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(one.left[512 + i], s.left[512 + i]) << i;
    EXPECT_NEAR(s.left[512], s.left[512 + 400] - one.left[512 + 400], 2.0);
}

TEST_F(Resonators, InputThroughTheBankReadsChannelZeroAndPansRightByDefault) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    SoxDir dir;
    const std::string path = dir.make("tone.wav", {"-n", "-r", "44100", "-c", "1", "-b", "16", "tone.wav",
                                                   "synth", "1", "sine", "1000", "vol", "0.5"});
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(0, parse("bus_config(\"INPUTSIG\", \"in 0\", \"out 0-1\")"));
    ASSERT_EQ(0, parse(("rtinput(\"" + path + "\")").c_str()));
    ASSERT_EQ(0, parse("setup(1000, 50, 1)"));
    const Stereo s = playStereo("INPUTSIG(0, 0, 0.5, 1)", 45);
    ASSERT_GE(s.right.size(), 512u + 22050u);
    EXPECT_EQ(0.0, rms(s.left, 512, 512 + 22050));
    EXPECT_GT(rms(s.right, 512 + 11025, 512 + 22050), 100.0);
    reset_print();
    parse("INPUTSIG(0, 0, 0.5, 1, 1)");
    EXPECT_TRUE(said("You asked for channel 1 of a 1-channel input.")) << allMessages();
}

}  // namespace
