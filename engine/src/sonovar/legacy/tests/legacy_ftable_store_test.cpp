// The function-table store admits 9,999 tables alive at once, held by slots
// or by the notes that read them, however many were made before.
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "ftable.h"
#include "gen/gen.h"
#include "table_test_support.h"

namespace {

using sonovar_test::said;
using table_test::call;

const char kFull[] = "No more function tables available!";

class FunctionTableStore : public table_test::Fixture {};

// A host that makes a few tables at every parse replaces them again and
// again: far more than 9,999 made in the engine's life never fill it.
TEST_F(FunctionTableStore, ReplacedTablesNeverFillIt) {
    Option::print(1);
    for (int i = 0; i < 5000; ++i) {
        const std::string text = "makegen(1, 10, 8, 1)\nmakegen(2, 7, 8, 0, 8, 1)\nmakegen(-3, 2, 2, " +
                                 std::to_string(i) + ", 1)\n";
        reset_print();
        ASSERT_EQ(sonovar_test::parse(text.c_str()), 0) << i;
        ASSERT_EQ(table_test::slot(3), (std::vector<double>{double(i), 1}))
            << i << sonovar_test::allMessages();
    }
    EXPECT_FALSE(said(kFull)) << sonovar_test::allMessages();
}

// Each waiting note keeps the table of slot 1 it read when it was made:
// with slots 2 and 3 that is 9,998 tables alive, slot 4 the 9,999th, and
// one more is refused. Once the notes are flushed and gone, so are the
// tables only they held.
TEST_F(FunctionTableStore, FullWith9999TablesAlive) {
    ASSERT_EQ(call(makegen, {2, 10, 8, 1}), 0);
    ASSERT_EQ(call(makegen, {3, 10, 8, 1}), 0);
    // Quiet, so that the buffer keeps room for what follows.
    Option::print(0);
    ASSERT_EQ(sonovar_test::parse("n = 0\n"
                                  "while (n < 9996) {\n"
                                  "  makegen(1, 10, 8, 1)\n"
                                  "  WAVETABLE(1000, 1, 0, 440)\n"
                                  "  n += 1\n"
                                  "}\n"),
              0);
    ASSERT_FALSE(said(kFull)) << sonovar_test::allMessages();
    Option::print(5);
    reset_print();
    EXPECT_EQ(call(makegen, {4, 10, 8, 1}), 0);
    ASSERT_NE(floc(4), nullptr);
    EXPECT_FALSE(said(kFull));

    EXPECT_EQ(call(makegen, {5, 10, 8, 1}), -1);
    EXPECT_TRUE(said(kFull)) << sonovar_test::allMessages();
    EXPECT_EQ(floc(5), nullptr);
    // The sound-file generator asks for room before it reads its file.
    reset_print();
    EXPECT_EQ(call(makegen, {5, 1, 0, "/nonexistent-folder/x.wav", 0}), -1);
    EXPECT_TRUE(said(kFull)) << sonovar_test::allMessages();

    flush_sched();
    ASSERT_EQ(sonovar_test::parse(""), 0);
    reset_print();
    EXPECT_EQ(call(makegen, {5, 10, 8, 1}), 0);
    EXPECT_NE(floc(5), nullptr);
    EXPECT_FALSE(said(kFull));
}

}  // namespace
