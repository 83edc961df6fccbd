// The string engine's functions against hand-worked values: loop lengths,
// loop filters, the soft clipper, the feedback delay and the pluck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine_fixture.h"
#include "strum.h"
#include "ugens.h"

using namespace sonovar_test;

namespace {

class StrumEngine : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(3);  // warnings
        reset_print();
    }
    void TearDown() override { Option::print(2); }
    strumq q;
    delayq dq;
};

TEST_F(StrumEngine, AnExactPeriodDelaysByWholeSamplesAndLosesTwentyDecibelsPerSecond) {
    // 441 Hz at 44,100 Hz: a period of exactly 100 samples, no fraction.
    sset(44100.0f, 441.0f, 1.0f, 1.0f, &q);
    EXPECT_EQ(99, q.n);
    // 0.1^(1/441): 20 dB lost in 441 periods.
    const float c = static_cast<float>(std::pow(0.1, 1.0 / 441.0));
    EXPECT_NEAR(0.9947923f, c, 1e-7f);
    EXPECT_NEAR(0.0f, q.a[0], 1e-6f);
    EXPECT_NEAR(c, q.a[1], 1e-6f);
    EXPECT_NEAR(0.0f, q.a[2], 1e-6f);
    EXPECT_NEAR(0.0f, q.a[3], 1e-6f);
}

TEST_F(StrumEngine, AFractionalPeriodSplitsBetweenTwoTaps) {
    // 440 Hz: P = 100.227, loop 99, tuning pair (0.7727, 0.2273) scaled by
    // the loss per period.
    sset(44100.0f, 440.0f, 1.0f, 1.0f, &q);
    EXPECT_EQ(99, q.n);
    EXPECT_NEAR(0.0f, q.a[0], 1e-5f);
    EXPECT_NEAR(0.76890f, q.a[1], 1e-4f);
    EXPECT_NEAR(0.22623f, q.a[2], 1e-4f);
    EXPECT_NEAR(0.0f, q.a[3], 1e-5f);
    EXPECT_NEAR(0.7727, q.a[1] / (q.a[1] + q.a[2]), 1e-4);
    // The DC blocker's corner at f / 18: x = pi f / (18 R).
    const double x = 3.141592654 * 440.0 / 18.0 / 44100.0;
    EXPECT_NEAR(1.0 / (1.0 + x), q.dca1, 1e-6);
    EXPECT_FLOAT_EQ(-q.dca1, q.dca0);
    EXPECT_NEAR((1.0 - x) / (1.0 + x), q.dcb, 1e-6);
}

TEST_F(StrumEngine, PitchesOutsideTheLineAreHeldToIt) {
    sset(44100.0f, 20.0f, 1.0f, 1.0f, &q);
    EXPECT_EQ(2000, q.n);
    EXPECT_TRUE(said("Pitch is too low."));
    // At and above the rate the loop stays one sample long and the string
    // reads only inside its line.
    for (float hz : {44100.0f, 50170.0f, 1e6f}) {
        sset(44100.0f, hz, 1.0f, 0.1f, &q);
        EXPECT_EQ(1, q.n) << hz;
        randfill(1.0f, 1, &q);
        for (int i = 0; i < 44100; ++i) ASSERT_TRUE(std::isfinite(strum(0.0f, &q))) << hz << " " << i;
    }
}

TEST_F(StrumEngine, SoftClipperMatchesTheCubic) {
    struct Case {
        float x, y;
    };
    for (Case c : {Case{0.5f, 0.4583333f}, Case{1.0f, 0.6666667f}, Case{-1.0f, -0.6666667f},
                   Case{2.0f, 0.6666667f}, Case{-3.0f, -0.6666667f}, Case{0.0f, 0.0f}})
        EXPECT_NEAR(c.y, dist(c.x), 1e-7f) << c.x;
}

TEST_F(StrumEngine, FeedbackDelayIsOnePeriodAndACutDelayHasNoFraction) {
    EXPECT_EQ(441, delayset(44100.0f, 100.0f, &dq));
    EXPECT_EQ(0, dq.p);
    EXPECT_NEAR(0.0f, dq.next, 1e-4f);
    EXPECT_FALSE(said("Too long a delay requested."));

    EXPECT_EQ(14000, delayset(44100.0f, 3.0f, &dq));
    EXPECT_TRUE(said("Too long a delay requested."));
    EXPECT_EQ(1.0f, dq.now);
    EXPECT_EQ(0.0f, dq.next);
}

TEST_F(StrumEngine, DelayReadsBackOneSetPeriodAcrossTheLineEnd) {
    // 441.5 samples: half of each of two neighbouring samples.
    delayclean(&dq);
    delayset(44100.0f, 44100.0f / 441.5f, &dq);
    EXPECT_EQ(441, dq.del);
    EXPECT_NEAR(0.5f, dq.next, 1e-3f);
    dq.d[0] = 2.0f;
    dq.d[kDelayLine - 1] = 4.0f;
    for (int i = 0; i < 440; ++i) delay(0.0f, &dq);
    // The 441st write lands where j is 0: it reads line[0] and line[13,999].
    EXPECT_NEAR(3.0f, delay(0.0f, &dq), 1e-2f);
    // An impulse comes back 441.5 samples later, split over two outputs.
    delayclean(&dq);
    delayset(44100.0f, 44100.0f / 441.5f, &dq);
    float out[445] = {};
    for (int i = 0; i < 445; ++i) out[i] = delay(i == 0 ? 1.0f : 0.0f, &dq);
    EXPECT_NEAR(0.5f, out[441], 1e-3f);
    EXPECT_NEAR(0.5f, out[442], 1e-3f);
    EXPECT_EQ(0.0f, out[440]);
}

TEST_F(StrumEngine, ThePluckIsZeroMeanNoiseOverTheLoopOnly) {
    sset(44100.0f, 440.0f, 1.0f, 1.0f, &q);
    q.d[1500] = 9.0f;
    randfill(0.5f, 0, &q);
    EXPECT_EQ(q.n, q.p);
    double sum = 0.0, peak = 0.0;
    for (int i = 0; i < q.n; ++i) {
        sum += q.d[i];
        peak = std::fmax(peak, std::fabs(q.d[i]));
    }
    EXPECT_NEAR(0.0, sum, 1e-5);
    EXPECT_GT(peak, 0.3);
    EXPECT_LE(peak, 1.0);  // within the amplitude, less the mean
    for (int i = q.n; i < kStrumLineLength; ++i) ASSERT_EQ(0.0f, q.d[i]) << i;
    // Smoothing keeps the mean and takes the edge off: neighbours agree more.
    float before[kStrumLineLength];
    std::copy(q.d, q.d + kStrumLineLength, before);
    squisher(0, &q);
    EXPECT_TRUE(std::equal(before, before + kStrumLineLength, q.d));
    auto roughness = [&](const float *d) {
        double r = 0.0;
        for (int i = 1; i < q.n; ++i) r += std::fabs(d[i] - d[i - 1]);
        return r;
    };
    squisher(3, &q);
    EXPECT_LT(roughness(q.d), 0.5 * roughness(before));
}

}  // namespace

TEST_F(StrumEngine, BlocksPlayWhatOneCallPerSamplePlays) {
    // The longest loop (20 Hz) reads the sample it is about to overwrite.
    struct Case {
        float hz;
        bool feedback;
    };
    const int kSamples = 5000;
    for (Case c : {Case{441.0f, false}, Case{20.0f, false}, Case{3000.0f, false}, Case{441.0f, true},
                   Case{20.0f, true}}) {
        auto one = std::make_unique<strumq>(), block = std::make_unique<strumq>();
        auto oneLine = std::make_unique<delayq>(), blockLine = std::make_unique<delayq>();
        sset(44100.0f, c.hz, 1.0f, 0.1f, one.get());
        srrand(7);
        randfill(1.0f, 2, one.get());
        delayclean(oneLine.get());
        delayset(44100.0f, 110.0f, oneLine.get());
        *block = *one;
        *blockLine = *oneLine;
        StrumFeedback fb;
        fb.distGain = 2.0f;
        fb.fbMult = 0.5f;
        fb.clean = 1.0f;
        fb.distLevel = 0.2f;
        std::vector<float> want(kSamples), got(kSamples);
        float sample = 0.0f;
        for (int i = 0; i < kSamples; ++i) {
            if (!c.feedback) {
                want[i] = strum(0.0f, one.get());
                continue;
            }
            const float s = strum(sample, one.get());
            const float d = dist(fb.distGain * s);
            sample = fb.fbMult * delay(d, oneLine.get());
            want[i] = d * fb.distLevel + s * fb.clean;
        }
        // Blocks of changing sizes, as spans between updates come.
        for (int i = 0, size = 1; i < kSamples; i += size, size = size * 3 % 257 + 1) {
            const int n = std::min(size, kSamples - i);
            if (c.feedback)
                strum(got.data() + i, n, block.get(), blockLine.get(), fb);
            else
                strum(got.data() + i, n, block.get());
        }
        EXPECT_EQ(0, std::memcmp(want.data(), got.data(), sizeof(float) * kSamples)) << c.hz;
        EXPECT_EQ(0, std::memcmp(one.get(), block.get(), sizeof(strumq))) << c.hz;
        if (c.feedback) {
            EXPECT_EQ(sample, fb.sample) << c.hz;
        }
    }
    // A free string at 441 Hz repeats every 100 samples (44,100 / 441): the
    // block's output correlates best with itself there.
    sset(44100.0f, 441.0f, 1.0f, 1.0f, &q);
    randfill(1.0f, 0, &q);
    std::vector<float> y(4000);
    strum(y.data(), 4000, &q);
    int best = 0;
    double bestSum = -1e30;
    for (int lag = 50; lag <= 150; ++lag) {
        double sum = 0.0;
        for (int i = 0; i + lag < 4000; ++i) sum += static_cast<double>(y[i]) * y[i + lag];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    EXPECT_EQ(100, best);
}
