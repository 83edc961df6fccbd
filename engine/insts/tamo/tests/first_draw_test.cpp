// The random functions draw from drand48, which nothing seeds, so a fresh
// process's first lowrand is the smaller of the generator's first two
// values. This program holds this one test so that its process is fresh.
#include <gtest/gtest.h>

#include "score_value.h"

namespace {

TEST(FirstDraw, LowrandIsTheSmallerOfTheFirstTwoDrand48Values) {
    // A fresh C process's first two drand48() values, printed with %.17g:
    // 3.907985046680551e-14 and 0.00098539467465030839.
    sonovar_test::startEngine();
    // The score prints 12 significant digits.
    EXPECT_NEAR(tamo_test::value("lowrand()"), 3.907985046680551e-14, 1e-25);
}

}  // namespace
