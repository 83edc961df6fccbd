// The function-table store admits 9,999 tables for the life of the process.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "ftable.h"
#include "gen/gen.h"
#include "table_test_support.h"

TEST(FunctionTableStore, FullAfter9999Tables) {
    sonovar_test::startEngine();
    for (int i = 0; i < 9999; ++i) ASSERT_EQ(table_test::call(makegen, {1, 2, 1, i, 0}), 1) << i;
    reset_print();
    const double *last = floc(1);
    EXPECT_EQ(table_test::call(makegen, {2, 2, 1, 5, 0}), -1);
    EXPECT_NE(sonovar_test::allMessages().find("No more function tables available!"), std::string::npos);
    EXPECT_EQ(floc(2), nullptr);
    EXPECT_EQ(floc(1), last);
    EXPECT_EQ(last[0], 9998);
}
