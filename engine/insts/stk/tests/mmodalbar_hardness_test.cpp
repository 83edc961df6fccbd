// Stick hardness outside 0 to 1 is limited, with advice, to the nearest end:
// a note with hardness 3 plays exactly the samples of hardness 1, and -1 the
// silence of hardness 0, instead of a stick filter whose pole has left the
// unit circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

// One note with the given stick hardness, alone in the engine; its blocks.
std::vector<short> strike(const char *hardness) {
    flush_sched();
    reset_print();
    const std::string score = std::string("MMODALBAR(0, 0.3, 12000, 330, ") + hardness + ", 0.4, 3, 0.3)";
    EXPECT_EQ(sonovar_test::parse(score.c_str()), 0);
    return sonovar_test::pull(30);  // 0.35 s: the whole note
}

int peak(const std::vector<short> &s) {
    int m = 0;
    for (short v : s) m = std::max(m, std::abs(static_cast<int>(v)));
    return m;
}

TEST(MModalBarHardness, AboveOneSoundsAsOne) {
    sonovar_test::startEngine();
    ASSERT_EQ(sonovar_test::parse("set_option(\"print = 5\")"), 0);
    const std::vector<short> one = strike("1");
    EXPECT_FALSE(sonovar_test::said("Stick hardness"));
    const std::vector<short> three = strike("3");
    EXPECT_TRUE(sonovar_test::said("MMODALBAR:  Stick hardness (p4) must be between 0 and 1; using 1."))
        << sonovar_test::allMessages();
    EXPECT_GT(peak(one), 1000);
    EXPECT_EQ(one, three);
}

TEST(MModalBarHardness, BelowZeroSoundsAsZero) {
    sonovar_test::startEngine();
    ASSERT_EQ(sonovar_test::parse("set_option(\"print = 5\")"), 0);
    const std::vector<short> zero = strike("0");
    const std::vector<short> below = strike("-1");
    EXPECT_TRUE(sonovar_test::said("MMODALBAR:  Stick hardness (p4) must be between 0 and 1; using 0."))
        << sonovar_test::allMessages();
    EXPECT_EQ(peak(zero), 0);  // no strike reaches the bar
    EXPECT_EQ(zero, below);
}

}  // namespace
