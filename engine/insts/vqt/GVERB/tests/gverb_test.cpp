// GVERB: its network's set-up lengths against hand-worked values, then
// played from score text on files sox writes: a click's first reflections,
// the decay time by Schroeder backward integration, the decorrelation of
// the two sides, the dry path, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gverbdsp.h"
#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

constexpr int kStart = 512;

TEST(GverbSetup, LengthsAt44100) {
    ty_gverb g;
    ASSERT_EQ(nullptr, gverb_setup(g, 44100));
    const int fdn[4] = {6485, 5295, 4585, 4101};
    const int left[4] = {642, 489, 1831, 1137}, right[4] = {642, 461, 1727, 1269};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fdn[i], g.fdnlens[i]) << i;
        EXPECT_EQ(left[i], g.ldifs[i]->size) << i;
        EXPECT_EQ(right[i], g.rdifs[i]->size) << i;
    }
    EXPECT_FLOAT_EQ(3.0581655f, static_cast<float>(g.fdnlens[3]) / 1341.0f);
    EXPECT_EQ(44000, g.tapdelay->size);

    gverb_set_roomsize(g, 50.0f);
    const int fdn50[4] = {6483, 5293, 4584, 4100}, taps50[4] = {2663, 1950, 1010, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fdn50[i], g.fdnlens[i]) << i;
        EXPECT_EQ(taps50[i], g.taps[i]) << i;
        EXPECT_EQ(left[i], g.ldifs[i]->size) << i;  // the diffusers keep their lengths
    }
}

TEST(GverbSetup, RoundingTiesGoToEven) {
    struct Case {
        float x;
        int rounded;
    } cases[] = {{0.5f, 0},   {1.5f, 2},  {2.5f, 2},  {3.5f, 4},       {-0.5f, 0}, {-1.5f, -2},
                 {-2.5f, -2}, {2.49f, 2}, {2.51f, 3}, {6482.7f, 6483}, {-7.2f, -7}};
    for (const Case &c : cases) EXPECT_EQ(c.rounded, ff_round(c.x)) << c.x;
}

TEST(GverbSetup, TapLineReachesTheLargestRoomsLongestTapAtAnyRate) {
    for (int rate : {8000, 44100, 96000, 192000}) {
        ty_gverb g;
        ASSERT_EQ(nullptr, gverb_setup(g, rate));
        gverb_set_roomsize(g, 300.0f);
        // The longest tap, worked by hand: rate x 300 x 0.00294 x 0.41 + 5.
        const int longest = static_cast<int>(std::lround(rate * 300 * 0.00294 * 0.41)) + 5;
        EXPECT_EQ(longest, g.taps[0]) << rate;
        EXPECT_GE(g.tapdelay->size, longest) << rate;
        EXPECT_GE(g.tapdelay->size, 44000) << rate;
    }
}

class Gverb : public SoxInputTest {
protected:
    void prepare() override { ASSERT_EQ(0, parse("bus_config(\"GVERB\", \"in 0\", \"out 0-1\")")); }
    // A one-channel file of `samples` opened as the input.
    void input(const std::vector<int16_t> &samples, const std::string &name) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(soxWave(dir, path, samples));
        open(path);
    }
};

// Schroeder's backward integral of x[begin, end) in dB; the time (s) from
// its fall past -5 dB to its fall past -35 dB, doubled: T30.
double t30(const std::vector<double> &x, std::size_t begin, std::size_t end) {
    std::vector<double> energy(end - begin + 1, 0.0);
    for (std::size_t i = end; i-- > begin;) energy[i - begin] = energy[i - begin + 1] + x[i] * x[i];
    const double total = energy[0];
    std::size_t at5 = 0, at35 = 0;
    for (std::size_t i = 0; i < energy.size(); ++i) {
        const double db = 10.0 * std::log10(energy[i] / total);
        if (!at5 && db <= -5.0) at5 = i;
        if (!at35 && db <= -35.0) at35 = i;
    }
    return 2.0 * (static_cast<double>(at35) - static_cast<double>(at5)) / 44100.0;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b, std::size_t begin,
                   std::size_t end) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = begin; i < end; ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

TEST_F(Gverb, ClickGivesTheFirstReflectionsThenDecaysInTheReverbTime) {
    std::vector<int16_t> click(44100, 0);
    click[0] = 32767;
    input(click, "click.wav");
    // Room 50, reverb time 2, damping 0, bandwidth 0.5, dry -90, early -15,
    // tail -10; 1 s of input and 3 s more of ring-down.
    const Stereo s = playStereo("GVERB(0, 0, 1, 1, 50, 2, 0, 0.5, -90, -15, -10, 3, 0)", 350);
    ASSERT_GT(s.left.size(), static_cast<std::size_t>(kStart + 4 * 44100)) << allMessages();
    // The click at the early level through three diffusers' direct paths:
    // 0.17783 x 0.75 x 0.625 x 0.625 x 32767.
    EXPECT_EQ(1707, s.left[kStart]);
    EXPECT_EQ(1707, s.right[kStart]);
    // The shortest tap (5 samples) brings back the input diffuser's share
    // (0.5 x 0.75) with the opposite sign.
    EXPECT_EQ(-640, s.left[kStart + 5]);
    EXPECT_EQ(-640, s.right[kStart + 5]);

    const std::size_t b = kStart + 4410, e = kStart + 44100;
    EXPECT_LT(std::fabs(correlation(s.left, s.right, b, e)), 0.3);

    for (const std::vector<double> *side : {&s.left, &s.right})
        EXPECT_NEAR(2.0, t30(*side, kStart, kStart + 4 * 44100), 0.2);
}

TEST_F(Gverb, WithoutEarlyAndTailTheOutputIsTheInput) {
    std::vector<int16_t> noise(8000);
    uint32_t seed = 12345;
    for (int16_t &v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int16_t>(static_cast<int>(seed >> 16) - 32768);
    }
    input(noise, "noise.wav");
    // 0.2 s of input from a file of 8,000 frames, then 0.1 s of ring-down.
    const Stereo s = playStereo("GVERB(0, 0, 0.2, 0.7, 30, 1, 0.3, 0.8, 0, -90, -90, 0.1, 0)", 28);
    ASSERT_GT(s.left.size(), static_cast<std::size_t>(kStart + 8000));
    for (int i = 0; i < 8000; ++i) {
        ASSERT_EQ(noise[i], s.left[kStart + i]) << i;
        ASSERT_EQ(noise[i], s.right[kStart + i]) << i;
    }
    // After the file's end and through the ring-down: silence.
    for (int i = 8000; i < 8000 + 4000; ++i) ASSERT_EQ(0, s.left[kStart + i]) << i;
}

TEST_F(Gverb, RefusalsAndWarnings) {
    input(std::vector<int16_t>(4410, 1000), "flat.wav");
    const char *good = "50, 2, 0.5, 0.5, -10, -15, -10, 0.5";
    struct Case {
        std::string note;
        const char *message;
    } cases[] = {
        {std::string("GVERB(0, 0, 0.1, 1, ") + good + ", 1)", "You asked for channel 1 of a 1-channel file."},
        {std::string("GVERB(0, 0, 0.1, 1, ") + good + ", -1)",
         "You asked for channel -1 of a 1-channel file."},
        {"GVERB(0, 0, 0.1, 1, 0.5, 2, 0.5, 0.5, -10, -15, -10, 0.5, 0)", "bogus roomsize: 0.500000\n"},
        {"GVERB(0, 0, 0.1, 1, 50, 400, 0.5, 0.5, -10, -15, -10, 0.5, 0)", "bad revtime: 400.000000\n"},
        {"GVERB(0, 0, 0.1, 1, 50, 2, 1.5, 0.5, -10, -15, -10, 0.5, 0)", "incorrect damping: 1.500000\n"},
        {"GVERB(0, 0, 0.1, 1, 50, 2, 0.5, -1, -10, -15, -10, 0.5, 0)", "input bandwith problem: -1.000000\n"},
        {"GVERB(0, 0, 0.1, 1, 50, 2, 0.5, 0.5, 3, -15, -10, 0.5, 0)", "dry level wrong: 3.000000\n"},
        {"GVERB(0, 0, 0.1, 1, 50, 2, 0.5, 0.5, -10, -91, -10, 0.5, 0)",
         "problem with early reflection level: -91.000000\n"},
        {"GVERB(0, 0, 0.1, 1, 50, 2, 0.5, 0.5, -10, -15, 1, 0.5, 0)", "bogus tail level: 1.000000\n"},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.note.c_str());
        EXPECT_TRUE(said(c.message)) << c.note << "\n" << allMessages();
    }

    // A room size that glides to 0.5 over the first half of the input and
    // holds there warns as it crosses below 1 m, not again at every update
    // of the hold (50 of them), and plays on in a room of 1 m.
    Option::print(3);  // warnings
    reset_print();
    const Stereo s = playStereo(
        "GVERB(0, 0, 0.1, 1, maketable(\"line\", \"nonorm\", 1000, 0,50, 1,0.5, 2,0.5), 2, 0.5, "
        "0.5, -10, -15, -10, 0.1, 0)",
        20);
    int warnings = 0;
    for (const std::string &m : messages()) warnings += m.find("bogus roomsize: 0.") != std::string::npos;
    EXPECT_TRUE(said("bogus roomsize: 0.500000\n")) << allMessages();
    EXPECT_GE(warnings, 1);
    EXPECT_LE(warnings, 3) << allMessages();
    EXPECT_GT(std::fabs(s.left[kStart + 4000]), 0.0);
    Option::print(2);

    ASSERT_EQ(0, parse("bus_config(\"GVERB\", \"in 0\", \"out 0\")"));
    reset_print();
    parse(("GVERB(0, 0, 0.1, 1, " + std::string(good) + ", 0)").c_str());
    EXPECT_TRUE(said("stereo output required")) << allMessages();
}

}  // namespace
