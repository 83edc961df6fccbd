// PVOC through score text, on inputs made by sox: the overlap-add identity,
// pitch and time scaling, the prediction envelope, the threshold, a pitch
// factor past an int, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "sox_files.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

class Pvoc : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox missing";
        ASSERT_TRUE(_dir.ok());
        startEngine();
        ASSERT_EQ(0, parse("bus_config(\"PVOC\", \"in 0\", \"out 0\")"));
        reset_print();
    }

    // A mono 16-bit file of `seconds` that sox synthesises from `synth`
    // (e.g. {"sine", "440", "vol", "0.5"}), opened as the input; its samples
    // as sox reads them back.
    std::vector<double> input(const std::string &name, const std::vector<std::string> &synth,
                              double seconds = 1.0) {
        std::vector<std::string> args = {"-r", "44100", "-n",          "-b",    "16",
                                         "-c", "1",     name + ".wav", "synth", std::to_string(seconds)};
        args.insert(args.end(), synth.begin(), synth.end());
        const std::string path = _dir.make(name + ".wav", args);
        EXPECT_FALSE(path.empty()) << name;
        EXPECT_EQ(0, parse(("rtinput(\"" + path + "\")").c_str()));
        const std::vector<int16_t> s = soxSamples(path);
        return std::vector<double>(s.begin(), s.end());
    }

    // Channel 0 of the engine's output for `score`, from the note's first
    // frame (one block after time 0).
    std::vector<double> render(const std::string &score, int blocks) {
        Stereo s = playStereo(score, blocks);
        if (s.left.size() < 512) return {};
        return std::vector<double>(s.left.begin() + 512, s.left.end());
    }

    SoxDir _dir;
};

TEST_F(Pvoc, OverlapAddReproducesTheInputFromTheFirstFrame) {
    const std::vector<double> in = input("noise", {"whitenoise", "vol", "0.3"});
    const std::vector<double> out = render("PVOC(0, 0, 0.5, 0.5, 0, 1024, 1024, 256, 256)", 45);
    ASSERT_GT(out.size(), 20000u);
    for (size_t n = 0; n < 20000; ++n) ASSERT_NEAR(0.5 * in[n], out[n], 2.0) << "frame " << n;
}

TEST_F(Pvoc, ThePitchFactorMovesTheBank) {
    input("a440", {"sine", "440", "vol", "0.5"});
    const std::vector<double> out = render("PVOC(0, 0, 0.5, 1, 0, 1024, 1024, 256, 256, 2)", 45);
    ASSERT_GT(out.size(), 16384u);
    EXPECT_NEAR(880.0, measure::pitch(out, 8192, 4096, 44100.0), 880.0 * 0.01);
}

TEST_F(Pvoc, InterpolationTwiceTheDecimationDoublesTheDurationAtThePitch) {
    input("a440", {"sine", "440", "vol", "0.5"}, 0.5);
    // 1 s of output uses 0.5 s of input.
    const std::vector<double> out = render("PVOC(0, 0, 1, 1, 0, 1024, 1024, 256, 512)", 90);
    ASSERT_GT(out.size(), 44100u);
    EXPECT_NEAR(440.0, measure::pitch(out, 8192, 4096, 44100.0), 440.0 * 0.01);
    EXPECT_NEAR(440.0, measure::pitch(out, 38000, 4096, 44100.0), 440.0 * 0.01);
    double late = 0.0;
    for (size_t n = 36000; n < 40000; ++n) late = std::max(late, std::fabs(out[n]));
    EXPECT_GT(late, 4000.0);  // still the input's level near the end: no early run-out
}

TEST_F(Pvoc, PredictionEnvelopeBankSoundsWithoutDropouts) {
    input("saw", {"sawtooth", "220", "vol", "0.5"});
    const std::vector<double> out = render("PVOC(0, 0, 0.5, 1, 0, 1024, 1024, 256, 256, 2, 12)", 45);
    ASSERT_GT(out.size(), 20000u);
    // Every 256-frame hop after the first second's start carries sound.
    for (size_t hop = 4096; hop + 256 < 20000; hop += 256) {
        double m = 0.0;
        for (size_t n = hop; n < hop + 256; ++n) m = std::max(m, std::fabs(out[n]));
        EXPECT_GT(m, 1.0) << "hop at " << hop;
    }
}

// Share of the energy of x[begin, begin + n) (Hann window, n a power of
// two) that lies within `band` Hz of multiples of `fundamental`: the
// in-band DFT bins against all bins 1 to n / 2, the latter by Parseval.
double harmonicShare(const std::vector<double> &x, size_t begin, size_t n, double fundamental, double band,
                     double sr) {
    std::vector<double> y(n);
    double energy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        y[i] = x[begin + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
        energy += y[i] * y[i];
    }
    const double dc = std::norm(measure::bin(y, 0.0, sr)), nyquist = std::norm(measure::bin(y, sr / 2, sr));
    const double total = 0.5 * (n * energy - dc + nyquist);
    double on = 0.0;
    for (double h = fundamental; h + band < sr / 2; h += fundamental) {
        const long lo = std::lround(std::ceil((h - band) * n / sr)),
                   hi = std::lround(std::floor((h + band) * n / sr));
        for (long k = lo; k <= hi; ++k) on += std::norm(measure::bin(y, k * sr / n, sr));
    }
    return on / total;
}

// The bank an octave up on a 220 Hz sawtooth. With the envelope every bin's
// oscillator sounds at the envelope's level, also the bins below the
// fundamental and between the harmonics, whose measured frequencies are not
// harmonics: about a quarter of the energy lies off the harmonics of 440 Hz.
// The expected shares come from bank_reference.py beside this file, the
// same method computed in double precision with exact cosines. The engine
// departs from it by single precision, the truncating cosine table and
// 16-bit output, an error of 4.5e-6 of the signal's energy spread like
// noise, which moves a share by about as much; 0.005 is far above that and
// far below what a slip in the bank does (moving the envelope's frequency,
// its order or the first bin each shifts a share by 0.05 or more).
TEST_F(Pvoc, BankOctaveUpPutsTheReferenceShareOfEnergyOnTheDoubledHarmonics) {
    input("saw", {"sawtooth", "220", "vol", "0.5"});
    const struct {
        int poles;
        double share;
    } cases[] = {{0, 0.9970}, {12, 0.7355}};
    for (const auto &c : cases) {
        // 0.1 keeps the bank's output clear of 16-bit clipping.
        const std::vector<double> out =
            render("PVOC(0, 0, 1, 0.1, 0, 1024, 1024, 256, 256, 2, " + std::to_string(c.poles) + ")", 90);
        ASSERT_GE(out.size(), 8192u + 32768u);
        EXPECT_NEAR(c.share, harmonicShare(out, 8192, 32768, 440.0, 10.0, 44100.0), 0.005) << c.poles;
        flush_sched();
    }
}

TEST_F(Pvoc, AThresholdAboveEveryAmplitudeIsSilent) {
    input("a440", {"sine", "440", "vol", "0.5"});
    const std::vector<double> out =
        render("PVOC(0, 0, 0.3, 1, 0, 1024, 1024, 256, 256, 2, 0, 1000000000)", 30);
    ASSERT_GT(out.size(), 10000u);
    EXPECT_EQ(0.0, measure::peak(out));
}

TEST_F(Pvoc, RefusalsNameTheInstrumentAndTheEngineRendersOn) {
    input("a440", {"sine", "440", "vol", "0.5"}, 0.2);
    const struct {
        const char *score, *message;
    } cases[] = {
        {"PVOC(0, 0, 0.1, 1, 0, 1024, 1024, 256)",
         "usage:\nPVOC(outskip, inskip, dur, amp, input_chan, fft_size, window_size, decim, interp, [ "
         "pitch_mult, "
         "npoles, osc threshold ])"},
        {"PVOC(0, 0, 0.1, 1, 1, 1024, 1024, 256, 256)", "Requesting channel 1 of a 1-channel input file"},
        {"PVOC(0, 0, 0.1, 1, -1, 1024, 1024, 256, 256)", "Requesting channel -1 of a 1-channel input file"},
        {"PVOC(0, 0, 0.1, 1, 0, 1024, 512, 256, 1024)", "Window size must be >= decimation factor"},
        {"PVOC(0, 0, 0.1, 1, 0, 1024, 512, 1024, 256)", "Window size must be >= decimation factor"},
        {"PVOC(0, 0, 0.1, 1, 0, 1024, 1024, 0, 256)", "Decimation factor must be above 0"},
        {"PVOC(0, 0, 0.1, 1, 0, 1024, 1024, 256, 0)", "Interpolation factor must be above 0"},
        {"PVOC(0, 0, 0.1, 1, 0, 1000, 1024, 256, 256)", "FFT size must be a power of two, 2 or more"},
        {"PVOC(0, 0, 0.1, 1, 0, 1024, 0, 0, 0)", "Window size must be 1 or more"},
    };
    for (const auto &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
        EXPECT_TRUE(said("[PVOC]")) << c.score;
    }
    ASSERT_EQ(0, parse("bus_config(\"PVOC\", \"in 0\", \"out 0-1\")"));
    reset_print();
    parse("PVOC(0, 0, 0.1, 1, 0, 1024, 1024, 256, 256)");
    EXPECT_TRUE(said("Output file must have 1 channel only"));
    // Nothing was scheduled and the engine still renders.
    const std::vector<short> after = pull(4);
    EXPECT_EQ(4u * 1024u, after.size());
}

// An amplitude or pitch factor that is not a finite number would put NaN
// into the bank's table positions; a huge finite amplitude overflows the
// analysis into NaN all the same, and the bank must survive that.
TEST_F(Pvoc, NonFiniteAmplitudeOrPitchIsRefusedAndAnOverflowedAnalysisStillRenders) {
    input("a440", {"sine", "440", "vol", "0.5"}, 0.2);
    ASSERT_EQ(0, parse("nan = (-1) ** 0.5 inf = 10 ** 400"));
    const struct {
        int field;
        const char *value, *message;  // message null: the note plays
    } cases[] = {
        {3, "nan", "Amplitude must be a finite number"},
        {3, "inf", "Amplitude must be a finite number"},
        {3, "-inf", "Amplitude must be a finite number"},
        {3, "1.0e300", "Amplitude must be a finite number"},  // infinite in single precision
        {9, "nan", "Pitch factor must be a finite number"},
        {9, "inf", "Pitch factor must be a finite number"},
        {9, "-inf", "Pitch factor must be a finite number"},
        {3, "1.0e30", nullptr},
        {3, "-1.0e30", nullptr},
        {9, "1.0e30", nullptr},
        {9, "-1.0e30", nullptr},
    };
    for (const auto &c : cases) {
        std::vector<std::string> fields = {"0", "0", "0.1", "1", "0", "1024", "1024", "256", "256", "2"};
        fields[c.field] = c.value;
        std::string score = "PVOC(" + fields[0];
        for (size_t i = 1; i < fields.size(); ++i) score += ", " + fields[i];
        score += ")";
        reset_print();
        parse(score.c_str());
        EXPECT_EQ(12u * 1024u, pull(12).size());
        if (c.message) {
            EXPECT_TRUE(said(std::string("*** FATAL ERROR [PVOC]:  ") + c.message)) << score << "\n"
                                                                                    << allMessages();
        } else {
            EXPECT_FALSE(said("FATAL")) << score << "\n" << allMessages();
        }
        flush_sched();
    }
}

// A pitch factor past an int's range puts every frequency of the bank above
// the Nyquist frequency: the bank, the one with a prediction envelope too,
// has no oscillator and the note is silent.
TEST_F(Pvoc, APitchFactorPastAnIntIsSilent) {
    input("a440", {"sine", "440", "vol", "0.5"}, 0.2);
    for (const char *pitch : {"1.0e10", "2 ** 31", "2 ** 63"}) {
        for (const char *poles : {"12", "0"}) {
            const std::string score =
                std::string("PVOC(0, 0, 0.1, 1, 0, 1024, 1024, 256, 256, ") + pitch + ", " + poles + ")";
            reset_print();
            const std::vector<double> out = render(score, 12);
            ASSERT_GT(out.size(), 4410u) << score;
            double peak = 0.0;
            for (double v : out) peak = std::max(peak, std::fabs(v));
            EXPECT_EQ(0.0, peak) << score;
            EXPECT_FALSE(said("FATAL")) << score << "\n" << allMessages();
            flush_sched();
        }
    }
}

TEST_F(Pvoc, SetFilterReportsEveryEmptySlot) {
    for (int slot : {0, 1, -1}) {
        reset_print();
        parse(("x = set_filter(" + std::to_string(slot) + ")\nprint(x)").c_str());
        EXPECT_TRUE(said("Requested filter slot (" + std::to_string(slot) + ") is empty")) << slot;
        EXPECT_TRUE(said("-1")) << slot;
    }
}

}  // namespace
