// Envelope ramps, the shared sine table, oscillators and table readers,
// and the noise sources, each seeded stream drawing the C library's
// sequence for its seed alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "objlib_generators.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

TEST(Envelope, RampsAndStopsExactlyOnTheTarget) {
    Envelope env(44100.0);
    env.setRate(0.25);
    env.keyOn();
    EXPECT_EQ(env.getState(), 1);
    const double up[5] = {0.25, 0.5, 0.75, 1.0, 1.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(env.tick(), up[i]) << i;
        EXPECT_EQ(env.getState(), i >= 3 ? 0 : 1) << i;
    }
    env.keyOn();  // already there: stays holding
    EXPECT_EQ(env.getState(), 0);

    env.setRate(0.3);
    env.keyOff();
    const double down[5] = {0.7, 0.4, 0.1, 0.0, 0.0};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(env.tick(), down[i], 1e-15) << i;

    env.setTarget(-0.5);
    for (int i = 0; i < 2; ++i) env.tick();
    EXPECT_EQ(env.tick(), -0.5);
    env.setValue(0.8);
    EXPECT_EQ(env.getState(), 0);
    EXPECT_EQ(env.tick(), 0.8);
}

TEST(Envelope, NegativeRateIsCorrectedWithAMessage) {
    Envelope env(44100.0);
    testing::internal::CaptureStderr();
    env.setRate(-0.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Negative rates not allowed! Correcting...\n");
    env.keyOn();
    EXPECT_EQ(env.tick(), 0.5);
}

TEST(SineTable, IsOneSharedSineBuiltOnceAcrossThreads) {
    std::vector<double *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = getSineTable(); });
    for (auto &t : threads) t.join();
    double *table = getSineTable();
    for (double *p : seen) EXPECT_EQ(p, table);
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(table[i], std::sin(kTwoPi * i / 1024), 1e-12) << i;
}

TEST(OscilL, FollowsTheSineAtAnyFrequencyAndWraps) {
    const double rate = 44100.0;
    double *sine = getSineTable();

    // rate / 1024 Hz steps exactly one table point per tick.
    OscilL step(rate, 0.0, nullptr, 0);
    for (int n = 0; n < 2100; ++n) ASSERT_EQ(step.tick(rate / 1024.0, 1.0), sine[n % 1024]) << n;

    // Any frequency, either direction: within linear-interpolation error.
    for (double f : {440.0, 3001.7, -440.0}) {
        OscilL osc(rate, kTwoPi / 4, nullptr, 1024);
        for (int n = 0; n < 5000; ++n)
            ASSERT_NEAR(osc.tick(f, 2.0), 2.0 * std::cos(kTwoPi * f * n / rate), 2 * 5e-6)
                << f << " at " << n;
    }

    // Phases and frequencies far outside the table neither hang nor leave it.
    OscilL wild(rate, 1e6, nullptr, 0);
    for (double f : {1e300, -1e300, HUGE_VAL, std::nan(""), 440.0})
        for (int n = 0; n < 3; ++n) ASSERT_TRUE(std::isfinite(wild.tick(f, 1.0)));
    wild.setPhase(-1e12);
    EXPECT_TRUE(std::isfinite(wild.tick(1.0, 1.0)));

    double small[4] = {0.0, 1.0, 0.0, -1.0};
    OscilL none(rate, 0.0, small, 0);
    EXPECT_EQ(none.tick(440.0, 1.0), 0.0);
    OscilN trunc(rate, 0.0, small, 4);
    const double expected[6] = {0.0, 1.0, 0.0, -1.0, 0.0, 1.0};
    for (double e : expected) EXPECT_EQ(trunc.tick(rate / 4, 1.0), e);
}

TEST(TableReaders, SpreadTheTableOverTheDuration) {
    double ramp[2] = {0.0, 1.0};
    TableL lin(100.0, 1.0, ramp, 2);
    EXPECT_DOUBLE_EQ(lin.tick(25, 3.0), 1.5);
    EXPECT_DOUBLE_EQ(lin.tick(50, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(lin.tick(1000000000L, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(lin.tick(-5, 3.0), 0.0);

    double steps[4] = {1.0, 2.0, 3.0, 4.0};
    TableN near(100.0, 1.0, steps, 4);
    EXPECT_EQ(near.tick(-1, 1.0), 1.0);
    EXPECT_EQ(near.tick(0, 1.0), 1.0);
    EXPECT_EQ(near.tick(24, 1.0), 1.0);
    EXPECT_EQ(near.tick(25, 1.0), 2.0);
    EXPECT_EQ(near.tick(99, 1.0), 4.0);
    EXPECT_EQ(near.tick(1L << 40, 1.0), 4.0);

    // Readers that cannot read return 0.
    TableN noTable(100.0, 1.0, nullptr, 4);
    TableL noLength(100.0, 1.0, steps, 0);
    TableL noDuration(100.0, 0.0, steps, 4);
    EXPECT_FALSE(noTable.valid());
    EXPECT_EQ(noTable.tick(3, 1.0), 0.0);
    EXPECT_EQ(noLength.tick(3, 1.0), 0.0);
    EXPECT_EQ(noDuration.tick(3, 1.0), 0.0);
}

// The first draws of the C library's own generator after srandom(seed),
// scaled to about -1 .. 1 as the noise sources scale them.
std::vector<double> libraryNoise(unsigned int seed, int count) {
    srandom(seed);
    std::vector<double> v;
    for (int i = 0; i < count; ++i)
        v.push_back((static_cast<double>(random()) - 1073741823.0) * 9.3132258e-10);
    return v;
}

TEST(Noise, ASeededSourceDrawsTheLibrarySequenceWhateverElseDraws) {
    // Past the 34 draws that fill the library's 31-word table, across the
    // factors QZRAN spreads its seeds with and the top of the range.
    constexpr int kDraws = 400;
    for (unsigned int seed : {1u, 5u, 17u * 951u, 99u * 243u, 0xFFFFFFFFu}) {
        const std::vector<double> expected = libraryNoise(seed, kDraws);
        const unsigned int otherSeed = seed * 3u + 1u;  // never 0, the clock
        const std::vector<double> other = libraryNoise(otherSeed, kDraws);

        QZNoise mine(seed);
        QZNoise theirs(otherSeed);  // built after: must not reseed mine
        srandom(12345);             // nor may anyone else's use of the library's
        for (int i = 0; i < kDraws; ++i) {
            ASSERT_EQ(expected[i], mine.tick()) << seed << " draw " << i;
            ASSERT_EQ(other[i], theirs.tick()) << otherSeed << " draw " << i;
            random();
        }
    }
}

TEST(Noise, SourcesOnOneStreamShareTheLastSeed) {
    // One note's sources on one stream: the last one built seeds it, and the
    // draws of all of them follow one another in the library's sequence.
    const std::vector<double> expected = libraryNoise(42, 9);
    NoiseStream stream;
    QZNoise a(7, stream), b(9, stream), c(42, stream);
    QZNoise elsewhere(42);
    elsewhere.tick();
    for (int i = 0; i < 9; i += 3) {
        EXPECT_EQ(expected[i], a.tick()) << i;
        EXPECT_EQ(expected[i + 1], b.tick()) << i;
        EXPECT_EQ(expected[i + 2], c.tick()) << i;
    }

    SubNoise held(3, 99);
    for (int block = 0; block < 4; ++block) {
        const double v = held.tick();
        EXPECT_EQ(held.tick(), v);
        EXPECT_EQ(held.tick(), v);
    }
}

TEST(Noise, SubNoiseLRampsBetweenHeldValues) {
    QZNoise reference(77);
    const double v1 = reference.tick(), v2 = reference.tick();

    SubNoiseL ramp(4, 77);
    ASSERT_TRUE(ramp.valid());
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(ramp.tick(), v1 * i / 4, 1e-15) << i;
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(ramp.tick(), v1 + (v2 - v1) * i / 4, 1e-15) << i;

    for (int period : {0, -3}) {
        SubNoiseL refused(period, 5);
        EXPECT_FALSE(refused.valid());
        for (int i = 0; i < 5; ++i) EXPECT_EQ(refused.tick(), 0.0);
    }
}
