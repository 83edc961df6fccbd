// The application on the real engine, without a window or a device: the test
// plays the audio thread's part by calling audioRequested block after block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ofApp.h"
#include "sonovar_api.h"

namespace {

constexpr int kRate = 44100, kBlock = 512;

struct Session {
    std::unique_ptr<ofApp> app = std::make_unique<ofApp>();
    Session() {
        app->nchans = 2;
        app->framesize = kBlock;
        app->samplebuf = new short[2 * kBlock]();
        sonovarmain();
        maxmsp_rtsetparams(kRate, 2, kBlock, nullptr, nullptr);
        char env[] = "ampenv = maketable(\"line\", 1000, 0,1, 1,0)";
        parse_score(env, static_cast<int>(std::strlen(env)));
        app->winwidth = 500;
        app->winheight = 700;
        app->straightflag = 1;
        for (int t = 0; t < 4; ++t) app->setnodes(t);
        app->layout();
    }
    // Interleaved stereo of `seconds`, whole blocks.
    std::vector<float> play(double seconds) {
        std::vector<float> out;
        std::vector<float> block(2 * kBlock);
        for (long done = 0; done < seconds * kRate; done += kBlock) {
            app->audioRequested(block.data(), kBlock, 2);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
};

// RMS of the left channel in 10 ms frames.
std::vector<double> envelope(const std::vector<float> &stereo) {
    const size_t frame = kRate / 100;
    std::vector<double> env;
    for (size_t i = 0; (i + frame) * 2 <= stereo.size(); i += frame) {
        double s = 0;
        for (size_t j = i; j < i + frame; ++j) s += double(stereo[2 * j]) * stereo[2 * j];
        env.push_back(std::sqrt(s / frame));
    }
    return env;
}

// The lag, in envelope frames, of the highest normalised autocorrelation in
// [lo, hi], and that correlation.
std::pair<int, double> bestLag(const std::vector<double> &env, int lo, int hi) {
    double mean = 0;
    for (double v : env) mean += v;
    mean /= env.size();
    int best = lo;
    double bestR = -2;
    for (int lag = lo; lag <= hi && lag < static_cast<int>(env.size()) / 2; ++lag) {
        double num = 0, a2 = 0, b2 = 0;
        for (size_t i = 0; i + lag < env.size(); ++i) {
            double a = env[i] - mean, b = env[i + lag] - mean;
            num += a * b, a2 += a * a, b2 += b * b;
        }
        double r = num / std::sqrt(a2 * b2 + 1e-30);
        if (r > bestR) bestR = r, best = lag;
    }
    return {best, bestR};
}

TEST(OnTheEngine, GoLoopsTheScoreAndStopSilencesIt) {
    Session s;
    // Before GO!: silence, and the engine's start-up messages logged once.
    testing::internal::CaptureStdout();
    std::vector<float> before = s.play(0.1);
    std::string first = testing::internal::GetCapturedStdout();
    for (float v : before) ASSERT_EQ(v, 0.0f);
    EXPECT_NE(first.find("[notice ] "), std::string::npos);
    testing::internal::CaptureStdout();
    s.play(0.1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Every group 0.15 s apart at mezzo-forte: the score is 14 x 0.15 = 2.1 s.
    for (int i = 0; i < 20; ++i) {
        s.app->durnodes[i] = 2;
        s.app->ampnodes[i] = 4;
    }
    s.app->mousePressed(63, 17, 0);  // GO!
    ASSERT_EQ(s.app->playing, 1);
    std::vector<float> music = s.play(3 * 2.1 + 0.5);

    float peak = 0;
    for (size_t i = 0; i < music.size(); i += 2) {
        peak = std::max(peak, std::fabs(music[i]));
        ASSERT_EQ(music[i], music[i + 1]) << "frame " << i / 2;  // centre pan
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);

    // The loop repeats every score length, plus up to two blocks: the one in
    // which the end signal is read and the one notes are scheduled ahead by.
    auto [lag, r] = bestLag(envelope(music), 150, 270);
    const double period = lag / 100.0;
    EXPECT_GT(r, 0.8);
    EXPECT_GE(period, 2.1 - 0.01);
    EXPECT_LE(period, 2.1 + 2.0 * kBlock / kRate + 0.01);

    // Still sounding in the third loop.
    double late = 0;
    for (size_t i = static_cast<size_t>(2 * 2.2 * kRate) * 2; i < music.size(); i += 2)
        late = std::max(late, double(std::fabs(music[i])));
    EXPECT_GT(late, 0.05);

    s.app->mousePressed(146, 17, 0);  // stop
    EXPECT_EQ(s.app->playing, 0);
    std::vector<float> after = s.play(3.0);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], 0.0f) << "sample " << i;
}

}  // namespace
