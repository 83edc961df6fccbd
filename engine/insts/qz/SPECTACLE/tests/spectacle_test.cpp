// SPECTACLE and TVSPECTACLE: the dry path, spectral delays measured in
// frames, delays too short for a step of hops, the ring-down raised to the
// longest delay, the note's length, the two instruments against each other
// and SPECTEQ, the cross-fade curve clamp (of values that are not numbers
// too) and every refusal's text.
#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Spectacle : public ProcessorTest {
protected:
    // Warnings and advisories printed too.
    void SetUp() override {
        ProcessorTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(0, sonovar_test::parse("set_option(\"print = 4\")"));
        }
    }
    std::string tones(double seconds, double hz1 = 1000, double hz2 = 3100) {
        Signal v(static_cast<std::size_t>(seconds * 44100));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] =
                6000 * std::sin(2 * M_PI * hz1 * i / 44100.0) + 3000 * std::sin(2 * M_PI * hz2 * i / 44100.0);
        return samples("tones.wav", v);
    }
    // The largest |out[i + delay] - gain x in[i]| for i in [from, to) of the
    // input (to 0: its end).
    static double worstAgainst(const Signal &out, const Signal &in, std::size_t delay, double gain,
                               std::size_t from = 0, std::size_t to = 0) {
        if (to == 0 || to > in.size()) to = in.size();
        double worst = 0.0;
        for (std::size_t i = from; i < to && i + delay < out.size(); ++i)
            worst = std::fmax(worst, std::fabs(out[i + delay] - gain * in[i]));
        return worst;
    }
    static double worstDifference(const Signal &a, const Signal &b, std::size_t to = 0) {
        if (to == 0) to = a.size();
        double worst = 0.0;
        for (std::size_t i = 0; i < to && i < a.size() && i < b.size(); ++i)
            worst = std::fmax(worst, std::fabs(a[i] - b[i]));
        return worst;
    }
    // A flat gen 18 table of `value` in `slot`.
    static void flat(int slot, double value) {
        const std::string v = std::to_string(value);
        ASSERT_EQ(
            0, sonovar_test::parse(
                   ("makegen(" + std::to_string(slot) + ", 18, 100, 0, " + v + ", 1, " + v + ")").c_str()));
    }
    // The index past the last non-zero sample.
    static std::size_t lastSound(const Signal &x) {
        std::size_t end = x.size();
        while (end > 0 && x[end - 1] == 0.0) --end;
        return end;
    }
};

TEST_F(Spectacle, WetDryZeroIsTheInputTimesTheGainsTwoWMinusDLate) {
    flat(1, 0.5);  // input curve
    flat(2, 0.8);  // output curve, times p3 = 2
    flat(3, -12);
    flat(4, 0.1);
    flat(5, 0.5);
    const std::string path = tones(0.3);
    const Signal in = read(path);
    const Stereo out = process(path, "SPECTACLE(0, 0, 0.3, 2, 0, 1024, 1024, 0, 4, 0, 0, 1)", 0.4);
    ASSERT_GT(out.left.size(), in.size() + 1792);
    EXPECT_LE(worstAgainst(out.left, in, 1792, 0.5 * 0.8 * 2), 1.0);
    EXPECT_EQ(0.0, peak(out.left, 0, 1792));
    EXPECT_EQ(0.0, peak(out.right));  // pan 1
}

TEST_F(Spectacle, HalfASecondDelaysTheInputByWholeStepsOfHops) {
    // 0.5 s is 86 hops of 256, lowered to 84 (a multiple of the overlap):
    // 21,504 frames after the latency of 1,792. The ring-down rises from
    // 0 to 0.5 s.
    flat(3, 0);
    flat(4, 0.5);
    flat(5, 0);
    const std::string path = tones(0.3);
    const Signal in = read(path);
    const Stereo out = process(path, "SPECTACLE(0, 0, 0.3, 1, 0, 1024, 1024, 0, 4, 1, 0, 1)", 0.9);
    ASSERT_GT(out.left.size(), in.size() + 1792 + 21504);
    EXPECT_LE(worstAgainst(out.left, in, 1792 + 21504, 1.0), 2.0);
    EXPECT_LT(peak(out.left, 0, 1792 + 21504 - 1024), 1.0);
}

TEST_F(Spectacle, DelaysShorterThanAStepOfHopsPassTheBinUndelayed) {
    // Delays rising from 0 at bin 0 to 0.04 s at the top: bins up to about
    // 10 kHz ask for fewer than 4 hops (1,024 frames) and pass at once, like
    // a delay of 0; the tones at 1 and 6 kHz come out only the latency late.
    // (The onset's clicks in the higher bins come out later; the middle of
    // the note is clear of them.)
    flat(3, 0);
    ASSERT_EQ(0, sonovar_test::parse("makegen(4, 18, 512, 0, 0, 1, 0.04)"));
    flat(5, 0);
    const std::string path = tones(0.4, 1000, 6000);
    const Signal in = read(path);
    const Stereo out = process(path, "SPECTACLE(0, 0, 0.4, 1, 0, 1024, 1024, 0, 4, 1, 0, 1)", 0.5);
    EXPECT_LE(worstAgainst(out.left, in, 1792, 1.0, 4096, 15000), 30.0);
    // A short delay everywhere: the same output as no delay at all.
    flat(4, 0.001);
    const Stereo tiny = process(path, "SPECTACLE(0, 0, 0.4, 1, 0, 1024, 1024, 0, 4, 1, 0, 1)", 0.5);
    flat(4, 0);
    const Stereo none = process(path, "SPECTACLE(0, 0, 0.4, 1, 0, 1024, 1024, 0, 4, 1, 0, 1)", 0.5);
    ASSERT_GT(rms(none.left), 1000.0);
    EXPECT_EQ(0.0, worstDifference(tiny.left, none.left));
}

TEST_F(Spectacle, EveryNoteLastsInputLatencyAndRingDown) {
    // Feedback 1 repeats the held spectrum to the note's last frame, so the
    // output's end is the note's end.
    flat(3, 0);
    flat(5, 1);
    struct Case {
        double delay, ringdown, expectedSeconds;  // ring-down as played
    } cases[] = {{0.1, 0.2, 0.2}, {0.1, 0, 0.1}, {0.3, 0.05, 0.3}};
    // Every delay is shorter than the input (0.4 s), so the repeats leave
    // no gap.
    for (const Case &c : cases) {
        flat(4, c.delay);
        const std::string note =
            "SPECTACLE(0, 0, 0.4, 1, " + std::to_string(c.ringdown) + ", 1024, 1024, 0, 4, 1, 0, 1)";
        const Stereo out = process(constant(8000, 0.4), note, 0.9);
        const std::size_t expected =
            static_cast<std::size_t>(std::lround((0.4 + 1792 / 44100.0 + c.expectedSeconds) * 44100));
        EXPECT_EQ(expected, lastSound(out.left)) << note;
        EXPECT_GT(std::fabs(out.left[expected - 1]), 1000.0) << note;
        sonovar_test::pull(2);
    }
}

TEST_F(Spectacle, ZeroDelaysAndFullWetAreSpecteq) {
    ASSERT_EQ(0, sonovar_test::parse("makegen(3, 18, 1000, 0, -20, 0.3, 6, 1, -10)"));
    flat(4, 0);
    flat(5, 0.7);
    const std::string path = whiteNoise(0.3, 0.3);
    const Stereo a = process(path, "SPECTACLE(0, 0, 0.3, 1, 0, 512, 1024, 0, 4, 1, 0, 0.5)", 0.4);
    const Stereo b = process(path, "SPECTEQ(0, 0, 0.3, 1, 0, 512, 1024, 0, 4, 0, 0.5)", 0.4);
    ASSERT_GT(rms(b.left), 100.0);
    EXPECT_EQ(0.0, worstDifference(a.left, b.left));
    EXPECT_EQ(0.0, worstDifference(a.right, b.right));
}

TEST_F(Spectacle, TvspectacleWithoutCurvesIsSpectacleWithTheEqAfterTheDelay) {
    ASSERT_EQ(0, sonovar_test::parse("makegen(3, 18, 1000, 0, -6, 1, 3)"));
    ASSERT_EQ(0, sonovar_test::parse("makegen(4, 18, 1000, 0, 0.1, 1, 0.25)"));
    flat(5, 0.5);
    flat(6, 12);  // set B, unused at cross-fade 0
    flat(7, 1);
    flat(8, 0.9);
    const std::string path = tones(0.3);
    const Stereo a = process(path, "SPECTACLE(0, 0, 0.3, 1, 0, 1024, 1024, 0, 4, 0.7, 0, 1)", 1.0);
    reset_print();
    const Stereo b = process(path, "TVSPECTACLE(0, 0, 0.3, 1, 0, 1024, 1024, 0, 4, 0.7, 0, 1)", 1.0);
    EXPECT_TRUE(sonovar_test::said("Setting EQ table curve to all 0's (no table 9)."))
        << sonovar_test::allMessages();
    // SPECTACLE's ring-down rises to its longest delay, just under 0.25 s;
    // TVSPECTACLE's to that of both sets, 1 s: compare while both sound.
    const std::size_t spectacleEnd = 13230 + 1792 + 10800;
    ASSERT_GT(rms(a.left, 13230, spectacleEnd), 100.0);
    EXPECT_LE(worstDifference(a.left, b.left, spectacleEnd), 1.0);

    // With the EQ curve at 1 the whole note uses EQ B, +12 dB, and the
    // delay curve at 1 delay B: 1 s.
    flat(9, 1);
    flat(10, 1);
    flat(11, 0);
    const Stereo c = process(path, "TVSPECTACLE(0, 0, 0.3, 0.25, 0, 1024, 1024, 0, 4, 1, 0, 1)", 1.6);
    const Signal in = read(path);
    // 1 s: 172 hops, a multiple of 4: 44,032 frames; +12 dB times 0.25.
    EXPECT_LE(worstAgainst(c.left, in, 1792 + 44032, std::pow(10.0, 12 / 20.0) * 0.25), 3.0);
}

TEST_F(Spectacle, ACurveOutOfRangeIsClampedInItsTableOnce) {
    flat(3, 0);
    flat(4, 0);
    flat(5, 0);
    flat(6, 0);
    flat(7, 0);
    flat(8, 0);
    ASSERT_EQ(0, sonovar_test::parse("makegen(9, 18, 100, 0, 0, 1, 1.5)"));
    ASSERT_EQ(0, sonovar_test::parse("makegen(10, 18, 100, 0, -1, 1, 0)"));
    ASSERT_EQ(0, sonovar_test::parse("makegen(11, 18, 100, 0, 2, 1, 2)"));
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    reset_print();
    ASSERT_EQ(0, sonovar_test::parse("TVSPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4)"));
    const char *warnings[] = {"EQ curve values must be between 0 and 1.\nFixing...",
                              "Delay time curve values must be between 0 and 1.\nFixing...",
                              "Feedback curve values must be between 0 and 1.\nFixing..."};
    for (const char *w : warnings)
        EXPECT_TRUE(sonovar_test::said(w)) << w << "\n" << sonovar_test::allMessages();
    reset_print();
    ASSERT_EQ(0, sonovar_test::parse("TVSPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4)"));
    EXPECT_FALSE(sonovar_test::said("Fixing...")) << sonovar_test::allMessages();
    EXPECT_FALSE(sonovar_test::said("***")) << sonovar_test::allMessages();
    sonovar_test::pull(30);
}

// A gen 18 line through NaN, an infinity or a point past single precision
// holds NaN in every slot. Such a cross-fade value reads as the clamp's low
// end, 0, with the warning of a value out of range: the note plays as it
// does with no curves at all, set A throughout.
TEST_F(Spectacle, ACurveThatIsNotANumberReadsAsZero) {
    flat(3, 0);
    flat(4, 0);
    flat(5, 0.5);
    flat(6, 12);
    flat(7, 0.5);
    flat(8, 0.9);
    const std::string path = tones(0.2);
    const char *note = "TVSPECTACLE(0, 0, 0.2, 1, 0, 1024, 1024, 0, 4, 1, 0, 1)";
    const Stereo none = process(path, note, 1.0);
    ASSERT_GT(rms(none.left), 100.0);
    ASSERT_EQ(0, sonovar_test::parse("nan = (-1) ** 0.5 inf = 10 ** 400"));
    const char *warnings[] = {"EQ curve values must be between 0 and 1.\nFixing...",
                              "Delay time curve values must be between 0 and 1.\nFixing...",
                              "Feedback curve values must be between 0 and 1.\nFixing..."};
    for (const char *points : {"0, nan, 1, 1", "0, inf, 1, inf", "0, -inf, 1, 0", "0, 1.0e308, 1, 1.0e308"}) {
        for (int slot : {9, 10, 11}) {
            const std::string gen = "makegen(" + std::to_string(slot) + ", 18, 100, " + points + ")";
            ASSERT_EQ(0, sonovar_test::parse(gen.c_str())) << gen;
        }
        reset_print();
        const Stereo out = process(path, note, 1.0);
        for (const char *w : warnings)
            EXPECT_TRUE(sonovar_test::said(w)) << points << ": " << w << "\n" << sonovar_test::allMessages();
        ASSERT_EQ(none.left.size(), out.left.size()) << points;
        EXPECT_EQ(0.0, worstDifference(none.left, out.left)) << points;
        EXPECT_EQ(0.0, worstDifference(none.right, out.right)) << points;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define SPECTACLE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPECTACLE_UNDER_ASAN 1
#endif
#endif

TEST_F(Spectacle, DelayLinesThatDoNotFitRefuseTheNote) {
#ifdef SPECTACLE_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer reserves the address space this test limits";
#else
    // 20 s at a hop of 64 in 2,048 bins: two lines of 13,783 doubles each,
    // 450 MB, in an address space allowed 200 MB more than it holds.
    flat(3, 0);
    flat(4, 20);
    flat(5, 0);
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0);
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &old));
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (200u << 20);
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    reset_print();
    const int status = sonovar_test::parse("SPECTACLE(0, 0, 0.1, 1, 0, 4096, 4096, 0, 64)");
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(0, status);
    EXPECT_TRUE(sonovar_test::said("Not enough memory for the delay lines.")) << sonovar_test::allMessages();
    // The engine plays on.
    sonovar_test::pull(2);
    reset_print();
    ASSERT_EQ(0, sonovar_test::parse("SPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4)"));
    EXPECT_FALSE(sonovar_test::said("Not enough memory")) << sonovar_test::allMessages();
#endif
}

struct Refusal {
    const char *score;
    const char *message;  // null: accepted
};

void expectRefusals(const Refusal *cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        reset_print();
        sonovar_test::parse(cases[i].score);
        if (cases[i].message)
            EXPECT_TRUE(sonovar_test::said(cases[i].message)) << cases[i].score << "\n"
                                                              << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << cases[i].score << "\n" << sonovar_test::allMessages();
    }
}

TEST_F(Spectacle, SpectacleRefusals) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    const char *note = "SPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4, 1)";
    const Refusal empty[] = {
        {"SPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4, 1.5)", "Wet/dry must be between 0 and 1."},
        {"SPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4, -0.1)", "Wet/dry must be between 0 and 1."},
        {note, "You haven't made the EQ function (table 3)."},
    };
    expectRefusals(empty, 3);
    flat(3, 0);
    const Refusal noDelay[] = {{note, "You haven't made the delay time function (table 4)."}};
    expectRefusals(noDelay, 1);
    flat(4, 20.001);
    const Refusal tooLong[] = {{note, "Delay times must be >= 0 and <= 20."}};
    expectRefusals(tooLong, 1);
    flat(4, -0.5);
    expectRefusals(tooLong, 1);
    flat(4, 20);
    const Refusal noFeedback[] = {{note, "You haven't made the delay feedback function (table 5)."}};
    expectRefusals(noFeedback, 1);
    flat(5, 0);
    const Refusal fine[] = {
        {note, nullptr},
        {"SPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4, 1, 1)",
         "You asked for channel 1 of a 1-channel file."},
        {"SPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4, 1, -1)",
         "You asked for channel -1 of a 1-channel file."},
        {"SPECTACLE(0, 0, 0.1, 1, 0, 64, 64, 0, 128)", "Overlap must be a power of two between 0.25 and 64."},
        {"SPECTACLE(0, 0, 0.1, 1, 0, 16, 16, 0, 32)",
         "Overlap gives a hop of 0 samples; it must be between 1 and the window length (16)."},
    };
    expectRefusals(fine, 5);
    sonovar_test::pull(4);
}

TEST_F(Spectacle, TvspectacleRefusals) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    const char *note = "TVSPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4)";
    const Refusal wet[] = {
        {"TVSPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4, 2)", "Wet/dry must be between 0 and 1."},
        {note, "You haven't made EQ function A (table 3)."}};
    expectRefusals(wet, 2);
    struct Step {
        int slot;
        double value;
        const char *then;
    } steps[] = {
        {3, 0, "You haven't made EQ function B (table 6)."},
        {6, 0, "You haven't made delay time function A (table 4)."},
        {4, 0, "You haven't made delay time function B (table 7)."},
        {7, 21, "Delay times must be >= 0 and <= 20. (The value in table B at 0 is 21.)"},
        {4, -1, "Delay times must be >= 0 and <= 20. (The value in table A at 0 is -1.)"},
        {4, 0, "Delay times must be >= 0 and <= 20. (The value in table B at 0 is 21.)"},
        {7, 2, "You haven't made delay feedback function A (table 5)."},
        {5, 0, "You haven't made delay feedback function B (table 8)."},
        {8, 0, nullptr},
    };
    for (const Step &s : steps) {
        flat(s.slot, s.value);
        const Refusal r[] = {{note, s.then}};
        expectRefusals(r, 1);
    }
    EXPECT_TRUE(sonovar_test::said("Setting EQ table curve to all 0's (no table 9)."))
        << sonovar_test::allMessages();
    const Refusal base[] = {
        {"TVSPECTACLE(0, 0, 0.1, 1, 0, 16, 16, 0, 32)",
         "Overlap gives a hop of 0 samples; it must be between 1 and the window length (16)."},
        {"TVSPECTACLE(0, 0, 0.1, 1, 0, 8192, 8192, 0, 4)", "FFT length must be a power of two <= 4096"},
        {"TVSPECTACLE(0, 0, 0.1, 1, 0, 1024, 1024, 0, 4, 1, 1)",
         "You asked for channel 1 of a 1-channel file."},
    };
    expectRefusals(base, 3);
    sonovar_test::pull(4);
}

}  // namespace
