// Oscillator and noise classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Ooscil.h"
#include "measure.h"

namespace {

constexpr float kRate = 44100.0f;

TEST(Ooscil, FrequencyByCountingCycles) {
    std::vector<double> sine = measure::sinetable(1024);
    for (float hz : {55.0f, 440.0f, 3000.0f, -440.0f}) {
        Ooscil a(kRate, hz, sine.data(), 1024);
        Ooscili b(kRate, hz, sine.data(), 1024);
        std::vector<float> ya(44100), yb(44100);
        for (int n = 0; n < 44100; ++n) {
            ya[n] = a.nexti();
            yb[n] = b.next();
        }
        // A negative frequency plays the sine backwards: the same rate of
        // zero crossings.
        EXPECT_NEAR(measure::zerocrossfreq(ya, kRate), std::fabs(hz), 1e-3 * std::fabs(hz)) << hz;
        EXPECT_NEAR(measure::zerocrossfreq(yb, kRate), std::fabs(hz), 1e-3 * std::fabs(hz)) << hz;
    }
}

TEST(Ooscil, TruncatesAndWrapsBothWays) {
    std::vector<double> ramp = {0, 1, 2, 3};
    Ooscil up(4.0f, 0.5f, ramp.data(), 4);  // half a point per sample
    EXPECT_EQ(up.next(), 0.0f);
    EXPECT_EQ(up.next(), 0.0f);
    EXPECT_EQ(up.next(), 1.0f);
    Ooscil down(4.0f, -1.0f, ramp.data(), 4);
    const float expected[] = {0, 3, 2, 1, 0, 3};
    for (float e : expected) EXPECT_EQ(down.next(), e);
    Ooscil wild(kRate, 1e30f, ramp.data(), 4);
    wild.setfrequency(NAN);
    for (int n = 0; n < 8; ++n) EXPECT_GE(wild.nexti(), 0.0f);
    Ooscil none(kRate, 440.0f, nullptr, 0);
    EXPECT_EQ(none.next(), 0.0f);
}

TEST(Ooscili, FixedPointPhase) {
    std::vector<double> ramp(1024);
    for (int i = 0; i < 1024; ++i) ramp[i] = i;
    Ooscili osc(kRate, 440.0f, ramp.data(), 1024);
    for (int n = 0; n < 1000; ++n) osc.next();
    const double points = 1000.0 * static_cast<int>(440.0 * (1024.0 / 44100.0) * 65536.0) / 65536.0;
    EXPECT_DOUBLE_EQ(osc.phasepoints(), std::fmod(points, 1024.0));
    EXPECT_DOUBLE_EQ(osc.phasepoints(), 1000.0 + 50224.0 / 65536.0);
    // The last point interpolates toward the first.
    osc.setfrequency(0.0f);
    osc.setphasepoints(1023.5);
    EXPECT_FLOAT_EQ(osc.next(), 511.5f);
    osc.setphasepoints(-1.0);
    EXPECT_DOUBLE_EQ(osc.phasepoints(), 1023.0);
}

// The block reads give the samples of the per-sample ones, to the bit, over
// runs of uneven length, also through frequencies of a whole table per
// sample or more and ones that are not numbers, forwards and backwards; a sweep from 100 to 300 Hz
// over a second makes as many cycles as its mean frequency.
TEST(Ooscili, BlockReadsMatchSampleReads) {
    constexpr int kFrames = 44100;
    std::vector<double> sine = measure::sinetable(1000);
    std::vector<float> sweep(kFrames);
    for (int n = 0; n < kFrames; ++n) sweep[n] = 100.0f + 200.0f * n / kFrames;
    std::vector<float> wild = sweep;
    const float extremes[] = {NAN, INFINITY, -INFINITY, 1e9f, -3e5f, 44100.0f * 2 + 5, 44100.0f, -44100.0f};
    for (int e = 0; e < 8; ++e) wild[1000 + 997 * e] = extremes[e];
    for (const std::vector<float> *freq : {&sweep, &wild}) {
        Ooscili block(kRate, 0.0f, sine.data(), 1000), ref(kRate, 0.0f, sine.data(), 1000);
        const float hz = freq == &sweep ? 440.0f : -440.0f;  // each way round
        Ooscili steady(kRate, hz, sine.data(), 1000), steadyRef(kRate, hz, sine.data(), 1000);
        std::vector<float> out(kFrames), expected(kFrames), steadyBlock(kFrames), steadyExpected(kFrames);
        for (int n = 0; n < kFrames; ++n) {
            ref.setfrequency((*freq)[n]);
            expected[n] = ref.next();
            steadyExpected[n] = steadyRef.next();
        }
        for (int n = 0, len = 1; n < kFrames; n += len, len = len % 300 + 7) {
            const int count = std::min(len, kFrames - n);
            block.next(out.data() + n, freq->data() + n, count);
            steady.next(steadyBlock.data() + n, count);
        }
        EXPECT_EQ(0, std::memcmp(expected.data(), out.data(), kFrames * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(steadyExpected.data(), steadyBlock.data(), kFrames * sizeof(float)));
        EXPECT_EQ(ref.phasepoints(), block.phasepoints());
        if (freq != &sweep) continue;
        int rises = 0;
        for (int n = 1; n < kFrames; ++n) rises += out[n - 1] < 0.0f && out[n] >= 0.0f;
        EXPECT_NEAR(rises, 200, 1);
    }
}

TEST(Ooscili, NegativeFrequencyPlaysBackwards) {
    std::vector<double> ramp = {0, 1, 2, 3, 4, 5, 6, 7};
    Ooscili osc(8.0f, -2.0f, ramp.data(), 8);  // two points back per sample
    const float expected[] = {0, 6, 4, 2, 0, 6};
    for (float e : expected) EXPECT_FLOAT_EQ(osc.next(), e);
}

TEST(Ooscili, ExtremeFrequenciesKeepThePhaseLegal) {
    std::vector<double> sine = measure::sinetable(32767);
    for (float hz : {1e9f, -1e9f, 3.0e38f, INFINITY, NAN, 44100.0f * 3 + 1}) {
        Ooscili osc(kRate, hz, sine.data(), 32767);
        for (int n = 0; n < 1000; ++n) {
            const float v = osc.next();
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << hz;
        }
        EXPECT_GE(osc.phasepoints(), 0.0);
        EXPECT_LT(osc.phasepoints(), 32767.0);
    }
}

TEST(Ooscili, TablesTooLongOrMissingAreRefused) {
    EXPECT_TRUE(Ooscili::fits(32767));
    EXPECT_FALSE(Ooscili::fits(32768));
    EXPECT_FALSE(Ooscili::fits(0));
    std::vector<double> big(40000, 1.0);
    Ooscili osc(kRate, 440.0f, big.data(), 40000);
    EXPECT_FALSE(osc.valid());
    EXPECT_EQ(osc.next(), 0.0f);
    EXPECT_EQ(osc.next(100), 0.0f);
    Ooscili empty(kRate, 1.0f, nullptr, -1);  // what an empty table slot gives
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(empty.next(), 0.0f);
}

TEST(Ooscili, EnvelopeReadOnceOverTheNote) {
    std::vector<double> env = {0.0, 1.0, 0.5, 0.25};
    // Over 1/freq = 0.5 s: the 3 spans take 22,050 samples.
    Ooscili osc(kRate, 2.0f, env.data(), 4);
    ASSERT_TRUE(osc.valid());
    EXPECT_EQ(osc.tablelength(), 4);
    EXPECT_FLOAT_EQ(osc.next(0), 0.0f);
    EXPECT_FLOAT_EQ(osc.next(22050 / 6), 0.5f);
    EXPECT_FLOAT_EQ(osc.next(22050 / 3), 1.0f);
    EXPECT_FLOAT_EQ(osc.next(22050), 0.25f);
    EXPECT_FLOAT_EQ(osc.next(2000000000), 0.25f);
    // The envelope read leaves the running phase alone.
    EXPECT_EQ(osc.phasepoints(), 0.0);
}

TEST(Oenvelope, ReadsTablesOfAnyLengthByPosition) {
    // A line from 0 to 1 over 100,000 points, far past what a 16.16 phase
    // addresses, read over one second: sample n reads n / 44,100.
    std::vector<double> line(100000);
    for (int i = 0; i < 100000; ++i) line[i] = i / 99999.0;
    const Oenvelope env(kRate, 1.0f, line.data(), 100000);
    ASSERT_TRUE(env.valid());
    for (int n : {0, 1, 7, 4410, 22050, 30001, 44099, 44100})
        EXPECT_NEAR(n / 44100.0, env.next(n), 1e-7) << n;
    EXPECT_EQ(1.0f, env.next(1000000));

    // What Ooscili reads as an envelope, point for point, for the tables it
    // can read.
    std::vector<double> bumps = {0.0, 1.0, 0.5, 0.25, 0.75};
    Ooscili osc(kRate, 3.0f, bumps.data(), 5);
    const Oenvelope same(kRate, 3.0f, bumps.data(), 5);
    for (int n = 0; n < 15000; n += 7) ASSERT_EQ(osc.next(n), same.next(n)) << n;

    // What an empty table slot gives (no table, length -1) reads silence.
    const Oenvelope none(kRate, 1.0f, nullptr, -1);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(0.0f, none.next(100));
}

TEST(Orand, ClassicSequenceAndRange) {
    // The ISO C example generator from seed 1.
    Orand r;
    for (int k : {16838, 5758, 10113, 17515, 31051})
        EXPECT_EQ(r.rand(), static_cast<float>(k / 16384.0 - 1.0));
    Orand a, b;
    for (int n = 0; n < 100; ++n) EXPECT_EQ(a.rand(), b.rand());
    Orand c;
    EXPECT_EQ(c.range(5.0f, 5.0f), 5.0f);
    EXPECT_FLOAT_EQ(c.range(0.0f, 2.0f), 5758.0f / 16384.0f);
    float lo = 1.0f, hi = -1.0f;
    for (int n = 0; n < 100000; ++n) {
        const float v = c.rand();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 0.99993896484375f);
}

}  // namespace
