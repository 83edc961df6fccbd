// What the numbered function tables may make the engine hold: no table
// passes the limit of every table (1,000,000 values), whatever size a
// generator is asked for, nor a sound file's table its own (57,600,000),
// whatever its header claims, and a replaced table is freed once no note
// reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine_fixture.h"
#include "ftable.h"
#include "gen/gen.h"
#include "legacyfuncs.h"
#include "live_bytes.h"
#include "table_test_support.h"

namespace {

using sonovar_test::said;
using table_test::call;
using table_test::sparseWav;

constexpr int kLimit = 1000000;
constexpr int kSoundLimit = 57600000;
const char kLimitWarning[] = "Requesting larger than maximum table length.  Setting to";

class TableMemory : public table_test::Fixture {};

TEST_F(TableMemory, GeneratorsStopAtTheLimitOfEveryTable) {
    // One straight segment from 0 to 1 over 2^26 slots: the first
    // 1,000,000 of them, normalised, rise from 0 to 1 in equal steps.
    EXPECT_EQ(call(makegen, {2, 7, 67108864, 0, 67108864, 1}), 0);
    EXPECT_TRUE(said(std::string(kLimitWarning) + " 1000000."));
    ASSERT_EQ(fsize(2), kLimit);
    const double *t = floc(2);
    for (int i : {0, 1, 500000, 999999}) EXPECT_NEAR(t[i], i / 999999.0, 1e-9) << i;

    // A table asked for just at the limit is made whole, without a word.
    reset_print();
    EXPECT_EQ(call(makegen, {3, 10, kLimit, 1}), 0);
    EXPECT_FALSE(said(kLimitWarning));
    EXPECT_EQ(fsize(3), kLimit);

    // A copy stretched past the limit stops there too.
    reset_print();
    EXPECT_EQ(call(m_copygen, {4, 2, 5000000}), kLimit);
    EXPECT_TRUE(said(std::string(kLimitWarning) + " 1000000."));
    EXPECT_EQ(fsize(4), kLimit);
}

TEST_F(TableMemory, SoundFileTablesStopAtTheirLimitWhateverTheHeaderClaims) {
    struct Case {
        int channels;
        uint32_t dataBytes;
        int channel;  // -1: all, interleaved
        int tableSize;
        double framesRead;
        bool warned;
    } cases[] = {
        {1, 2000, -1, 1000, 1000, false},
        {1, 16u << 20, -1, 8388608, 8388608, false},                        // all of it
        {2, 16u << 20, -1, 8388608, 4194304, false},                        // both channels
        {2, 16u << 20, 1, 4194304, 4194304, false},                         // one channel
        {7, 7u * 0x20000000u, -1, kSoundLimit - 3, kSoundLimit / 7, true},  // whole frames of seven
        {1, 0xFFFFFFF0u, -1, kSoundLimit, kSoundLimit, true},               // 2^31 - 8 frames claimed
    };
    for (const Case &c : cases) {
        const std::string path = sparseWav(c.channels, c.dataBytes);
        ASSERT_FALSE(path.empty());
        reset_print();
        const double got = call(makegen, {5, 1, 0, path.c_str(), 0, c.channel});
        unlink(path.c_str());
        const std::string what = std::to_string(c.channels) + " channels, " + std::to_string(c.dataBytes);
        EXPECT_EQ(got, c.framesRead) << what << sonovar_test::allMessages();
        ASSERT_NE(floc(5), nullptr) << what;
        EXPECT_EQ(fsize(5), c.tableSize) << what;
        EXPECT_EQ(said(kLimitWarning), c.warned) << what;
        const double *t = floc(5);
        for (int i = 0; i < fsize(5); i += 997) ASSERT_EQ(t[i], 0.0) << what;
    }
}

TEST_F(TableMemory, ReplacedTablesAreFreed) {
    // A hundred tables of a million values made one after another for one
    // slot: at most the slot's table and the one replacing it are alive.
    const long long before = sonovar_test::liveBytes();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(call(makegen, {2, 10, kLimit, 1}), 0);
    EXPECT_LT(sonovar_test::liveBytes() - before, 2LL * kLimit * 8 + (1 << 20));
}

TEST_F(TableMemory, ANoteKeepsTheTableItReadsUntilItEnds) {
    const long long tableBytes = 8LL * kLimit;
    ASSERT_EQ(call(makegen, {2, 10, 1000, 1}), 0);              // the note's wave: a sine
    ASSERT_EQ(call(makegen, {1, 7, kLimit, 1, kLimit, 1}), 0);  // its envelope: level at 1
    ASSERT_EQ(sonovar_test::parse("WAVETABLE(0, 0.5, 10000, 441)"), 0);
    sonovar_test::pull(2);

    // The envelope made silent while the note plays: the note goes on with
    // the one it started with, which stays alive beside the new table.
    const long long before = sonovar_test::liveBytes();
    ASSERT_EQ(call(makegen, {1, 7, kLimit, 0, kLimit, 0}), 0);
    EXPECT_GT(sonovar_test::liveBytes() - before, tableBytes - (1 << 16));
    const std::vector<short> s = sonovar_test::pull(8);
    int peak = 0;
    for (short v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 9900);
    EXPECT_LE(peak, 10001);

    // Once the note has ended and gone (finished notes are destroyed at the
    // start of the next parse), so has the old envelope.
    sonovar_test::pull(40);
    ASSERT_EQ(sonovar_test::parse(""), 0);
    EXPECT_LT(sonovar_test::liveBytes() - before, (1 << 16));
    // And a note made now reads the new one.
    EXPECT_EQ(sonovar_test::parse("WAVETABLE(0, 0.1, 10000, 441)"), 0);
    for (short v : sonovar_test::pull(10)) ASSERT_EQ(v, 0);
}

}  // namespace
