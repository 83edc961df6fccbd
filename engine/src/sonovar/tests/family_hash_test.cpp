// Every instrument family's output pinned to the bit, beside the whole-engine
// hashes of output_hash_test: one score per family calls each of the
// family's instruments, and is rendered for 5 s with one and with two output
// channels, at blocks of 100 and of 512 frames. The expected hashes were
// recorded from a build whose instruments had been checked by their own
// measured tests; a change that only moves code (a new block renderer, a
// new scheduler) must leave them as they are. Set SONOVAR_PRINT_HASHES=1 to
// print what a run gives (and the engine's messages) when a change means to
// alter output.
//
// The engine's channel count and block size are fixed once per process, so
// each case needs a process of its own, which is how ctest runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "family_scores.h"

using namespace sonovar_test::families;

namespace {

constexpr int kSeconds = 5;

bool printing() {
    const char *e = std::getenv("SONOVAR_PRINT_HASHES");
    return e && *e == '1';
}

struct Case {
    int family;
    int chans;
    int frames;
    uint64_t hash;
};

const Case kCases[] = {
    {0, 1, 100, 0xe59e59ccb5951f1bull},  {0, 2, 100, 0x67bbe47e2ef3c0c7ull},
    {0, 1, 512, 0x37ef86feb599297bull},  {0, 2, 512, 0x042bcc277c6db807ull},
    {1, 1, 100, 0xd46684a806834f62ull},  {1, 2, 100, 0xa5329280403968edull},
    {1, 1, 512, 0x066b4cb6e6e9d242ull},  {1, 2, 512, 0x852bd24b074417adull},
    {2, 1, 100, 0x279215dc24bdd04dull},  {2, 2, 100, 0x6304e310d9033e14ull},
    {2, 1, 512, 0xc961cc797cea5429ull},  {2, 2, 512, 0xb0e18a516c52721full},
    {3, 1, 100, 0x7dd23f0299b70feeull},  {3, 2, 100, 0xf733fcd5664e92ddull},
    {3, 1, 512, 0x57387d8d4b62cf4eull},  {3, 2, 512, 0x13667b690de5b21dull},
    {4, 1, 100, 0x4a3c1902105254c4ull},  {4, 2, 100, 0xe5b53620ed307276ull},
    {4, 1, 512, 0xbead4b964f055d64ull},  {4, 2, 512, 0x9cfafe519483cbb6ull},
    {5, 1, 100, 0x66988b2b0c2555bfull},  {5, 2, 100, 0x02b7e43c66145032ull},
    {5, 1, 512, 0x86c5ac9f127a48c1ull},  {5, 2, 512, 0x5dee775415884162ull},
    {6, 1, 100, 0xbf30ae99ed16e015ull},  {6, 2, 100, 0x77e15afb30e33e3eull},
    {6, 1, 512, 0x332fe9658873f1b7ull},  {6, 2, 512, 0x0a7c9a0bb75e8390ull},
    {7, 1, 100, 0x1901932726e45b3dull},  {7, 2, 100, 0x92aadcd525842173ull},
    {7, 1, 512, 0x0fb1df7e97622d3eull},  {7, 2, 512, 0xdc63b106ae0b355full},
    {8, 1, 100, 0x63526602a3d0465bull},  {8, 2, 100, 0xf179bdac9f72adc3ull},
    {8, 1, 512, 0xf6348f3e9d4ec13bull},  {8, 2, 512, 0x7a4853802b264003ull},
    {9, 1, 100, 0x026b9ebbdeb13f68ull},  {9, 2, 100, 0x0610a37d4362694full},
    {9, 1, 512, 0xc59d06a89df6f08cull},  {9, 2, 512, 0x2235baf79d2e1d60ull},
    {10, 1, 100, 0x77a9663acdbc360aull}, {10, 2, 100, 0x0b3634a4cf32f98full},
    {10, 1, 512, 0x56cddc89c4532a62ull}, {10, 2, 512, 0x575c6e524fa1376bull},
    {11, 1, 100, 0x62dd529699c742b2ull}, {11, 2, 100, 0x02121b5cd93290a3ull},
    {11, 1, 512, 0xfc6bd32988d2c692ull}, {11, 2, 512, 0x52b1fde029dcc863ull},
    {12, 1, 100, 0x6a9f0a897c40067cull}, {12, 2, 100, 0x78d02c64adc08ecbull},
    {12, 1, 512, 0x8342fd978c0612f0ull}, {12, 2, 512, 0x8faf66cb06662980ull},
    {13, 1, 100, 0x92b4dd3bcc1e2835ull}, {13, 2, 100, 0xef6c349889c94e63ull},
    {13, 1, 512, 0x29dc156584b31ed5ull}, {13, 2, 512, 0x7a3255d858f5e3a3ull},
    {14, 1, 100, 0xeccd9bb274e65929ull}, {14, 2, 100, 0x10f6654c16409b27ull},
    {14, 1, 512, 0x2931c8d4c59e5649ull}, {14, 2, 512, 0x7a70272e35725c67ull},
    {15, 1, 100, 0xfdaff800300a5d6cull}, {15, 2, 100, 0xc7307d087fcb765full},
    {15, 1, 512, 0x631678e23d98a79cull}, {15, 2, 512, 0xbb0cb1a0e02c6f58ull},
    {16, 1, 100, 0x4ac317bdc7ac52cbull}, {16, 2, 100, 0x5271c853d8b440d0ull},
    {16, 1, 512, 0x65444aa995afd4ebull}, {16, 2, 512, 0x7a1d2582d1ce1d90ull},
    {17, 1, 100, 0xaad0c300df62366dull}, {17, 2, 100, 0x2c657cb1004b38aeull},
    {17, 1, 512, 0xfab5b4c3fb710acdull}, {17, 2, 512, 0x7a6f7884d2a1d5eeull},
};

// Cases print as their names (gtest would show their bytes).
std::string describe(const Case &c) {
    std::string n = kFamilies[c.family].name;
    for (char &ch : n)
        if (ch == ' ') ch = '_';
    return n + "_" + std::to_string(c.chans) + "ch_" + std::to_string(c.frames);
}
void PrintTo(const Case &c, std::ostream *os) { *os << describe(c); }

std::string caseName(const ::testing::TestParamInfo<Case> &info) { return describe(info.param); }

class FamilyHash : public ::testing::TestWithParam<Case> {};

TEST_P(FamilyHash, Renders) {
    const Case &c = GetParam();
    const Family &family = kFamilies[c.family];
    const FamilyFiles files;
    ASSERT_TRUE(files.ok());

    sonovar_test::startEngine(c.chans, c.frames);
    const std::string score = scoreOf(family, c.chans, files.in, files.lpc);
    const int parsed = sonovar_test::parse(score.c_str());

    const int blocks = (kSeconds * kRate + c.frames - 1) / c.frames;
    std::vector<short> out;
    std::vector<short> block(static_cast<size_t>(c.frames * c.chans));
    int bangs = 0;
    for (int b = 0; b < blocks; ++b) {
        pullTraverse(nullptr, block.data());
        out.insert(out.end(), block.begin(), block.end());
        bangs += check_bang();
    }
    const uint64_t got = sonovar_test::hashSamples(out);
    const std::vector<std::string> messages = sonovar_test::messages();
    if (printing()) {
        std::printf("%s: 0x%016llxull\n", describe(c).c_str(), static_cast<unsigned long long>(got));
        for (const std::string &m : messages) std::printf("  | %s\n", m.c_str());
    }

    EXPECT_EQ(0, parsed);
    // A refused note would leave the family's hash without it.
    for (const std::string &m : messages) {
        EXPECT_EQ(std::string::npos, m.find("ERROR")) << m;
        EXPECT_EQ(std::string::npos, m.find("WARNING")) << m;
    }
    bool sounded = false;
    for (short s : out) sounded = sounded || s != 0;
    EXPECT_TRUE(sounded);
    EXPECT_EQ(family.bangs ? 1 : 0, bangs);
    EXPECT_EQ(c.hash, got);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyHash, ::testing::ValuesIn(kCases), caseName);

}  // namespace
