// The mesh, shakers and sitar played from score text through the engine:
// the mesh's strike amplitude, the shakers' silence and limit, the sitar's
// pitch, and p-fields far out of range. Notes start one block (512 frames)
// after the call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kStart = 512;

class MeshShakersSitarScore : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine(2, 512);
        flush_sched();
        reset_print();
    }

    // Channel 0 of the score's output over `blocks` blocks.
    static std::vector<double> play(const std::string &score, int blocks) {
        flush_sched();
        EXPECT_EQ(0, sonovar_test::parse(score.c_str())) << score;
        const std::vector<short> s = sonovar_test::pull(blocks);
        std::vector<double> left;
        for (std::size_t i = 0; i < s.size(); i += 2) left.push_back(s[i]);
        return left;
    }
};

double peak(const std::vector<double> &x) {
    double m = 0.0;
    for (double v : x) m = std::fmax(m, std::fabs(v));
    return m;
}

TEST_F(MeshShakersSitarScore, MeshFollowsItsStrikeAmplitude) {
    const char *note = "MMESH2D(0, 1, 20000, 12, 12, 0.3, 0.6, 0.5, %g)";
    auto strike = [&](double amplitude) {
        char line[128];
        std::snprintf(line, sizeof line, note, amplitude);
        return play(line, 40);
    };
    const std::vector<double> full = strike(1.0), half = strike(0.5), none = strike(0.0);
    ASSERT_GT(peak(full), 1000.0);
    for (std::size_t i = 0; i < full.size(); ++i) ASSERT_NEAR(half[i], 0.5 * full[i], 1.0) << i;
    EXPECT_EQ(peak(none), 0.0);
}

TEST_F(MeshShakersSitarScore, ShakeFallsSilentAndStaysWithinItsLimit) {
    // 200 x 0.999^t <= 0.3 from frame 6,499 of the note on.
    const std::vector<double> maraca = play("MSHAKERS(0, 1, 1000, 1, 0.5, 1, 0.5, 0)", 40);
    EXPECT_GT(peak(std::vector<double>(maraca.begin() + kStart, maraca.begin() + kStart + 6500)), 0.0);
    for (std::size_t i = kStart + 6500; i < maraca.size(); ++i) ASSERT_EQ(maraca[i], 0.0) << i;

    // |sample| <= 5 x p2 x pan on channel 0, for common and tuned kinds.
    for (int kind : {0, 1, 2, 5, 6, 7, 9, 12, 20, 22}) {
        char line[128];
        std::snprintf(line, sizeof line, "MSHAKERS(0, 0.5, 3000, 1, 0.9, 1, 0.8, %d, 0.25)", kind);
        EXPECT_LE(peak(play(line, 44)), 5.0 * 3000 * 0.25 + 1.0) << kind;
    }
}

TEST_F(MeshShakersSitarScore, SitarSettlesAtItsPitch) {
    const std::vector<double> y = play("MSITAR(0, 1, 20000, 220, 1, 0.5, 0.3)", 40);
    // Autocorrelation over lags of 150 to 260 samples after the glide.
    const std::size_t begin = kStart + 5200, n = 8192;
    double best = -1.0;
    int bestLag = 0;
    std::vector<double> r(262, 0.0);
    for (int lag = 149; lag <= 261; ++lag) {
        double s = 0.0, e0 = 0.0, e1 = 0.0;
        for (std::size_t i = begin; i < begin + n; ++i) {
            s += y[i] * y[i + lag];
            e0 += y[i] * y[i];
            e1 += y[i + lag] * y[i + lag];
        }
        r[lag] = s / std::sqrt(e0 * e1);
        if (lag >= 150 && lag <= 260 && r[lag] > best) best = r[lag], bestLag = lag;
    }
    const double a = r[bestLag - 1], b = r[bestLag], c = r[bestLag + 1];
    EXPECT_NEAR(kRate / (bestLag + 0.5 * (a - c) / (a - 2 * b + c)), 220.0, 1.0);
}

TEST_F(MeshShakersSitarScore, FarOutOfRangeFieldsPlayThrough) {
    // The score language has no exponent notation: huge, infinite and NaN
    // values are computed.
    ASSERT_EQ(0, sonovar_test::parse("hv = 10^300\niv = hv * hv\nnv = iv - iv"));
    const char *scores[] = {
        "MMESH2D(0, 0.3, 1000, hv, -hv, hv, -hv, hv, 1, 0.5)",
        "MMESH2D(0, 0.3, 1000, 70000, 65538, -5, 7, -hv, 10^10, 2)",
        "MMESH2D(0, 0.3, 1000, iv, -iv, nv, nv, nv, 1)",
        "MMESH2D(0, 0.3, 1000, nv, nv, 0.5, 0.5, 0.5, nv, nv)",
        "MSHAKERS(0, 0.3, 1000, hv, -hv, hv, -hv, hv, 0.5)",
        "MSHAKERS(0, 0.3, 1000, 5, 5, 5, 5, -hv)",
        "MSHAKERS(0, 0.3, 1000, nv, nv, nv, nv, nv, nv)",
        "MSHAKERS(0, 0.3, 1000, 1, 0.5, 0.5, 0.5, iv)",
        "MSHAKERS(0, 0.3, 1000, 1, 0.5, 0.5, 0.5, 3)",
        "MSHAKERS(0, 0.3, 1000, 1, 0.5, 0.5, 0.5, 10)",
        "MSHAKERS(0, 0.3, 1000, 1, 0.5, 0.5, 0.5, 4)",
        "MSITAR(0, 0.3, 1000, hv, 1, 0.5)",
        "MSITAR(0, 0.3, 1000, -hv, 1, 0.5)",
        "MSITAR(0, 0.3, 1000, 20, 1, 0.5)",
        "MSITAR(0, 0.3, 1000, iv, 1, 0.5, 0.5)",
        "MSITAR(0, 0.3, 1000, nv, nv, nv, nv)",
    };
    for (const char *score : scores) {
        play(score, 30);
        EXPECT_LT(sonovar_test::messages().size(), 20u) << score;
        reset_print();
    }
}

}  // namespace
