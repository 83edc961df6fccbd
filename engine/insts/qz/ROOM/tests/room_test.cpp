// roomset's printed room and ROOM's taps: a click comes out at each tap's
// delay with its gains split by its stereo location, a constant comes out
// at its level (the gains sum to 1), and the refusals.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Room : public ProcessorTest {};

// One data row of roomset's printed table.
struct Row {
    double x, y, delay, sloc, amp;
};

// roomset's table, as printed.
std::vector<Row> roomTable(const std::string &call, std::string *printed = nullptr) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, sonovar_test::parse(call.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    std::istringstream in(out);
    std::string line;
    // Skips the header line; rows are then read five numbers at a time until a read fails.
    std::getline(in, line);
    std::vector<Row> rows;
    Row r;
    while (in >> r.x >> r.y >> r.delay >> r.sloc >> r.amp) rows.push_back(r);
    return rows;
}

// A 10 by 10 room with the source at its centre (5, 5), every wall 0.5 and exponent 1; with no p9
// the seed is 0.3, so the table repeats and the exact rows matched below hold.
const char *const kRoom = "roomset(10, 10, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1)";

// First, while no room is set.
TEST_F(Room, NeedsRoomsetFirst) {
    process(click(10000, 0.1), "ROOM(0, 0, 0.1, 1)", 0.05);
    EXPECT_TRUE(sonovar_test::said("You need to call roomset before ROOM."));
}

TEST_F(Room, RoomsetPrintsItsThirteenPaths) {
    std::string printed;
    const std::vector<Row> rows = roomTable(kRoom, &printed);
    EXPECT_EQ(0u, printed.rfind(" x-loc   y-loc   delay    sloc     amp\n", 0));
    ASSERT_EQ(13u, rows.size());
    EXPECT_NE(std::string::npos, printed.find("\n   1.22    2.45  0.00373  0.18304  0.07128\n"));
    // The direct path: delay 0 and location 0.5, the source being straight above the listener.
    EXPECT_NE(std::string::npos, printed.find("\n   5.00    5.00  0.00000  0.50000  0.15290\n"));
    double sum = 0.0;
    for (const Row &r : rows) sum += r.amp;
    EXPECT_NEAR(1.0, sum, 1e-4);
    // The direct path: from the source (5, 5) to the listener (5, 0).
    EXPECT_NEAR(5.0, rows[12].x, 1e-9);
    EXPECT_NEAR(5.0, rows[12].y, 1e-9);
}

TEST_F(Room, EachTapDelaysAndPlacesAClick) {
    const std::vector<Row> rows = roomTable(kRoom);
    ASSERT_EQ(13u, rows.size());
    const double c = 20000.0;
    const Stereo out = process(click(c, 0.1), "ROOM(0, 0, 0.1, 1)", 0.2);
    ASSERT_GT(out.left.size(), 2000u);
    double left = 0.0, right = 0.0, last = 0.0;
    for (const Row &r : rows) {
        left += (1.0 - r.sloc) * r.amp * c;
        right += r.sloc * r.amp * c;
        // The latest tap in frames at 44.1 kHz, past which the output must be silent.
        last = std::fmax(last, r.delay * 44100.0);
        // Each tap at (int)(delay x SR), within the printed precision.
        const int at = static_cast<int>(r.delay * 44100.0);
        double l = 0.0, rr = 0.0;
        // Rounding to five decimals moves a delay by up to 0.000005 s, about 0.22 frames, which
        // can push the truncated frame one off, so three frames are summed.
        for (int n = std::max(0, at - 1); n <= at + 1; ++n) {
            l += out.left[n];
            rr += out.right[n];
        }
        // Only a lower bound, since taps that land on the same frames add.
        EXPECT_GE(l, (1.0 - r.sloc) * r.amp * c - 2.0) << r.delay;
        EXPECT_GE(rr, r.sloc * r.amp * c - 2.0) << r.delay;
    }
    // The first 2000 frames together must hold every tap's share of the click.
    EXPECT_NEAR(left, mean(out.left, 0, 2000) * 2000, 13.0);
    EXPECT_NEAR(right, mean(out.right, 0, 2000) * 2000, 13.0);
    // The direct path at once: half of its amplitude on each side.
    EXPECT_NEAR(0.5 * 0.15290 * c, out.left[0], 1.0);
    EXPECT_NEAR(0.5 * 0.15290 * c, out.right[0], 1.0);
    // Nothing recirculates in the line, so after the last tap the output is exact zero.
    for (std::size_t n = static_cast<std::size_t>(last) + 2; n < out.left.size(); ++n) {
        ASSERT_EQ(0.0, out.left[n]) << n;
        ASSERT_EQ(0.0, out.right[n]) << n;
    }
}

TEST_F(Room, AConstantComesOutAtItsLevel) {
    roomTable(kRoom);
    // A constant 10000 at amplitude 0.5: the gains sum to 1 and each tap's two shares sum to its
    // gain, so left plus right is 5000 once every tap has arrived, checked from frame 1000 to
    // before the input stops at frame 8820.
    const Stereo out = process(constant(10000, 0.2), "ROOM(0, 0, 0.2, 0.5)", 0.25);
    ASSERT_GT(out.left.size(), 8000u);
    for (std::size_t n = 1000; n < 8000; ++n) ASSERT_NEAR(5000.0, out.left[n] + out.right[n], 1.5) << n;
}

TEST_F(Room, Refusals) {
    const std::string in = click(10000, 0.1);
    struct Case {
        std::string score, message;
    } cases[] = {
        {"roomset(10, 10, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5)", "Not enough args."},
        {"roomset(10, 10, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 1)", "Wall coefficients must be positive and not 1."},
        {"roomset(10, 10, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 1)", "Wall coefficients must be positive and not 1."},
        {"roomset(10, 10, 0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 1)",
         "Wall coefficients must be positive and not 1."},
        {std::string(kRoom) + "\nROOM(0, 0, 0.1, 1, 1)",
         "You asked for channel 1 of a 1-channel input file."},
        {std::string(kRoom) + "\nROOM(0, 0, 0.1, 1, -2)",
         "You asked for channel -2 of a 1-channel input file."},
        {"roomset(100000, 10, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1)\nROOM(0, 0, 0.1, 1)",
         "Room delays must be finite and no longer than 60 seconds."},
    };
    for (const Case &c : cases) {
        reset_print();
        // Captured so the table printed by each successful roomset stays out of the test's output.
        testing::internal::CaptureStdout();
        process(in, c.score, 0.05);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.score << "\n" << sonovar_test::allMessages();
    }
}

}  // namespace
