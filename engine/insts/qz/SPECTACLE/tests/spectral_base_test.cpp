// The spectral frame engine through SPECTEQ: the latency of 2W - D frames
// for any hop, block or start offset, the window identity within 2 LSB, the
// note's length, the refusals with their texts and the curve advisories.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class SpectralBase : public ProcessorTest {
protected:
    // Two sines well inside the band: no energy in the Nyquist bin, which
    // the processors pass unchanged.
    std::string tones(double seconds) {
        Signal v(static_cast<std::size_t>(seconds * 44100));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = 6000 * std::sin(2 * M_PI * 1000 * i / 44100.0) +
                   3000 * std::sin(2 * M_PI * 3100 * i / 44100.0);
        return samples("tones.wav", v);
    }
    // The largest |out[i + delay] - gain x in[i]| over the input.
    static double worstAgainst(const Signal &out, const Signal &in, std::size_t delay, double gain) {
        double worst = 0.0;
        for (std::size_t i = 0; i < in.size() && i + delay < out.size(); ++i)
            worst = std::fmax(worst, std::fabs(out[i + delay] - gain * in[i]));
        return worst;
    }
    void eqTable(double db) {
        ASSERT_EQ(0, sonovar_test::parse(("makegen(3, 18, 1000, 0, " + std::to_string(db) + ", 1, " +
                                          std::to_string(db) + ")")
                                             .c_str()));
    }
};

TEST_F(SpectralBase, MinusSixDbIsHalfTheInputTwoWMinusDLate) {
    eqTable(-6.0206);
    const std::string path = tones(0.5);
    const Signal in = read(path);
    const Stereo out = process(path, "SPECTEQ(0, 0, 0.5, 1, 0, 1024, 1024, 0, 4, 0, 0.75)", 0.6);
    ASSERT_GT(out.left.size(), in.size() + 1792);
    // N = W = 1,024, hop 256: 2,048 - 256 = 1,792 frames.
    EXPECT_LE(worstAgainst(out.left, in, 1792, 0.5 * 0.75), 2.0);
    EXPECT_LE(worstAgainst(out.right, in, 1792, 0.5 * 0.25), 2.0);
    EXPECT_EQ(0.0, peak(out.left, 0, 1792));
    EXPECT_GT(peak(out.left, 1792, 2000), 100.0);
}

TEST_F(SpectralBase, LatencyHoldsForEveryHopAndWindow) {
    eqTable(0);
    const std::string path = tones(0.4);
    const Signal in = read(path);
    struct Case {
        int n, w, window;  // window 0 Hamming, 2 rectangular
        const char *overlap;
        std::size_t latency;
        double tolerance;  // LSB
        bool folded;       // a folded window leaks a little ahead of the latency
    } cases[] = {
        {4096, 4096, 0, "4", 7168, 2, false},  // hop 1,024, above the block
        // Hamming is transparent from an overlap of 4 on; below it the
        // rectangular window is.
        {4096, 4096, 2, "1", 4096, 2, false},  // hop 4,096: one frame per eight blocks
        {256, 256, 2, "2", 384, 2, false},     // hop 128: four frames per block
        {512, 512, 0, "8", 960, 2, false},     // hop 64
        {1024, 2048, 0, "4", 3840, 40, true},  // folded, hop 256
        {64, 512, 0, "4", 1008, 40, true},     // folded eightfold, hop 16
        {4096, 32768, 0, "4", 64512, 40, true},
    };
    for (const Case &c : cases) {
        sonovar_test::pull(1);
        const std::string note = "SPECTEQ(0, 0, 0.4, 1, 0, " + std::to_string(c.n) + ", " +
                                 std::to_string(c.w) + ", " + std::to_string(c.window) + ", " + c.overlap +
                                 ", 0, 1)";
        const Stereo out = process(path, note, 0.4 + c.latency / 44100.0 + 0.05);
        ASSERT_GT(out.left.size(), in.size() + c.latency) << note;
        EXPECT_LE(worstAgainst(out.left, in, c.latency, 1.0), c.tolerance) << note;
        if (!c.folded) {
            EXPECT_EQ(0.0, peak(out.left, 0, c.latency)) << note;
        }
    }
}

TEST_F(SpectralBase, ANoteInsideABlockGivesTheSameSamplesShifted) {
    eqTable(-3);
    const std::string path = tones(0.3);
    const Stereo at0 = process(path, "SPECTEQ(0, 0, 0.3, 1, 0, 1024, 1024, 0, 4, 0, 1)", 0.4);
    sonovar_test::pull(4);
    const Stereo later = process(path, "SPECTEQ(0.01, 0, 0.3, 1, 0, 1024, 1024, 0, 4, 0, 1)", 0.4);
    ASSERT_GT(later.left.size(), 441u + 15000);
    for (std::size_t i = 0; i + 441 < later.left.size() && i < 15000; ++i)
        ASSERT_EQ(at0.left[i], later.left[i + 441]) << i;
    EXPECT_EQ(0.0, peak(later.left, 0, 441 + 1792));
}

TEST_F(SpectralBase, ANoteLastsTheInputTheLatencyAndTheRingDown) {
    // With the EQ at 0 dB the output follows a constant input to its end;
    // the output curve (slot 2) is 1 throughout. Note length:
    // round((0.2 + 1,792 / 44,100 + 0.05) x 44,100) = 12,817 frames; the
    // processed signal stops with the input (frame 8,820 + 1,792).
    eqTable(0);
    ASSERT_EQ(0, sonovar_test::parse("makegen(2, 18, 100, 0, 1, 1, 1)"));
    ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 4\")"));
    const Stereo out =
        process(constant(8000, 0.2), "SPECTEQ(0, 0, 0.2, 1, 0.05, 1024, 1024, 0, 4, 0, 1)", 0.4);
    EXPECT_NEAR(8000, out.left[5000], 2);
    EXPECT_NEAR(8000, out.left[8820 + 1792 - 300], 2);
    EXPECT_EQ(0.0, peak(out.left, 8820 + 1792 + 1024, out.left.size()));
    EXPECT_FALSE(sonovar_test::said("Setting output amplitude curve")) << sonovar_test::allMessages();
    EXPECT_TRUE(sonovar_test::said("Setting input amplitude curve to all 1's."))
        << sonovar_test::allMessages();
}

TEST_F(SpectralBase, RefusalsGiveTheirTexts) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields;   // after "SPECTEQ(0, 0, 0.1, 1, 0, "
        const char *message;  // null: accepted
    } cases[] = {
        {"1024, 1024, 0, 4, 0)", "You haven't made the EQ function (table 3)."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("SPECTEQ(0, 0, 0.1, 1, 0, ") + c.fields).c_str());
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
    }
    eqTable(0);
    const Case more[] = {
        {"4096, 4096, 0, 4, 0)", nullptr},
        {"8192, 8192, 0, 4, 0)", "FFT length must be a power of two <= 4096"},
        {"1000, 1000, 0, 4, 0)", "FFT length must be a power of two <= 4096"},
        {"1024, 1024, 0, 4, 0)", nullptr},
        {"1024, 512, 0, 4, 0)",
         "Window length must be a power of two >= FFT length\n(currently 1024) and <= 32768."},
        {"1024, 3072, 0, 4, 0)",
         "Window length must be a power of two >= FFT length\n(currently 1024) and <= 32768."},
        {"4096, 65536, 0, 4, 0)",
         "Window length must be a power of two >= FFT length\n(currently 4096) and <= 32768."},
        {"1024, 1024, 0, 3, 0)", "Overlap must be a power of two between 0.25 and 64."},
        {"1024, 1024, 0, 128, 0)", "Overlap must be a power of two between 0.25 and 64."},
        {"32, 32, 0, 64, 0)",
         "Overlap gives a hop of 0 samples; it must be between 1 and the window length (32)."},
        {"256, 256, 0, 0.25, 0)",
         "Overlap gives a hop of 1024 samples; it must be between 1 and the window length (256)."},
        {"256, 512, 0, 0.5, 0)", nullptr},  // hop = W
        {"1024, 1024, 1, 4, 0)", "Hanning window not implemented."},
        {"1024, 1024, 3, 4, 0)", "Triangle window not implemented."},
        {"1024, 1024, 4, 4, 0)", "Blackman window not implemented."},
        {"1024, 1024, 5, 4, 0)", "Kaiser window not implemented."},
        {"1024, 1024, 1, 4, 0)", "Hanning window not implemented."},
        {"1024, 1024, 2, 4, 0)", nullptr},  // rectangular
        {"1024, 1024, 0, 4, 1)", "You asked for channel 1 of a 1-channel file."},
        {"1024, 1024, 0, 4, -1)", "You asked for channel -1 of a 1-channel file."},
    };
    for (const Case &c : more) {
        reset_print();
        sonovar_test::parse((std::string("SPECTEQ(0, 0, 0.1, 1, 0, ") + c.fields).c_str());
        if (c.message)
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << c.fields << "\n" << sonovar_test::allMessages();
    }
    // An invalid window type is reported and the note plays with Hamming.
    sonovar_test::pull(40);  // the accepted notes above end
    reset_print();
    const Stereo out = process(in, "SPECTEQ(0, 0, 0.2, 1, 0, 256, 256, 7, 4, 0, 1)", 0.3);
    EXPECT_TRUE(sonovar_test::said("Invalid window type 7\n.")) << sonovar_test::allMessages();
    EXPECT_NEAR(1000, out.left[384 + 4000], 2);
    sonovar_test::pull(40);
}

}  // namespace
