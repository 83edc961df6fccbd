// SPECTACLE2 and SPECTEQ2 rendered: the processed signal W frames late and
// the dry one W - D late, a gain in dB, the wet/dry mix, a delay in whole
// steps of hops with the ring-down raised to it, a window from a table with
// hops longer than the block, folded windows, the largest frames and
// delays, and every refusal's text.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Spectacle2 : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 4\")"));
        }
    }
    // Two sines well inside the band.
    std::string tones(double seconds) {
        Signal v(static_cast<std::size_t>(seconds * 44100));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = 6000 * std::sin(2 * M_PI * 1000 * i / 44100.0) +
                   3000 * std::sin(2 * M_PI * 3100 * i / 44100.0);
        return samples("tones.wav", v);
    }
    // The largest |out[n] - sum of gain x in[n - delay]| over the note's
    // first `frames` frames (input samples outside it read 0).
    struct Tap {
        std::size_t delay;
        double gain;
    };
    static double worstAgainst(const Signal &out, const Signal &in, std::initializer_list<Tap> taps,
                               std::size_t frames) {
        double worst = 0.0;
        for (std::size_t n = 0; n < frames && n < out.size(); ++n) {
            double expected = 0.0;
            for (const Tap &t : taps)
                if (n >= t.delay && n - t.delay < in.size()) expected += t.gain * in[n - t.delay];
            worst = std::fmax(worst, std::fabs(out[n] - expected));
        }
        return worst;
    }
    // The index past the last non-zero sample.
    static std::size_t lastSound(const Signal &x) {
        std::size_t end = x.size();
        while (end > 0 && x[end - 1] == 0.0) --end;
        return end;
    }
    // Renders with the listings on standard output kept out of the log.
    Stereo quietly(const std::string &in, const std::string &score, double seconds) {
        testing::internal::CaptureStdout();
        Stereo out = process(in, score, seconds);
        testing::internal::GetCapturedStdout();
        return out;
    }
};

TEST_F(Spectacle2, SpecteqGainIsWFramesLateAndBypassWMinusD) {
    // N = W = 1,024, overlap 4: processed 1,024 frames late, dry 768, and
    // the note lasts the input and 768 frames.
    const std::string path = tones(0.3);
    const Signal in = read(path);
    const std::size_t n = in.size();
    const Stereo eq = quietly(path, "SPECTEQ2(0, 0, 0.3, 1, 1024, 1024, 0, 4, -6, 0, 0, 0, 0, 0, 1)", 0.4);
    ASSERT_GT(eq.left.size(), n + 2000);
    EXPECT_LE(worstAgainst(eq.left, in, {{1024, 0.501187}}, n + 768), 2.0);
    EXPECT_EQ(0.0, peak(eq.left, 0, 1024));
    EXPECT_EQ(0.0, peak(eq.left, n + 768, n + 2000));  // the processed tail falls after the note
    EXPECT_EQ(0.0, peak(eq.right));

    const Stereo bypass =
        quietly(path, "SPECTEQ2(0, 0, 0.3, 1, 1024, 1024, 0, 4, -6, 0, 0, 0, 1, 0, 1)", 0.4);
    EXPECT_LE(worstAgainst(bypass.left, in, {{768, 1.0}}, n + 2000), 1.0);
    EXPECT_EQ(n + 768, lastSound(bypass.left));
}

TEST_F(Spectacle2, SpectacleMixesWetAndDryAtTheirOwnLatencies) {
    // Wet 0.5 at the centre: 0.5 x (0.5 x[n - 1024] + 0.5 x[n - 768]) on
    // each side; the input amplitude p4 scales the input before both paths.
    const std::string path = tones(0.3);
    const Signal in = read(path);
    const std::size_t n = in.size();
    const char *notes[] = {
        "SPECTACLE2(0, 0, 0.3, 1, 1, 0, 1024, 1024, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0.5)",
        "SPECTACLE2(0, 0, 0.3, 4, 0.25, 0, 1024, 1024, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0.5)",
    };
    for (const char *note : notes) {
        const Stereo out = quietly(path, note, 0.4);
        EXPECT_LE(worstAgainst(out.left, in, {{1024, 0.25}, {768, 0.25}}, n + 768), 2.0) << note;
        EXPECT_LE(worstAgainst(out.right, in, {{1024, 0.25}, {768, 0.25}}, n + 768), 2.0) << note;
        sonovar_test::pull(2);
    }
}

TEST_F(Spectacle2, AConstantDelayIsWholeStepsOfHopsAndSetsTheRingDown) {
    // 0.5 s is 86 hops of 256, lowered to 84 (a multiple of the overlap):
    // 21,504 frames after the 1,024 of the processed path.
    const std::string path = tones(0.3);
    const Signal in = read(path);
    const Stereo out = quietly(
        path, "SPECTACLE2(0, 0, 0.3, 1, 1, 0, 1024, 1024, 0, 4, 0, 0.5, 0, 0, 0, 0, 0, 0, 1, 0, 1)", 1.0);
    // The input's last hop is never analysed (it would fall after the note
    // without the delay): compare up to it.
    EXPECT_LE(worstAgainst(out.left, in, {{1024 + 21504, 1.0}}, 22528 + in.size() - 256), 2.0);
    EXPECT_EQ(0.0, peak(out.left, 0, 22528));

    // Feedback 1 repeats every 21,504 frames; an input longer than that
    // leaves no gap, so the sound ends with the note: input, 768 frames and
    // the ring-down raised from 0 to 0.5 s.
    const std::string longer = constant(2000, 0.6);
    const Stereo held = quietly(
        longer, "SPECTACLE2(0, 0, 0.6, 0.1, 1, 0, 1024, 1024, 0, 4, 0, 0.5, 1, 0, 0, 0, 0, 0, 1, 0, 1)", 1.4);
    EXPECT_EQ(26460u + 768 + 22050, lastSound(held.left));
}

TEST_F(Spectacle2, AWindowTableWithHopsLongerThanTheBlock) {
    // A window of ones at overlap 1: one 2,048-frame hop per frame, longer
    // than the 512-frame block, and the unit gain of a rectangular window.
    const std::string path = tones(0.3);
    const Signal in = read(path);
    const Stereo out = quietly(path,
                               "SPECTEQ2(0, 0, 0.3, 1, 2048, 2048, maketable(\"literal\", \"nonorm\", 0, 1), "
                               "1, 0, 0, 0, 0, 0, 0, 1)",
                               0.4);
    EXPECT_LE(worstAgainst(out.left, in, {{2048, 1.0}}, in.size()), 2.0);
}

TEST_F(Spectacle2, FoldedWindowsKeepUnitGain) {
    // Windows folded onto shorter transforms (8 times, up to the largest
    // transform and window) give the tones back at their own amplitudes,
    // W frames late.
    const std::string path = tones(0.2);
    const struct {
        const char *note;
        double seconds;
        std::size_t from;  // a stretch of processed input
    } cases[] = {
        {"SPECTEQ2(0, 0, 0.2, 1, 64, 512, 0, 4, 0, 0, 0, 0, 0, 0, 1)", 0.25, 4096},
        {"SPECTEQ2(0, 0, 0.2, 1, 16384, 131072, 0, 4, 0, 0, 0, 0, 0, 0, 1)", 3.2, 131072 + 1000},
    };
    for (const auto &c : cases) {
        reset_print();
        const Stereo out = quietly(path, c.note, c.seconds);
        EXPECT_FALSE(sonovar_test::said("***")) << c.note << "\n" << sonovar_test::allMessages();
        EXPECT_NEAR(6000, gainAt(out.left, 1000, c.from, c.from + 3000), 10) << c.note;
        EXPECT_NEAR(3000, gainAt(out.left, 3100, c.from, c.from + 3000), 10) << c.note;
    }
}

TEST_F(Spectacle2, TwentySecondDelaysAndShortRangesPlay) {
    // Delays of 20 s in the top bins (21 kHz up), a 100 Hz EQ range holding
    // fewer bins than its table: the note plays, its lows at once.
    const std::string path = tones(0.2);
    reset_print();
    const Stereo out = quietly(
        path,
        "SPECTACLE2(0, 0, 0.2, 1, 1, 0, 1024, 1024, 0, 4, maketable(\"literal\", \"nonorm\", 0, 0, -6, 0), "
        "maketable(\"literal\", \"nonorm\", 0, 0, 20, 0.1), maketable(\"literal\", \"nonorm\", 0, 0.5, 0.5, "
        "0.5), "
        "1000, 1100, 21000, 0, 0, 1, 0, 1)",
        0.3);
    EXPECT_FALSE(sonovar_test::said("***")) << sonovar_test::allMessages();
    EXPECT_NEAR(3000, gainAt(out.left, 3100, 4096, 8000), 10);
}

struct Refusal {
    const char *score;
    const char *message;  // null: accepted
};

TEST_F(Spectacle2, RefusalsSayWhy) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    const Refusal cases[] = {
        {"SPECTACLE2(0, 0, 0.1, 1, 1, 0, 1024, 1024, 0, 4, 0, 0)",
         "Usage: SPECTACLE2(start, inskip, indur, amp, inamp, ringdur, fftlen, windowlen, windowtype, "
         "overlap, "
         "eqtable, delaytimetable, feedbacktable, eqminfreq, eqmaxfreq, delayminfreq, delaymaxfreq, "
         "binmaptable, wetpct, inchan, pan)"},
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4)",
         "Usage: SPECTEQ2(start, inskip, indur, amp, fftlen, windowlen, windowtype, overlap, eqtable, "
         "minfreq, "
         "maxfreq, binmaptable, bypass, inchan, pan)"},
        {"SPECTACLE2(0, 0, 0.1, 1, 1, 0, 1024, 1024, 0, 4, 0, maketable(\"literal\", \"nonorm\", 0, 1, 1), "
         "maketable(\"literal\", \"nonorm\", 0, 0, 0, 0))",
         "Delay time and feedback tables must be the same size."},
        {"SPECTACLE2(0, 0, 0.1, 1, 1, 0, 1024, 1024, 0, 4, 0, 20.5, 0)",
         "Delay times must be between 0 and 20 seconds."},
        {"SPECTACLE2(0, 0, 0.1, 1, 1, 0, 1024, 1024, 0, 4, 0, maketable(\"literal\", \"nonorm\", 0, 1, 25), "
         "0)",
         "Delay times must be between 0 and 20 seconds."},
        {"SPECTACLE2(0, 0, 0.1, 1, 1, 0, 1024, 1024, 0, 4, maketable(\"literal\", \"nonorm\", 0, 0, 0), 0, "
         "0, 0, "
         "0, 0, 0, maketable(\"literal\", \"nonorm\", 0, 100, 200, 213))",
         "The bin-mapping table (p17) must be the same size as the EQ and delay tables (p10-12)."},
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4, maketable(\"literal\", \"nonorm\", 0, 0, 0), 0, 0, "
         "maketable(\"literal\", \"nonorm\", 0, 100, 200, 213))",
         "The bin-mapping table (p11) must be the same size as the EQ table (p8)."},
        {"SPECTEQ2(0, 0, 0.1, 1, 16, 16, 0, 32, 0)",
         "Overlap gives a hop of 0 samples; it must be between 1 and the window length (16)."},
        {"SPECTEQ2(0, 0, 0.1, 1, 16384, 16384, 0, 4, 0)", nullptr},
        {"SPECTEQ2(0, 0, 0.1, 1, 1, 1, 0, 1, 0)", nullptr},
        {"SPECTEQ2(0, 0, 0.1, 1, 32768, 32768, 0, 4, 0)", "FFT length must be a power of two <= 16384"},
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1000, 0, 4, 0)",
         "Window length must be a power of two >= FFT length (1024)\nand <= 131072."},
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 3, 0)", "Overlap must be a power of two between 1 and 64."},
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 128, 0)", "Overlap must be a power of two between 1 and 64."},
        {"SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4, 0, 0, 0, 0, 0, 1)",
         "You asked for channel 1 of a 1-channel input."},
        {"SPECTACLE2(0, 0, 0.1, 1, 1, 0, 1024, 1024, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1)",
         "You asked for channel -1 of a 1-channel input."},
    };
    for (const Refusal &c : cases) {
        reset_print();
        testing::internal::CaptureStdout();
        sonovar_test::parse(c.score);
        testing::internal::GetCapturedStdout();
        if (c.message)
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << c.score << "\n" << sonovar_test::allMessages();
    }
    // The usage messages carry no instrument name before them.
    reset_print();
    sonovar_test::parse("SPECTEQ2(0, 0, 0.1, 1, 1024, 1024, 0, 4)");
    EXPECT_FALSE(sonovar_test::said("SPECTEQ2:")) << sonovar_test::allMessages();
    sonovar_test::pull(4);
}

}  // namespace
