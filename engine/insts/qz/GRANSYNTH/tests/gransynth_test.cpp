// GRANSYNTH against the random sequence of its generator from a known
// state (grain lengths in frames), equal-tempered pitches, its voice limit
// and advisory, and its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Gransynth : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        Option::print(4);  // advisories too
    }
};

// A waveform of constant 1 and a flat envelope: a grain is a block of its
// amplitude.
const std::string kOnes = "maketable(\"literal\", \"nonorm\", 2, 1, 1)";
const std::string kSine = "maketable(\"wave\", 1000, \"sine\")";

// The run of non-zero frames of l + r that starts at `from`.
long runLength(const Stereo &s, std::size_t from) {
    std::size_t i = from;
    while (i < s.left.size() && (s.left[i] != 0.0 || s.right[i] != 0.0)) ++i;
    return static_cast<long>(i - from);
}

TEST_F(Gransynth, SeedZeroDrawsTheGeneratorsSequenceIntoEachRange) {
    // From state 0 the generator (x 1103515245 + 12345, bits 16-30) gives
    // 0, 0.65515, 0.30481, 0.67496: grain durations 0.01 s, then
    // 0.01 + 0.65515 x 0.02 s, then 0.01 + 0.30481 x 0.02 s.
    const Stereo out =
        process("", "GRANSYNTH(0, 0.4, 10000, " + kOnes + ", " + kOnes + ", 0.1, 0, 0.01, 0.03, 1, 1)", 0.4);
    ASSERT_GT(out.left.size(), 3u * 4410);
    EXPECT_EQ(441, runLength(out, 0));
    EXPECT_EQ(1019, runLength(out, 4410));  // 44100 x 0.023103 s
    EXPECT_EQ(710, runLength(out, 8820));   // 44100 x 0.016096 s
    EXPECT_EQ(0, runLength(out, 4409));
    // The pan source's first draw is 0: all of grain 1 on channel 1.
    EXPECT_EQ(0.0, out.left[100]);
    EXPECT_NEAR(10000, out.right[100], 1);
    // Grain 2 at pan 0.65515, kept at constant power.
    const double pan = 0.65515, norm = 1.0 / std::sqrt((1 - pan) * (1 - pan) + pan * pan);
    EXPECT_NEAR(10000 * pan * norm, out.left[4500], 2);
    EXPECT_NEAR(10000 * (1 - pan) * norm, out.right[4500], 2);
}

TEST_F(Gransynth, PitchIsInLinearOctaves) {
    // 8.75 linear octaves: three quarters of an octave above middle C.
    const Stereo out = process(
        "",
        "GRANSYNTH(0, 0.5, 10000, " + kSine + ", " + kOnes + ", 1, 0, 0.45, 0.45, 1, 1, 8.75, 0, 0, 0, 1, 1)",
        0.5);
    EXPECT_NEAR(10000, gainAt(out.left, 440, 441, 19000), 50);
    EXPECT_LT(gainAt(out.left, 466.16, 441, 19000), 200);
}

TEST_F(Gransynth, ACollectionSnapsEveryGrainToItsTranspositions) {
    // {0, 0.07, 1.00} at 8.0 with jitter 1: middle C, the G above and the C
    // above, equal-tempered.
    const Stereo out =
        process("",
                "GRANSYNTH(0, 2.05, 10000, " + kSine + ", " + kOnes +
                    ", 0.1, 0, 0.08, 0.08, 1, 1, 8.0, maketable(\"literal\", \"nonorm\", 3, 0, "
                    "0.07, 1.00), 1, 11, 1, 1)",
                2.05);
    const double pitches[] = {261.63, 392.00, 523.25};
    int seen[3] = {0, 0, 0};
    for (int g = 0; g < 20; ++g) {
        const std::size_t begin = g * 4410 + 100, end = g * 4410 + 3400;
        ASSERT_LT(end, out.left.size());
        const double level = peak(out.left, begin, end);
        int best = 0;
        for (int k = 1; k < 3; ++k)
            if (gainAt(out.left, pitches[k], begin, end) > gainAt(out.left, pitches[best], begin, end))
                best = k;
        ++seen[best];
        EXPECT_NEAR(level, gainAt(out.left, pitches[best], begin, end), level * 0.02) << "grain " << g;
    }
    EXPECT_EQ(20, seen[0] + seen[1] + seen[2]);
    EXPECT_GT(seen[1] + seen[2], 0);
}

TEST_F(Gransynth, HopZeroFillsAllFiftyVoicesAndNoMore) {
    const Stereo out = process(
        "", "GRANSYNTH(0, 0.3, 100, " + kOnes + ", " + kOnes + ", 0, 0, 0.2, 0.2, 1, 1, 8, 0, 0, 0, 1, 1)",
        0.35);
    EXPECT_EQ(5000, peak(out.left));
    EXPECT_EQ(5000, out.left[100]);
    EXPECT_EQ(0.0, peak(out.right));
    sonovar_test::pull(40);
    sonovar_test::parse("");  // the note is destroyed on the score side
    EXPECT_TRUE(sonovar_test::said("Used 50 voices")) << sonovar_test::allMessages();
}

TEST_F(Gransynth, GrainsOfNoFramesNeverStart) {
    // 0.00001 s is under half a frame.
    const Stereo out = process(
        "", "GRANSYNTH(0, 0.2, 100, " + kOnes + ", " + kOnes + ", 0, 0, 0.00001, 0.00001, 1, 1)", 0.25);
    EXPECT_EQ(0.0, peak(out.left) + peak(out.right));
    sonovar_test::pull(40);
    sonovar_test::parse("");
    EXPECT_TRUE(sonovar_test::said("Used 1 voices")) << sonovar_test::allMessages();
}

TEST_F(Gransynth, RefusesNotesItCannotPlay) {
    const std::string big = "maketable(\"line\", \"nonorm\", 32768, 0,1, 1,1)";
    struct Case {
        std::string tables;
        const char *message;
    } cases[] = {
        {"0, " + kOnes, "You must create a table containing the oscillator waveform."},
        {kOnes + ", 0", "You must create a table containing the grain envelope."},
        {"maketable(\"literal\", \"nonorm\", 1, 1), " + kOnes,
         "The oscillator waveform table must have at least 2 points."},
        {big + ", " + kOnes, "wavetable must have fewer than 32768 samples."},
        {kOnes + ", " + big, "wavetable must have fewer than 32768 samples."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(("GRANSYNTH(0, 0.1, 100, " + c.tables + ", 0.01, 0, 0.01, 0.02, 1, 1)").c_str());
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.tables << "\n" << sonovar_test::allMessages();
    }
    reset_print();
    sonovar_test::parse(
        ("GRANSYNTH(0, 0.1, 100, " + kOnes + ", " + kOnes + ", 0.01, 0, 0.01, 0.02, 1)").c_str());
    EXPECT_TRUE(
        sonovar_test::said("Usage:\n  GRANSYNTH(start, dur, amp, waveform, grain_env, grain_hoptime,\n"))
        << sonovar_test::allMessages();
    sonovar_test::pull(20);
}

}  // namespace
