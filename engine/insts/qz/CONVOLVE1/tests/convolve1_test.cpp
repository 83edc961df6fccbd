// CONVOLVE1 against a direct convolution of its input with the impulse
// scaled to its largest spectral gain, the dry delay, the advisory, the
// all-zero impulse and the refusals, long impulses and negative starts
// included.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "Option.h"
#include "processor_fixture.h"

using namespace qztest;

namespace {

class Convolve1 : public ProcessorTest {
protected:
    // Print level 4 keeps advisories, so the "Using N impulse response frames" line that init
    // gives can be checked.
    void SetUp() override {
        ProcessorTest::SetUp();
        Option::print(4);  // advisories too
    }
    // CONVOLVE1(0, 0, dur, 1, impulse, 0, frames / SR, gain, 0, wet, 0, pan 1):
    // the left channel.
    Signal convolve(const std::string &in, double dur, const std::string &impulse, int frames, double gain,
                    double wet) {
        // The impulse duration is written as frames/44100 so that init's rounding of duration
        // times SR plus 0.5 gives back exactly `frames`, which is also the block length and so the
        // output delay.
        const std::string note = "CONVOLVE1(0, 0, " + std::to_string(dur) + ", 1, " + impulse + ", 0, " +
                                 std::to_string(frames) + "/44100, " + std::to_string(gain) + ", 0, " +
                                 std::to_string(wet) + ", 0, 1)";
        // The extra 0.1 s is rendered so that the tail, which runs up to two blocks past p2, is
        // captured.
        return process(in, note, dur + 0.1).left;
    }
};

std::string literal(const std::vector<double> &v) {
    std::string s = "maketable(\"literal\", \"nonorm\", 0";
    for (double x : v) s += ", " + std::to_string(x);
    return s + ")";
}

// The largest magnitude of the impulse's n-point DFT over bins 1 .. n/2 - 1,
// with bins 0 and n/2 (both real) taken together as one pair.
double largestGain(const std::vector<double> &h, int n) {
    // The instrument packs the real DC and Nyquist bins into one complex slot and takes re² + im²
    // of that slot, so DC (the plain sum) and Nyquist (the alternating sum) are combined the same
    // way here.
    double dc = 0.0, nyquist = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        dc += h[i];
        nyquist += (i % 2 ? -1.0 : 1.0) * h[i];
    }
    double best = std::sqrt(dc * dc + nyquist * nyquist);
    // A direct DFT of each remaining bin, with the zero padding to n adding nothing to the sums.
    for (int k = 1; k < n / 2; ++k) {
        std::complex<double> x = 0.0;
        for (std::size_t i = 0; i < h.size(); ++i) x += h[i] * std::polar(1.0, -2.0 * M_PI * k * i / n);
        best = std::fmax(best, std::abs(x));
    }
    return best;
}

// For the impulse [1, 0, 0, 0], every bin's magnitude is 1, but the DC and Nyquist pair is √(1 +
// 1) = √2. The largest gain is therefore √2, and the scale turns each input sample x into x/√2,
// four frames later.
TEST_F(Convolve1, AUnitImpulseIsTheInputOverRootTwoOneBlockLate) {
    const std::string in = whiteNoise(0.3, 0.5);
    const Signal x = read(in);
    const Signal out = convolve(in, 0.3, "maketable(\"literal\", \"nonorm\", 0, 1, 0, 0, 0)", 4, 1, 1);
    EXPECT_TRUE(sonovar_test::said("Using 4 impulse response frames.  FFT length is 256."))
        << sonovar_test::allMessages();
    ASSERT_GE(out.size(), x.size() + 4);
    double worst = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k)
        worst = std::fmax(worst, std::fabs(out[k + 4] - x[k] / std::sqrt(2.0)));
    // Within one unit, because the output is cut to 16 bits.
    EXPECT_LE(worst, 1.0);
    EXPECT_EQ(0.0, peak(out, 0, 4));
    // The input must be loud, or the comparison above would pass on silence.
    EXPECT_GT(rms(x), 1000.0);
}

TEST_F(Convolve1, AllDryIsTheInputExactlyOneBlockLateAndTheSpanHoldsTheTail) {
    const std::string in = whiteNoise(0.3, 0.5);
    const Signal x = read(in);
    const Signal dry = convolve(in, 0.3, "maketable(\"literal\", \"nonorm\", 0, 1, 0, 0, 0)", 4, 1, 0);
    ASSERT_GE(dry.size(), x.size() + 4);
    // The dry ring stores the raw block samples and reads them one block length behind the writes,
    // so the dry path matches bit for bit.
    for (std::size_t k = 0; k < x.size(); ++k) ASSERT_EQ(x[k], dry[k + 4]) << k;

    // A delay of 3 within a 4-frame impulse: the last input frame sounds
    // 7 frames late, inside the span of p2 + 2 x 4 frames, and then nothing.
    const Signal late = convolve(in, 0.3, "maketable(\"literal\", \"nonorm\", 0, 0, 0, 0, 1)", 4, 1, 1);
    const std::size_t last = x.size() - 1;
    EXPECT_NEAR(x[last] / std::sqrt(2.0), late[last + 7], 1.0);
    EXPECT_EQ(0.0, peak(late, last + 9, late.size()));
}

TEST_F(Convolve1, ARealImpulseIsTheDirectConvolutionAtItsLargestGain) {
    std::vector<double> h(37);
    unsigned seed = 12345;
    for (std::size_t i = 0; i < h.size(); ++i) {
        // A fixed linear congruential seed gives the same decaying pseudo-random impulse on every
        // run.
        seed = seed * 1103515245u + 12345u;
        h[i] = (static_cast<double>((seed >> 16) & 0x7fff) / 16384.0 - 1.0) * std::exp(-0.1 * i);
    }
    // With 37 frames, _half stays at 128, which is at least 37, so the transform is 256 points.
    // The instrument scales by gain over this same largest magnitude.
    const double gain = 0.8, m = largestGain(h, 256);
    const std::string in = whiteNoise(0.3, 0.3);
    const Signal x = read(in);
    const Signal out = convolve(in, 0.3, literal(h), 37, gain, 1);
    EXPECT_TRUE(sonovar_test::said("Using 37 impulse response frames.  FFT length is 256."));
    ASSERT_GE(out.size(), x.size() + 2 * 37);
    double worst = 0.0;
    // Index k runs through the full convolution length, x.size() + 37 - 1, so the overlap-added
    // tail is checked too.
    for (std::size_t k = 0; k < x.size() + 36; ++k) {
        double y = 0.0;
        for (std::size_t i = 0; i < h.size(); ++i)
            if (k >= i && k - i < x.size()) y += h[i] * gain / m * x[k - i];
        worst = std::fmax(worst, std::fabs(out[k + 37] - y));
    }
    EXPECT_LE(worst, 3.0);
    EXPECT_GT(rms(out), 1000.0);
}

TEST_F(Convolve1, AnAllZeroImpulseIsReportedAndItsNoteDropped) {
    const std::string in = whiteNoise(0.2, 0.5);
    const Signal out =
        convolve(in, 0.2, "maketable(\"literal\", \"nonorm\", 0, 0, 0, 0, 0, 1)", 4, 1, 1);  // 1 past L
    EXPECT_TRUE(sonovar_test::said("Impulse response is all zeros.")) << sonovar_test::allMessages();
    EXPECT_EQ(0.0, peak(out));
}

TEST_F(Convolve1, RefusalsComeInInitOrder) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    // The routing named once, so that no first note adds the default
    // routing's notice to the messages counted below.
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"CONVOLVE1\", \"in 0\", \"out 0-1\")"));
    const std::string t = "maketable(\"literal\", \"nonorm\", 0, 1, 0.5, 0.25, 0.125)";
    struct Case {
        std::string fields;  // after "CONVOLVE1(0, 0, 0.1, 1, "
        const char *message;
        // The advisory comes after the checks on duration, wet share, table and start, and before
        // the length limit and the channel and window checks.
        bool advised;  // the advisory comes first
    } cases[] = {
        {t + ", 0, 0, 1, 0, 2, 0, 1)", "Impulse duration must be greater than zero.", false},
        {t + ", 0, 0.01, 1, 0, 1.5, 0, 1)", "Wet percent must be between 0 and 1.", false},
        {"1, 0, 0.01, 1, 0, 1, 0, 1)", "Must store impulse response in a table.", false},
        {t + ", -0.001, 0.01, 1, 0, 1, 0, 1)", "Impulse start time must not be negative.", false},
        {t + ", 1, 0.01, 1, 0, 1, 0, 1)", "Impulse start time exceeds impulse duration.", false},
        {t + ", 0, 0.01, 1, 0, 1, 1, 1)", "You asked for channel 1 of a 1-channel input.", true},
        {t + ", 0, 0.01, 1, maketable(\"line\", 40000, 0,0, 1,1), 1, 0, 1)",
         "Window table size must be less than 32768.", true},
        {t + ", 0, 10, 1, 0, 1, 0, 1)", "Impulse duration must be at most 262144 frames.", true},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(("CONVOLVE1(0, 0, 0.1, 1, " + c.fields).c_str());
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
        EXPECT_EQ(c.advised ? 2u : 1u, sonovar_test::messages().size()) << c.fields << "\n"
                                                                        << sonovar_test::allMessages();
    }
    // 10 s is 441,000 frames. _half doubles from 128 until it reaches the 262,144 cap, so the
    // advisory reports 524,288 before the length refusal.
    reset_print();
    sonovar_test::parse(("CONVOLVE1(0, 0, 0.1, 1, " + t + ", 0, 10, 1, 0, 1, 0, 1)").c_str());
    EXPECT_TRUE(sonovar_test::said("Using 441000 impulse response frames.  FFT length is 524288."))
        << sonovar_test::allMessages();
}

// 128 × 2¹¹ = 262,144, which is not over kMaxHalfLength, so it is accepted.
TEST_F(Convolve1, ALongImpulseAtTheLimitRuns) {
    // 262,144 frames fill half the largest transform exactly.
    const std::string in = constant(1000, 0.1);
    // The wet share p9 is 0, so the output is the dry input alone, delayed by 262,144 frames.
    const Signal out =
        process(in,
                "CONVOLVE1(0, 0, 0.1, 1, maketable(\"literal\", \"nonorm\", 0, 1, 0, 0, 0), 0, "
                "262144/44100, 1, 0, 0, 0, 1)",
                0.1 + 262144 / 44100.0 + 0.05)
            .left;
    EXPECT_TRUE(sonovar_test::said("Using 262144 impulse response frames.  FFT length is 524288."))
        << sonovar_test::allMessages();
    ASSERT_GE(out.size(), 262144u + 4410u);
    EXPECT_EQ(0.0, peak(out, 0, 262144));
    EXPECT_EQ(1000.0, out[262144]);
    // 4,409 is the last of the 4,410 input frames in 0.1 s.
    EXPECT_EQ(1000.0, out[262144 + 4409]);
}

}  // namespace
