// The struck bar's output pinned to the bit on every road its render path
// takes: all nine presets, pans 0, 0.3, 1 and none, table and constant
// amplitudes, explicit envelope values, one and two output channels and
// block sizes that cut notes at different places. The hashes were recorded
// from a build whose bar had been checked against its analytic modes and
// decay; an optimisation of the render path must leave them unchanged.
// SONOVAR_PRINT_HASHES=1 prints what a run gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "engine_fixture.h"

namespace {

struct Case {
    int chans, frames;
    uint64_t hash;
    friend void PrintTo(const Case &c, std::ostream *os) {
        *os << c.chans << " ch, " << c.frames << " frames";
    }
};

class MMODALBARHash : public ::testing::TestWithParam<Case> {};

std::vector<short> render(int chans, int frames, int seconds) {
    std::vector<short> out;
    std::vector<short> block(static_cast<size_t>(chans) * frames);
    const long blocks = 44100L * seconds / frames + 1;
    for (long b = 0; b < blocks; ++b) {
        pullTraverse(nullptr, block.data());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST_P(MMODALBARHash, AllRoads) {
    const Case c = GetParam();
    sonovar_test::startEngine(c.chans, c.frames);
    const char *score = R"(
        env = maketable("line", 1000, 0,1, 1,0)
        pans = {0, 0.3, 1}
        t = 0
        for (preset = 0; preset < 9; preset += 1) {
            for (p = 0; p < 3; p += 1) {
                MMODALBAR(t, 0.4, 6000*env, 200 + 37*preset + 11*p, 0.1 + 0.1*preset, 0.2 + 0.2*p, preset, pans[p])
                MMODALBAR(t + 0.05, 0.3, 4000, 523.25 - 13*preset, 0.9 - 0.1*p, 0.5, preset, pans[p], 0.25 + 0.25*p)
                t += 0.07
            }
            MMODALBAR(t, 0.35, 5000*env, 300 + 5*preset, 0.5, 0.61, preset)
            MMODALBAR(t + 0.01, 0.25, 3000, 150 + 3*preset, 0.7, 0.37, preset, 0.8, 0.6)
            t += 0.05
        }
        MMODALBAR(t, 1.5, 7000, 98, 0.35, 0.45, 3, 0.5)
    )";
    ASSERT_EQ(0, sonovar_test::parse(score));
    const std::vector<short> out = render(c.chans, c.frames, 4);
    bool sounded = false;
    for (short s : out) sounded = sounded || s != 0;
    EXPECT_TRUE(sounded);
    const uint64_t got = sonovar_test::hashSamples(out);
    if (const char *e = std::getenv("SONOVAR_PRINT_HASHES"); e && *e == '1') {
        std::printf("{%d, %d, 0x%016llxull},\n", c.chans, c.frames, static_cast<unsigned long long>(got));
        for (const std::string &m : sonovar_test::messages()) std::printf("  | %s\n", m.c_str());
    }
    EXPECT_EQ(c.hash, got);
}

INSTANTIATE_TEST_SUITE_P(
    ChannelsAndBlocks, MMODALBARHash,
    ::testing::Values(Case{1, 100, 0xec9c31ceaef2e046ull}, Case{1, 512, 0xa098f7690f910766ull},
                      Case{1, 1000, 0xd4f21238198565a6ull}, Case{2, 100, 0x3267dd78c55a9feeull},
                      Case{2, 512, 0xbda1a10e0b38062eull}, Case{2, 1000, 0xbb6e8b3e64d233aeull}),
    [](const ::testing::TestParamInfo<Case> &i) {
        return std::to_string(i.param.chans) + "ch_" + std::to_string(i.param.frames);
    });

}  // namespace
