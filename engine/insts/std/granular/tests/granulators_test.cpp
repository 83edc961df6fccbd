// SGRANR and STGRANR played from score text: the pitch of the joined
// grains, the slots of a block, the seed, the continuation of a cut grain,
// the transposed stream read from a sox-made file without skipping, and the
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "sox_files.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

constexpr int kStart = 512;
constexpr double kRate = 44100.0;

class Granulators : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        reset_print();
    }
    void TearDown() override { Option::print(2); }
    // A waveform that never reaches 0: a sine riding on a constant, so that
    // every grain frame is nonzero and every gap frame 0.
    static void liftedSine() { ASSERT_EQ(0, parse("makegen(-2, 9, 1024, 0, 2, 90, 1, 1, 0)")); }
};

// The frequency between lo and hi (Hz) where the spectrum of x peaks.
double spectralPeak(const std::vector<double> &x, double lo, double hi) {
    double best = lo, bestMag = -1.0;
    for (double step : {1.0, 0.01}) {
        const double from = step == 1.0 ? lo : best - 1.0, to = step == 1.0 ? hi : best + 1.0;
        for (double hz = from; hz <= to; hz += step) {
            const double m = std::abs(measure::bin(x, hz, kRate));
            if (m > bestMag) {
                bestMag = m;
                best = hz;
            }
        }
    }
    return best;
}

// The nonzero samples in order, less their mean: the grains joined.
std::vector<double> joined(const std::vector<double> &x) {
    std::vector<double> out;
    double sum = 0.0;
    for (double v : x)
        if (v != 0.0) {
            out.push_back(v);
            sum += v;
        }
    for (double &v : out) v -= sum / static_cast<double>(out.size());
    return out;
}

TEST_F(Granulators, JoinedGrainsSoundAtTheDrawnPitch) {
    liftedSine();
    struct Case {
        const char *pitch;
        double hz;
    } cases[] = {{"8.00", 261.63}, {"8.07", 392.00}, {"440", 440.0}};
    for (const Case &c : cases) {
        flush_sched();
        // Grains of 2 to 4 ms in slots of 5 ms, at every place in the slot.
        const std::string p = c.pitch;
        const std::string score =
            "SGRANR(0, 1, 10000, 0.005, 0, 0.5, 1, 1, 0.002, 0.003, 0.004, 1, 1, 1, 1, 1, " + p + ", " + p +
            ", " + p + ", 1, 0, 7)";
        const Stereo s = playStereo(score, 90);
        const std::vector<double> grains = joined(s.left);
        ASSERT_GT(grains.size(), 10000u) << score << "\n" << allMessages();
        EXPECT_NEAR(c.hz, spectralPeak(grains, c.hz - 40, c.hz + 40), 0.05) << c.pitch;
    }
}

TEST_F(Granulators, ABlockOfThreeSlotsEndsInTwoSilentFrames) {
    liftedSine();
    // 512 / (0.0033 x 44100) = 3.5: three slots of 170 frames. Grains as
    // long as the rate, placed at the end of their slots (variation 1).
    const Stereo s = playStereo(
        "SGRANR(0, 0.1, 10000, 0.0033, 1, 1, 1, 1, 0.0033, 0.0033, 0.0033, 1, 1, 1, 1, 1, 440, 440, 440, 1, "
        "0, 3)",
        8);
    for (int block = 1; block <= 6; ++block) {
        const int b = block * 512;
        for (int slot = 0; slot < 3; ++slot) {
            const int end = b + 170 * (slot + 1);  // first frame past the slot
            EXPECT_NE(0.0, s.left[end - 1]) << block << " " << slot;
            // 145-frame grains start 25 frames in; their first frame is silent.
            EXPECT_EQ(0.0, s.left[end - 145]) << block << " " << slot;
            EXPECT_NE(0.0, s.left[end - 144]) << block << " " << slot;
        }
        EXPECT_EQ(0.0, s.left[b + 510]) << block;
        EXPECT_EQ(0.0, s.left[b + 511]) << block;
        EXPECT_EQ(0.0, s.right[b + 100]) << block;  // location 1: all on channel 0
    }
}

TEST_F(Granulators, TheSameSeedGivesTheSameCloud) {
    liftedSine();
    const std::string a =
        "SGRANR(0, 0.5, 10000, 0.004, 0, 0.5, 1, 1, 0.001, 0.002, 0.004, 1, 0, 0.5, 1, 1, 300, 500, 900, 2, "
        "0, ";
    auto play = [&](int seed) {
        flush_sched();
        return playStereo(a + std::to_string(seed) + ")", 50);
    };
    const Stereo first = play(11), again = play(11), other = play(12);
    ASSERT_GT(measure::peak(first.left), 0.0);
    EXPECT_EQ(first.left, again.left);
    EXPECT_EQ(first.right, again.right);
    EXPECT_NE(first.left, other.left);
}

TEST_F(Granulators, ACutGrainPlaysOnIntoTheFollowingBlocks) {
    liftedSine();
    // Slots of 50 ms are longer than a block: a grain starts in a block by
    // chance, is cut at the block's end and its rest follows in the next
    // blocks, each frame within its block: 1,764 frames of 40 ms less the
    // silent first frame.
    const Stereo s = playStereo(
        "SGRANR(0, 2, 10000, 0.05, 0, 0, 0, 1, 0.04, 0.04, 0.04, 1, 1, 1, 1, 1, 440, 440, 440, 1, 0, 5)",
        180);
    std::size_t i = kStart;
    while (i < s.left.size() && s.left[i] == 0.0) ++i;
    ASSERT_LT(i, s.left.size());
    EXPECT_EQ(1u, (i - kStart) % 512);  // the grain's first frame is frame 1 of a block
    std::size_t run = 0;
    while (i + run < s.left.size() && s.left[i + run] != 0.0) ++run;
    EXPECT_EQ(1763u, run);
    EXPECT_EQ(static_cast<std::size_t>(180 * 512), s.left.size());
}

TEST_F(Granulators, Refusals) {
    liftedSine();
    const std::string ranges = "0, 0.5, 1, 1, 0.001, 0.002, 0.003, 1, 0, 0.5, 1, 1, 440, 440, 440, 1, 0, 1)";
    struct Case {
        std::string note;
        const char *message;
    } cases[] = {
        {"SGRANR(0, 0.1, 1000)", "Grain rate must be above 0."},
        {"SGRANR(0, 0.1, 1000, 0, " + ranges, "Grain rate must be above 0."},
        {"SGRANR(0, 0.1, 1000, -0.01, " + ranges, "Grain rate must be above 0."},
        {"SGRANR(0, 0.1, 1000, 0.002, " + ranges,
         "Grain durations 0.003000 sec. are larger than rate: 0.002000 seconds per grain."},
        {"SGRANR(0, 0.1, 1000, 0.005, 0, 0.5, 1, -1, 0.001, 0.002, 0.003, 1, 0, 0.5, 1, 1, 440, 440, 440, 1, "
         "0, 1)",
         "Tightness must not be negative."},
        // 10^20 to the 16th: more than a double holds.
        {"big = 100000000000000000000 big = big * big * big * big * big * big * big * big * big * big * big "
         "* big * big * big * big * big\n"
         "SGRANR(0, 0.1, 1000, 0.005, 0, 0.5, 1, 1, 0.001, 0.002, 0.003, 1, 0, 0.5, big, 1, 440, 440, 440, "
         "1, 0, 1)",
         "Range values must be finite."},
        {"STGRANR(0, 0, 0.1, 1000)", "Grain rate must be above 0."},
    };
    ASSERT_EQ(0, parse("bus_config(\"STGRANR\", \"aux 5 in\", \"out 0-1\")"));
    for (const Case &c : cases) {
        reset_print();
        parse(c.note.c_str());
        EXPECT_TRUE(said(c.message)) << c.note << "\n" << allMessages();
    }
    // Equal duration and rate are accepted.
    reset_print();
    Option::print(4);
    const Stereo s = playStereo(
        "SGRANR(0, 0.1, 1000, 0.003, 0, 0.5, 1, 1, 0.003, 0.003, 0.003, 1, 0, 0.5, 1, 1, 440, 300, 440, 1, "
        "0, 1)",
        12);
    EXPECT_FALSE(said("Grain durations")) << allMessages();
    EXPECT_TRUE(said("Setting phrase curve to all 1's.")) << allMessages();
    EXPECT_TRUE(said("Setting grain envelope to all 1's.")) << allMessages();
    EXPECT_GT(measure::peak(s.left), 0.0);
}

// A grain duration below 0 is refused: drawn far enough below, its frame
// count would not even fit an int. A shortest grain of 0 is allowed.
TEST_F(Granulators, NegativeGrainDurationsAreRefused) {
    liftedSine();
    ASSERT_EQ(0, parse("bus_config(\"STGRANR\", \"aux 5 in\", \"out 0-1\")"));
    const std::string sgranr =
        "SGRANR(0, 0.1, 1000, 0.005, 0, 0.5, 1, 1, @, 0.002, 0.003, 1, 0, 0.5, 1, 1, 440, 440, 440, 1, 0, 1)";
    const std::string stgranr =
        "STGRANR(0, 0, 0.1, 1000, 0.005, 0, 0.5, 1, 1, @, 0.002, 0.003, 1, 0, 0.5, 1, 1, 0, 0, 0, 1, 0, 1)";
    const struct {
        const std::string &call;
        int field;
        const char *value;
        bool refused;
    } cases[] = {
        {sgranr, 8, "-1.0e30", true},  {sgranr, 8, "-0.001", true},  {sgranr, 8, "0", false},
        {stgranr, 9, "-1.0e30", true}, {stgranr, 9, "-0.001", true}, {stgranr, 9, "0", false},
    };
    for (const auto &c : cases) {
        std::string note = c.call;
        note.replace(note.find('@'), 1, c.value);
        reset_print();
        parse(note.c_str());
        EXPECT_EQ(12u * 1024u, pull(12).size());
        EXPECT_EQ(c.refused, said("Grain durations must not be negative.")) << note << "\n" << allMessages();
        EXPECT_EQ(c.refused, said("FATAL")) << note << "\n" << allMessages();
        flush_sched();
    }
}

// Ranges that a draw cannot always land in, and places far outside the
// slot: with tightness 0 every draw is an end of the wider side, which may
// round past it; the draw then settles on the range's end rather than try
// for ever. A place beyond the slot plays no frame of its grain.
TEST_F(Granulators, DrawsThatMissTheirRangeAndPlacesOutsideTheSlotStillRender) {
    liftedSine();
    const struct {
        const char *note;
        bool silent;
    } cases[] = {
        // Durations 0.0001 to 0.003 s around 0.003, tightness 0: every draw
        // is 0.003 + 0.0029, above the range, or 0.003 - 0.0029, which
        // rounds below it.
        {"SGRANR(0, 0.1, 1000, 0.003, 0, 0.5, 1, 1, 0.0001, 0.003, 0.003, 0, 0, 0.5, 1, 1, 440, 440, 440, 1, "
         "0, "
         "1)",
         false},
        // Places a million slots on, and before.
        {"SGRANR(0, 0.1, 1000, 0.005, 1000000, 1000000, 1000000, 1, 0.001, 0.002, 0.003, 1, 0, 0.5, 1, 1, "
         "440, 440, 440, 1, 0, 1)",
         true},
        {"SGRANR(0, 0.1, 1000, 0.005, -1000000, -1000000, -1000000, 1, 0.001, 0.002, 0.003, 1, 0, 0.5, 1, 1, "
         "440, 440, 440, 1, 0, 1)",
         true},
    };
    for (const auto &c : cases) {
        reset_print();
        const Stereo s = playStereo(c.note, 12);
        ASSERT_EQ(12u * 512u, s.left.size()) << c.note << "\n" << allMessages();
        EXPECT_FALSE(said("FATAL")) << c.note << "\n" << allMessages();
        EXPECT_EQ(c.silent, measure::peak(s.left) == 0.0) << c.note;
        flush_sched();
    }
}

class StgranrFile : public Granulators {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox missing";
        ASSERT_TRUE(_dir.ok());
        Granulators::SetUp();
        ASSERT_EQ(0, parse("bus_config(\"STGRANR\", \"in 0\", \"out 0-1\")"));
    }
    void open(const std::string &path) {
        ASSERT_EQ(0, parse(("rtinput(\"" + path + "\")").c_str())) << allMessages();
    }
    SoxDir _dir;
};

TEST_F(StgranrFile, AnOctaveUpReadsTheToneTwiceAsFast) {
    const std::string tone = _dir.file("tone.wav");
    ASSERT_TRUE(
        sox({"-n", "-r", "44100", "-c", "1", "-b", "16", tone, "synth", "3", "sine", "1000", "vol", "0.5"}));
    open(tone);
    ASSERT_EQ(0, parse("makegen(-2, 25, 1000, 1)"));  // a Hanning grain envelope
    const Stereo s = playStereo(
        "STGRANR(0, 0, 1, 1, 0.01, 0, 0.5, 1, 1, 0.006, 0.008, 0.01, 1, 0.5, 0.5, 0.5, 1, 0.12, 0.12, 0.12, "
        "1, 0, 9)",
        90);
    ASSERT_GT(measure::peak(s.left), 1000.0) << allMessages();
    EXPECT_NEAR(2000.0, spectralPeak(s.left, 500.0, 4000.0), 5.0);
}

TEST_F(StgranrFile, TheStreamSkipsNoInputFrameWhateverTheSlots) {
    // A ramp: input frame i holds i + 1.
    std::vector<int16_t> ramp(30000);
    for (int i = 0; i < 30000; ++i) ramp[i] = static_cast<int16_t>(i + 1);
    const std::string path = _dir.file("ramp.wav");
    ASSERT_TRUE(soxWave(_dir, path, ramp));
    open(path);
    // Starting 100 frames into a block, the first block holds 412 frames
    // (three slots of 137) and the others 512 (four of 128). At the input's
    // own speed each output frame moves the stream one input frame on, so
    // within a grain the ramp rises by exactly one a frame, and from grain
    // to grain by no more than the frames between them.
    const Stereo s = playStereo(
        "STGRANR(100 / 44100, 0, 0.3, 1, 0.0025, 0, 0.5, 1, 1, 0.0015, 0.002, 0.0025, 1, 1, 1, 1, 1, 0, 0, "
        "0, 1, 0, 4)",
        30);
    std::size_t prev = 0, grains = 0;
    for (std::size_t i = 1; i < s.left.size(); ++i) {
        if (s.left[i] == 0.0) continue;
        if (prev) {
            const double rise = s.left[i] - s.left[prev];
            if (i == prev + 1)
                ASSERT_EQ(1.0, rise) << i;
            else {
                ++grains;
                ASSERT_GE(rise, 1.0) << i;
                ASSERT_LE(rise, static_cast<double>(i - prev)) << i;
            }
        }
        prev = i;
    }
    EXPECT_GT(grains, 40u);
}

TEST_F(StgranrFile, ANegativeDurationIsAnEndTimeInTheInput) {
    const std::string tone = _dir.file("long.wav");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", tone, "synth", "6", "sine", "300"}));
    open(tone);
    // From 1 s to 5 s of the input: 4 s, and the next note starts after it.
    const Stereo s = playStereo(
        "STGRANR(0, 1, -5, 1, 0.01, 0, 0.5, 1, 1, 0.005, 0.005, 0.005, 1, 0.5, 0.5, 0.5, 1, 0, 0, 0, 1, 0, "
        "2)",
        360);
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.left.size(); ++i)
        if (s.left[i] != 0.0) last = i;
    EXPECT_GT(last, static_cast<std::size_t>(kStart + 4 * 44100 - 1000));
    EXPECT_LT(last, static_cast<std::size_t>(kStart + 4 * 44100));
}

}  // namespace

namespace {

TEST_F(StgranrFile, AFarTranspositionStillRendersEveryBlock) {
    // A hundred octaves up would have the stream catch up by 2^100 input
    // frames per output frame; the step is held at ten octaves.
    const std::string tone = _dir.file("far.wav");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "1", "-b", "16", tone, "synth", "1", "sine", "300"}));
    open(tone);
    pull(1);
    ASSERT_EQ(0, parse("STGRANR(0, 0, 0.1, 1, 0.01, 0, 0.5, 1, 1, 0.005, 0.005, 0.005, 1, 0.5, 0.5, 0.5, 1, "
                       "100, 100, 100, 1, 0, 2)"));
    EXPECT_EQ(8u * 1024u, pull(8).size());
    EXPECT_FALSE(said("ERROR")) << allMessages();
}

}  // namespace
