// Filter, level and distortion classes against analytic responses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Ofilter.h"
#include "measure.h"

namespace {

constexpr float kRate = 44100.0f;

TEST(Oonepole, HalfPowerAtTheCutoff) {
    for (float fc : {100.0f, 1000.0f, 5000.0f}) {
        Oonepole lp(kRate, fc);
        EXPECT_NEAR(measure::db(measure::gainat([&](float x) { return lp.next(x); }, fc, kRate)), -3.0103,
                    0.01)
            << fc;
        Oonepole hp(kRate, -fc);
        EXPECT_NEAR(measure::db(measure::gainat([&](float x) { return hp.next(x); }, fc, kRate)), -3.0103,
                    0.01)
            << fc;
    }
    Oonepole ten(kRate, 10.0f);
    float y = 0.0f;
    for (int n = 0; n < 44100; ++n) y = ten.next(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4);  // unit gain at DC
}

TEST(OonepoleTrack, LagSetsTheCutoffInOctaves) {
    // Lag 0 is 500 Hz; every 1/12 of lag one octave lower.
    for (float lag : {0.0f, 1.0f / 12, 2.0f / 12}) {
        OonepoleTrack t(kRate);
        t.setlag(lag);
        const double fc = 500.0 * std::pow(2.0, -12.0 * lag);
        EXPECT_NEAR(measure::db(measure::gainat([&](float x) { return t.next(x); }, fc, kRate)), -3.0103,
                    0.01)
            << lag;
    }
    OonepoleTrack t(kRate);
    t.setlag(NAN);  // ignored: the filter keeps working
    t.setlast(2.0f);
    EXPECT_TRUE(std::isfinite(t.next(1.0f)));
}

TEST(Oreson, PeakNormalisedToOneWithItsBandwidth) {
    const float cf = 2000.0f, bw = 200.0f;
    Oreson r(kRate, cf, bw, Oreson::kPeakResponse);
    auto g = [&](double hz) {
        Oreson fresh(kRate, cf, bw, Oreson::kPeakResponse);
        return measure::gainat([&](float x) { return fresh.next(x); }, hz, kRate);
    };
    EXPECT_NEAR(g(cf), 1.0, 1e-3);
    EXPECT_LT(g(cf * 1.01), 1.0);
    EXPECT_LT(g(cf * 0.99), 1.0);
    // Half power near cf +- bw/2 (a first-order estimate for a narrow band).
    EXPECT_NEAR(measure::db(g(cf + bw / 2)), -3.01, 0.3);
    EXPECT_NEAR(measure::db(g(cf - bw / 2)), -3.01, 0.3);
    // Unscaled: the peak gain of two poles at radius sqrt(c2).
    Oreson raw(kRate, cf, bw, Oreson::kNoScale);
    EXPECT_GT(measure::gainat([&](float x) { return raw.next(x); }, cf, kRate), 10.0);
}

// A bank's run adds each resonator's weighted output to the sums exactly
// as its per-sample reads do; a sine at the centre of a peak-normalised
// resonator comes out at the weight alone.
TEST(Oreson, AccumulatedRunsMatchSampleReads) {
    const float cf = 1000.0f, bw = 50.0f, gain = 0.5f;
    Oreson block(kRate, cf, bw, Oreson::kPeakResponse), ref(kRate, cf, bw, Oreson::kPeakResponse);
    constexpr int kFrames = 88200;
    std::vector<float> x(kFrames), sum(kFrames, 0.25f), expected(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        x[n] = static_cast<float>(std::sin(2.0 * measure::kPi * cf * n / kRate));
        expected[n] = 0.25f + ref.next(x[n]) * gain;
    }
    for (int n = 0, len = 3; n < kFrames; n += len, len = len % 256 + 5)
        block.accumulate(x.data() + n, gain, sum.data() + n, std::min(len, kFrames - n));
    EXPECT_EQ(0, std::memcmp(expected.data(), sum.data(), kFrames * sizeof(float)));
    EXPECT_EQ(ref.last(), block.last());
    float peak = 0.0f;
    for (int n = kFrames / 2; n < kFrames; ++n) peak = std::max(peak, std::fabs(sum[n] - 0.25f));
    EXPECT_NEAR(peak, gain, 0.01);
}

// A bank summed in blocks: the per-sample sum to the bit, and each band at
// its peak-normalised level.
TEST(Oreson, AccumulateMatchesNextAndSumsTheBands) {
    constexpr int kLength = 4096;
    std::vector<float> x(kLength);
    for (int i = 0; i < kLength; ++i)
        x[i] = static_cast<float>(std::sin(i * 0.37) + 0.25 * std::sin(i * 0.011));
    Oreson a1(kRate, 500.0f, 40.0f, Oreson::kPeakResponse), a2(kRate, 3000.0f, 300.0f, Oreson::kRMSResponse);
    Oreson b1(kRate, 500.0f, 40.0f, Oreson::kPeakResponse), b2(kRate, 3000.0f, 300.0f, Oreson::kRMSResponse);
    std::vector<float> sum(kLength, 0.0f);
    for (int i = 0; i < kLength; i += 100) {
        const int n = std::min(100, kLength - i);
        b1.accumulate(x.data() + i, 0.5f, sum.data() + i, n);
        b2.accumulate(x.data() + i, 2.0f, sum.data() + i, n);
    }
    for (int i = 0; i < kLength; ++i) {
        float expected = 0.0f;
        expected += a1.next(x[i]) * 0.5f;
        expected += a2.next(x[i]) * 2.0f;
        ASSERT_EQ(expected, sum[i]) << i;
    }
    EXPECT_EQ(a2.last(), b2.last());

    Oreson peak(kRate, 1000.0f, 100.0f, Oreson::kPeakResponse);
    const double g = measure::gainat(
        [&](float v) {
            float s = 0.0f;
            peak.accumulate(&v, 0.25f, &s, 1);
            return s;
        },
        1000.0, kRate);
    EXPECT_NEAR(g, 0.25, 1e-3);
}

// Gains at f0 of the Audio EQ Cookbook biquads, Q = 2, dBgain = 6.
TEST(Oequalizer, CookbookResponsesAtTheirFrequency) {
    const float f0 = 1000.0f, Q = 2.0f, dB = 6.0f;
    const double A = std::pow(10.0, dB / 40.0);
    const struct {
        OeqType type;
        double gain;
    } cases[] = {
        {OeqLowPass, Q},   {OeqHighPass, Q},    {OeqBandPassCSG, Q}, {OeqBandPassCPG, 1.0},
        {OeqAllPass, 1.0}, {OeqPeaking, A * A}, {OeqLowShelf, A},    {OeqHighShelf, A},
    };
    for (const auto &c : cases) {
        Oequalizer eq(kRate, c.type);
        ASSERT_TRUE(eq.setparams(f0, Q, dB));
        EXPECT_NEAR(measure::gainat([&](float x) { return eq.next(x); }, f0, kRate), c.gain, 2e-3 * c.gain)
            << c.type;
    }
    Oequalizer notch(kRate, OeqNotch);
    ASSERT_TRUE(notch.setparams(f0, Q, dB));
    EXPECT_LT(measure::gainat([&](float x) { return notch.next(x); }, f0, kRate), 1e-3);
    // Shelves: the full gain far inside the shelf.
    Oequalizer low(kRate, OeqLowShelf);
    low.setparams(f0, 0.707f, dB);
    EXPECT_NEAR(measure::db(measure::gainat([&](float x) { return low.next(x); }, 20.0, kRate)), 6.0, 0.05);
}

TEST(Oequalizer, NotchAtQuarterRatePassesDC) {
    Oequalizer eq(kRate, OeqNotch);
    ASSERT_TRUE(eq.setparams(kRate / 4, 1.0f, 0.0f));
    float y = 0.0f;
    for (int n = 0; n < 200; ++n) y = eq.next(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-5);
}

TEST(Oequalizer, RefusesTypesAndSettingsItCannotDesign) {
    Oequalizer eq(kRate, OeqInvalid);
    EXPECT_FALSE(eq.setparams(1000.0f, 1.0f, 0.0f));
    eq.settype(static_cast<OeqType>(-3));
    EXPECT_FALSE(eq.setparams(1000.0f, 1.0f, 0.0f));
    // A refused filter is silent (apart from the anti-denormal offset).
    EXPECT_NEAR(eq.next(1.0f), 0.0f, 1e-17);
    eq.settype(OeqLowPass);
    EXPECT_FALSE(eq.setparams(1000.0f, 0.0f, 0.0f));
    EXPECT_FALSE(eq.setparams(NAN, 1.0f, 0.0f));
    EXPECT_TRUE(eq.setparams(1000.0f, 1.0f, 0.0f));
    // A later refusal keeps the working response.
    eq.settype(OeqInvalid);
    EXPECT_FALSE(eq.setparams(50.0f, 1.0f, 0.0f));
    float y = 0.0f;
    for (int n = 0; n < 500; ++n) y = eq.next(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4);
}

// Every value that is not finite, and finite settings whose coefficients
// overflow, are refused like a bad type: the working lowpass stays.
TEST(Oequalizer, RefusesNonFiniteSettingsAndKeepsItsResponse) {
    const float inf = INFINITY;
    const struct {
        OeqType type;
        float f, q, dB;
    } cases[] = {
        {OeqLowPass, inf, 1.0f, 0.0f},       {OeqLowPass, -inf, 1.0f, 0.0f},
        {OeqLowPass, 1000.0f, -1.0f, 0.0f},  {OeqLowPass, 1000.0f, NAN, 0.0f},
        {OeqLowPass, 1000.0f, inf, 0.0f},    {OeqLowPass, 1000.0f, 1.0f, NAN},
        {OeqPeaking, 1000.0f, 1.0f, inf},    {OeqLowShelf, 1000.0f, 1.0f, 1e4f},
        {OeqLowPass, 1000.0f, 1e-45f, 0.0f},
    };
    const float q = 0.707f;
    for (const auto &c : cases) {
        Oequalizer eq(kRate, OeqLowPass);
        ASSERT_TRUE(eq.setparams(1000.0f, q, 0.0f));
        eq.settype(c.type);
        EXPECT_FALSE(eq.setparams(c.f, c.q, c.dB)) << c.f << " " << c.q << " " << c.dB;
        // The cookbook lowpass: a gain of Q at its frequency.
        EXPECT_NEAR(measure::gainat([&](float x) { return eq.next(x); }, 1000.0, kRate), q, 2e-3 * q)
            << c.f << " " << c.q << " " << c.dB;
    }
}

TEST(Odcblock, CornerAndDC) {
    // |1 - z^-1| / |1 - 0.99 z^-1| = 1/sqrt(2) where cos w = (p^2 - 3) / (2p - 4).
    const double p = 0.99;
    const double w = std::acos((p * p - 3.0) / (2.0 * p - 4.0));
    const double fc = w * kRate / (2.0 * measure::kPi);
    Odcblock dc;
    EXPECT_NEAR(measure::db(measure::gainat([&](float x) { return dc.next(x); }, fc, kRate)), -3.0103, 0.02);
    Odcblock still;
    float y = 1.0f;
    for (int n = 0; n < 5000; ++n) y = still.next(1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-6);
}

TEST(Orms, SineLevel) {
    // The RMS of a sine of amplitude a is a / sqrt(2).
    Orms rms(kRate, 10);
    float v = 0.0f;
    for (int n = 0; n < 44100; ++n)
        v = rms.next(0.8f * static_cast<float>(std::sin(2.0 * measure::kPi * 1000.0 * n / kRate)));
    EXPECT_NEAR(v, 0.8 / std::sqrt(2.0), 0.01);
}

TEST(Obalance, FollowsTheComparatorLevel) {
    Obalance bal(kRate, 4);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(bal.next(1.0f, 1.0f), 0.0f) << n;  // no target before call six
    Obalance b2(kRate, 64);
    float out = 0.0f;
    for (int n = 0; n < 44100; ++n) {
        const double s = std::sin(2.0 * measure::kPi * 440.0 * n / kRate);
        out = b2.next(static_cast<float>(0.1 * s), static_cast<float>(0.5 * s));
        (void) out;
    }
    // Measure the output's level over a whole number of cycles.
    Orms level(kRate, 0);
    float l = 0.0f;
    for (int n = 44100; n < 88200; ++n) {
        const double s = std::sin(2.0 * measure::kPi * 440.0 * n / kRate);
        l = level.next(b2.next(static_cast<float>(0.1 * s), static_cast<float>(0.5 * s)));
    }
    EXPECT_NEAR(l, 0.5 / std::sqrt(2.0), 0.01);
    Obalance zero(kRate, 0);  // held at 1
    EXPECT_TRUE(std::isfinite(zero.next(1.0f, 1.0f)));
}

struct Collected {
    std::vector<float> samples;
    int calls = 0;
};

void collect(float const *buf, int len, void *context) {
    auto *c = static_cast<Collected *>(context);
    c->samples.assign(buf, buf + len);
    ++c->calls;
}

TEST(Obucket, HandsOnFullAndFlushedBlocks) {
    Collected c;
    Obucket b(4, collect, &c);
    for (float x : {1.0f, 2.0f, 3.0f}) b.drop(x);
    EXPECT_EQ(c.calls, 0);
    b.flush(0.0f);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.samples, (std::vector<float>{1, 2, 3, 0}));
    b.flush(0.0f);
    EXPECT_EQ(c.calls, 1);
    for (float x : {5.0f, 6.0f, 7.0f, 8.0f}) b.drop(x);
    EXPECT_EQ(c.samples, (std::vector<float>{5, 6, 7, 8}));
}

TEST(Odistort, Curves) {
    Odistort soft(Odistort::SoftClip);
    EXPECT_FLOAT_EQ(soft.next(0.5f, 0.0f), 0.45833334f);  // x - x^3/3
    EXPECT_FLOAT_EQ(soft.next(2.0f, 0.0f), 0.6666667f);
    EXPECT_FLOAT_EQ(soft.next(-2.0f, 0.0f), -0.6666667f);
    EXPECT_FLOAT_EQ(Odistort::SimpleTube(0.5f, 0.0f), 0.75f);
    // atan(|x|)^1 sin(x) at gain 1.
    EXPECT_FLOAT_EQ(Odistort::VariableClip(0.5f, 1.0f), static_cast<float>(std::atan(0.5) * std::sin(0.5)));
    EXPECT_FLOAT_EQ(Odistort::WaveShape(1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(Odistort::WaveShape(-0.5f, 0.0f), -0.5f * 0.5f / (0.25f - 0.5f + 1.0f));
}

}  // namespace
