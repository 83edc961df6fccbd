// SYNC through score text: a 150 Hz oscillator synced at 100 Hz restarts
// its cycle every 441 frames; wavetable p-fields must be readable tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "sonovar_api.h"

using namespace sonovar_test;

namespace {

class Sync : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        Option::print(2);
        // A cosine: every restart begins on the peak.
        ASSERT_EQ(0, parse("cosine = maketable(\"wave3\", 1000, 1, 1, 90)"));
        get_print();
        reset_print();
    }
};

TEST_F(Sync, RestartsEvery441FramesAtOneHundredHz) {
    const Stereo s = render("SYNC(0, 1, 100, 20000, 150, cosine, 0)", 40);
    ASSERT_GT(s.right.size(), static_cast<size_t>(kFirst + 12 * 441));
    const std::vector<double> x(s.right.begin() + kFirst, s.right.end());
    // The first cycle starts at frame 0; the counter passes 441 after frame
    // 441, so restarts fall on frames 442, 883, 1324, ...
    EXPECT_EQ(20000, x[0]);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(20000, x[442 + 441 * k]) << k;
    // Between restarts the same 441 frames repeat: 1.5 cycles of 150 Hz.
    for (int f = 442; f < 442 + 441 * 8; ++f) ASSERT_EQ(x[f], x[f + 441]) << f;
    // Unsynced, 441 frames on would be half a cycle on: inverted.
    EXPECT_LT(x[441], -19000);
}

TEST_F(Sync, WavetableFieldMustBeAReadableTable) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"SYNC(0, 0.1, 100, 20000, 150, 2, 0)", "Wavetable p-field p5 is not a table."},
        {"SYNC(0, 0.1, 100, 20000, 150)", "Wavetable p-field p5 is not a table."},
        {"SYNC(0, 0.1, 100, 20000, 150, maketable(\"wave\", 32768, 1), 0)",
         "wavetable must have fewer than 32768 samples."},
    };
    for (const Case &c : cases) {
        get_print();
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(std::string("*** FATAL ERROR [SYNC]:  ") + c.message + "\n")) << c.score;
    }
    // 32,767 points play.
    get_print();
    reset_print();
    const Stereo s = render("SYNC(0, 0.1, 100, 20000, 150, maketable(\"wave\", 32767, 1), 0)", 4);
    EXPECT_FALSE(said("FATAL"));
    double peak = 0;
    for (double v : s.right) peak = v > peak ? v : peak;
    EXPECT_GT(peak, 19000);
}

}  // namespace
