// NOISE: the shared generator's sequence from its first seed, its level and
// its pan.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_fixture.h"

using namespace sonovar_test;

namespace {

TEST(Noise, AFreshEngineStartsTheStandardSequenceAtTheRightLevel) {
    startEngine();
    // The ISO C example generator from seed 1 (16838, 5758, 10113, 17515,
    // 31051) scaled to -1 .. 1 in steps of 2^-14, times 10,000, halved by
    // the default pan.
    const Stereo s = playStereo("NOISE(0, 1, 10000)", 90);
    ASSERT_GE(s.left.size(), 512u + 44100);
    const double first[] = {138, -3242, -1913, 345, 4476};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first[i], s.left[512 + i]) << i;
        EXPECT_EQ(first[i], s.right[512 + i]) << i;
    }
    // Uniform over [-1, 1): RMS 1 / sqrt(3), here times 5,000.
    double sum = 0;
    for (size_t n = 512; n < 512 + 44100; ++n) sum += s.left[n] * s.left[n];
    EXPECT_NEAR(5000 / std::sqrt(3.0), std::sqrt(sum / 44100), 2887 * 0.01);
}

TEST(Noise, PanSendsEverythingToChannelZero) {
    startEngine();
    const Stereo s = playStereo("NOISE(0, 0.1, 10000, 1)", 10);
    double left = 0, right = 0;
    for (size_t n = 512; n < 4000; ++n) {
        left += std::fabs(s.left[n]);
        right += std::fabs(s.right[n]);
    }
    EXPECT_GT(left, 1e6);
    EXPECT_EQ(0, right);
}

}  // namespace
