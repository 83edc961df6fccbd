// LPCPLAY and LPCIN through score text, on analysis files written here:
// pulse trains measured by their harmonics and period, the all-pole tilt
// against its analytic response, stabilisation, and input filtering against
// sox's own decoding.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "Option.h"
#include "engine_fixture.h"
#include "lpc_files.h"
#include "spectrum.h"

extern char **environ;

using namespace sonovar_test;
using lpctest::Frame;

namespace {

constexpr double kSR = 44100.0;
constexpr int kStart = 512;  // a note at time 0 sounds one block on

class LPC : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        reset_print();
    }
    void TearDown() override { Option::print(2); }

    // A data set of `count` equal frames, opened and made current.
    void openFrames(const std::string &name, const Frame &frame, int count = 60) {
        const std::string path = dir.write(name, lpctest::frames(std::vector<Frame>(count, frame)));
        const int poles = static_cast<int>(frame.coefs.size());
        ASSERT_EQ(0, parse(("dataset(\"" + path + "\", " + std::to_string(poles) + ")").c_str()));
    }
    std::vector<double> mono(const std::string &score, int blocks) {
        EXPECT_EQ(0, parse("bus_config(\"LPCPLAY\", \"out 0\")"));
        return playStereo(score, blocks).left;
    }

    lpctest::TempDir dir;
};

double db(double x) { return 20.0 * std::log10(x); }

// The fundamental by autocorrelation after an 8-sample moving average: a
// pulse train one sample wide correlates poorly at a lag between samples
// (220.5 for 200 Hz), widened it does not.
double pitchOf(const std::vector<double> &x, size_t begin, size_t n) {
    std::vector<double> smooth(x.size(), 0.0);
    for (size_t i = 0; i + 8 < x.size(); ++i)
        for (size_t k = 0; k < 8; ++k) smooth[i] += x[i + k];
    return measure::pitch(smooth, begin, n, kSR);
}

// Harmonic k's magnitude over [begin, begin + n), n a whole number of periods.
double harmonic(const std::vector<double> &x, double f0, int k, size_t begin, size_t n) {
    return std::abs(measure::bin(x, f0 * k, kSR, begin, begin + n));
}

TEST_F(LPC, TranspositionGivesABandLimitedPulseTrainOfLevelHarmonics) {
    openFrames("flat.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.0f, 0.0f}});
    const std::vector<double> x = mono("LPCPLAY(0, 0.6, 20000, 0.12, 0, 59)", 56);
    const size_t begin = kStart + 2205, n = 441 * 40;  // 80 periods of 200 Hz
    ASSERT_GT(x.size(), begin + n + 1000);
    EXPECT_NEAR(200.0, pitchOf(x, begin, 4096), 0.5);
    // (int)(22050 / 200) - 2 = 108 harmonics, all of one level.
    const double first = harmonic(x, 200.0, 1, begin, n);
    ASSERT_GT(first, 0.0);
    for (int k = 2; k <= 108; ++k) EXPECT_NEAR(0.0, db(harmonic(x, 200.0, k, begin, n) / first), 2.0) << k;
    EXPECT_LT(db(harmonic(x, 200.0, 109, begin, n) / first), -30.0);
    EXPECT_LT(measure::peak(x), 32767.0);
}

TEST_F(LPC, ANegativePitchFieldFixesThePitch) {
    openFrames("flat.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.0f, 0.0f}});
    const std::vector<double> x = mono("LPCPLAY(0, 0.5, 20000, -440, 0, 59)", 48);
    EXPECT_NEAR(440.0, pitchOf(x, kStart + 2205, 4096), 1.0);
    const std::vector<double> y = mono("LPCPLAY(0, 0.5, 20000, -8.00, 0, 59)", 48);
    EXPECT_NEAR(261.63, pitchOf(y, kStart + 2205, 4096), 1.0);
}

TEST_F(LPC, OnePoleTiltsTheHarmonicsAsItsResponse) {
    openFrames("tilt.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.9f}});
    const std::vector<double> x = mono("LPCPLAY(0, 0.6, 6000, 0, 0, 59)", 56);
    EXPECT_LT(measure::peak(x), 32767.0);
    const size_t begin = kStart + 2205, n = 441 * 40;  // 40 periods of 100 Hz
    auto response = [](double hz) {
        return 1.0 / std::abs(1.0 - 0.9 * std::polar(1.0, -2.0 * M_PI * hz / kSR));
    };
    const double expected = db(response(100.0) / response(10000.0));
    ASSERT_NEAR(21.8, expected, 0.05);
    EXPECT_NEAR(expected, db(harmonic(x, 100.0, 1, begin, n) / harmonic(x, 100.0, 100, begin, n)), 0.5);
}

TEST_F(LPC, AutocorrectPlaysAnOutsidePoleAsItsReflection) {
    ASSERT_EQ(0, parse("autocorrect(1)"));
    openFrames("inside.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.5f}});
    const std::vector<double> inside = mono("LPCPLAY(0, 0.2, 10000, 0, 0, 59)", 20);
    openFrames("outside.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {2.0f}});
    const std::vector<double> outside = mono("LPCPLAY(0, 0.2, 10000, 0, 0, 59)", 20);
    ASSERT_GT(measure::peak(inside), 1000.0);
    EXPECT_EQ(inside, outside);
}

TEST_F(LPC, AllUnvoicedThresholdsMakeLaterNotesNoise) {
    openFrames("flat.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.0f, 0.0f}});
    ASSERT_EQ(0, parse("lpcstuff(0, 1, 0, 0, 0)"));
    const size_t begin = kStart + 2205, n = 441 * 20;
    // Energy on the 100 Hz harmonics against energy half-way between them.
    auto periodicity = [&](const std::vector<double> &x) {
        double on = 0.0, off = 0.0;
        for (int k = 1; k < 100; ++k) {
            on += harmonic(x, 100.0, k, begin, n);
            off += std::abs(measure::bin(x, 100.0 * k + 50.0, kSR, begin, begin + n));
        }
        return on / off;
    };
    const std::vector<double> voiced = mono("LPCPLAY(0, 0.4, 10000, 0, 0, 59)", 40);
    EXPECT_GT(periodicity(voiced), 20.0);
    ASSERT_EQ(0, parse("set_thresh(-1, 0.5)"));
    const std::vector<double> noise = mono("LPCPLAY(0, 0.4, 10000, 0, 0, 59)", 40);
    EXPECT_GT(measure::peak(noise), 1000.0);
    EXPECT_LT(periodicity(noise), 2.0);
}

TEST_F(LPC, NotesAreRefusedWithTheirMessages) {
    ASSERT_EQ(0, parse("bus_config(\"LPCPLAY\", \"out 0\")"));
    parse("LPCPLAY(0, 0.1, 1000, 0, 0, 9)");
    EXPECT_TRUE(said("No open dataset!\n"));
    openFrames("flat.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.0f, 0.0f}});
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"LPCPLAY(0, 0.1, 1000, 0, 0)",
         "p[0]=starting time, p[1]=duration, p[2]=amp, p[3]=pitch, p[4]=frame1, p[5]=frame2, [ p[6]=warp "
         "p7=resoncf, p8=resonbw [ p9--> pitchcurves ] ]\n"},
        {"LPCPLAY(0, 0.1, 1000, 0, 9, 8)", "Ending frame must be > starting frame."},
        {"LPCPLAY(-1, 0.1, 1000, 0, 0, 9)", "rtsetoutput: start time must be >= 0.0"},
        {"bus_config(\"LPCPLAY\", \"out 0-1\") LPCPLAY(0, 0.1, 1000, 0, 0, 9)",
         "Output file must have 1 channel only\n"},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score;
        // One message per refusal: the one that says why.
        EXPECT_EQ(1u, messages().size()) << c.score << "\n" << allMessages();
    }
}

TEST_F(LPC, PitchCurvesAndUnreadableFramesStayInsideTheTable) {
    Option::print(3);
    // Frames 0 to 9 exist; the note asks for 0 to 19 and a curve from far
    // before to far after them, rising from the analysis pitch to an octave
    // above.
    openFrames("short.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.0f, 0.0f}}, 10);
    const std::vector<double> x = mono("LPCPLAY(0, 0.3, 10000, 0, 0, 19, 0, 0, 0, -50, 0, 500, 0.12)", 30);
    const double early = pitchOf(x, kStart + 200, 1024);
    EXPECT_GT(early, 99.0);
    EXPECT_LT(early, 112.0);
    // Past frame 9 the reader runs off the file and the note falls silent.
    EXPECT_TRUE(said("reached eof on analysis file"));
    const int half = static_cast<int>(0.15 * kSR);
    EXPECT_GT(measure::peak(std::vector<double>(x.begin() + kStart, x.begin() + kStart + half / 2)), 1000.0);
    EXPECT_EQ(0.0, measure::peak(
                       std::vector<double>(x.begin() + kStart + half + 2000, x.begin() + kStart + 2 * half)));

    // A last frame far past the file: only the readable frames are kept, so
    // the note is set up at once and sounds until the reader runs off.
    const std::vector<double> y =
        mono("LPCPLAY(0, 0.05, 10000, 0, 0, 900000000, 0, 0, 0, 400000000, 0.12)", 6);
    EXPECT_GT(measure::peak(std::vector<double>(y.begin() + kStart, y.begin() + kStart + 200)), 1000.0);
}

TEST_F(LPC, RenderingWhileAnotherThreadSetsUpNotesThread) {
    openFrames("flat.lpc", {1.0f, 1.0f, 0.0f, 100.0f, {0.0f, 0.0f}}, 400);
    ASSERT_EQ(0, parse("bus_config(\"LPCPLAY\", \"out 0\")"));
    ASSERT_EQ(0, parse("LPCPLAY(0, 2, 5000, 0, 0, 399)"));
    std::atomic<bool> stop{false};
    std::thread parser([&] {
        for (int i = 0; i < 40 && !stop; ++i) parse("LPCPLAY(0, 0.05, 1000, 0.07, 100, 399)");
    });
    const std::vector<short> out = pull(100);
    stop = true;
    parser.join();
    double peak = 0.0;
    for (short s : out) peak = std::fmax(peak, std::fabs(static_cast<double>(s)));
    EXPECT_GT(peak, 100.0);
}

// Runs argv without a shell; true on exit status 0.
bool run(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LPC, LPCINScalesTheInputByFrameAmplitudeAndField) {
    const std::string wav = dir.path("in.wav"), raw = dir.path("in.raw");
    if (!run({"sox", "-V1", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.5", "sine", "300",
              "vol", "0.6"}) ||
        !run({"sox", "-V1", wav, "-t", "raw", "-e", "signed", "-b", "16", "-L", raw}))
        GTEST_SKIP() << "sox missing";
    std::vector<short> in(22050);
    FILE *f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(in.size(), std::fread(in.data(), sizeof(short), in.size(), f));
    std::fclose(f);

    openFrames("gain.lpc", {2.0f, 1.0f, 0.0f, 150.0f, {0.0f, 0.0f, 0.0f}});
    ASSERT_EQ(0, parse(("rtinput(\"" + wav + "\")").c_str()));
    ASSERT_EQ(0, parse("bus_config(\"LPCIN\", \"in 0\", \"out 0\")"));
    // 2 x 2,500 / 10,000: half the input.
    const std::vector<double> out = playStereo("LPCIN(0, 0, 0.3, 2500, 0, 59)", 30).left;
    const int frames = static_cast<int>(0.3 * kSR);
    for (int i = 0; i < frames; ++i) ASSERT_NEAR(in[i] * 0.5, out[kStart + i], 1.0) << i;
    EXPECT_EQ(0.0, out[kStart + frames + 10]);

    reset_print();
    parse("LPCIN(0, 0, 0.3, 2500, 0, 59, 0, 0, 0, 0, 0)");
    EXPECT_TRUE(
        said("p[0]=outskip, p[1]=inskip, p[2]=duration, p[3]=amp, p[4]=frame1, p[5]=frame2 [, "
             "p[6]=in_channel p[7]=warp p[8]=resoncf, p[9]=resonbw]\n"));
    for (const char *channel : {"1", "-1"}) {
        reset_print();
        parse(("LPCIN(0, 0, 0.3, 2500, 0, 59, " + std::string(channel) + ")").c_str());
        EXPECT_TRUE(said("Requested channel " + std::string(channel) + " of a 1-channel input file"))
            << channel;
    }
    reset_print();
    parse("LPCIN(-1, 0, 0.3, 2500, 0, 59)");
    EXPECT_EQ(std::vector<std::string>{"*** FATAL ERROR [LPCIN]:  rtsetoutput: start time must be >= 0.0\n"},
              messages());
}

TEST_F(LPC, LPCINWithAWarpAboveOneStaysBounded) {
    openFrames("warp.lpc", {1.0f, 1.0f, 0.0f, 150.0f, {0.1f, 0.3f}});
    ASSERT_EQ(0, parse("bus_config(\"LPCPLAY\", \"aux 0 out\")"));
    ASSERT_EQ(0, parse("bus_config(\"LPCIN\", \"aux 0 in\", \"out 0\")"));
    const Stereo s = playStereo("LPCPLAY(0, 1, 10000, 0, 0, 59) LPCIN(0, 0, 1, 10000, 0, 59, 0, 3)", 90);
    const double p = measure::peak(s.left);
    EXPECT_GT(p, 100.0);
    EXPECT_LT(p, 32767.0);
}

}  // namespace
