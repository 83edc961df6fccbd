// Tables and legacy functions reached from score text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Option.h"
#include "engine_fixture.h"
#include "ftable.h"

namespace {

std::string run(const char *score) {
    reset_print();
    std::string text(score);
    parse_score(&text[0], static_cast<int>(text.size()));
    return sonovar_test::allMessages();
}

class ScoreTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sonovar_test::startEngine(); }
    void SetUp() override { Option::print(5); }
};

TEST_F(ScoreTables, ApplicationEnvelope) {
    const std::string out =
        run("ampenv = maketable(\"line\", 1000, 0,1, 1,0)\n"
            "print(tablelen(ampenv), samptable(ampenv, \"nointerp\", 999), "
            "samptable(ampenv, \"nointerp\", 0), tablemin(ampenv), tablemax(ampenv))\n");
    EXPECT_NE(out.find("1000, 0, 1, 0, 1"), std::string::npos) << out;
}

// {-2, 1, 0.5} scaled so its largest magnitude is 0.5 is {-0.5, 0.25,
// 0.125}; every table function takes it, as it takes a reversed one.
TEST_F(ScoreTables, ANormalizedTableIsATable) {
    const std::string out =
        run("t = maketable(\"literal\", \"nonorm\", 0, -2, 1, 0.5)\n"
            "n = modtable(t, \"normalize\", 0.5)\n"
            "print(tablelen(n), tablemin(n), tablemax(n), samptable(n, \"nointerp\", 2))\n"
            "again = modtable(n, \"normalize\")\n"
            "joined = modtable(n, \"concat\", t)\n"
            "print(tablemin(again), tablemax(again), tablelen(joined), tablemin(joined))\n"
            "print(tablemax(modtable(n, \"reverse\")), tablelen(copytable(n)))\n");
    EXPECT_NE(out.find("3, -0.5, 0.25, 0.125\n"), std::string::npos) << out;
    EXPECT_NE(out.find("-1, 0.5, 6, -2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0.25, 3\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("valid table handle"), std::string::npos) << out;
    EXPECT_EQ(out.find("usage"), std::string::npos) << out;
}

// Each normalizing keeps a copy: a loop of them over a table of the largest
// length stops at the bound on what a derived table may hold (four such
// tables), with its message, instead of taking memory without end.
TEST_F(ScoreTables, NormalizingInALoopIsBounded) {
    Option::print(3);
    const std::string out =
        run("t = maketable(\"line\", \"nonorm\", 1000000, 0,0, 1,1)\n"
            "for (i = 0; i < 20; i += 1) { t = modtable(t, \"normalize\", 2) }\n");
    EXPECT_NE(out.find("would hold more than 4000000 values"), std::string::npos) << out;
}

TEST_F(ScoreTables, ScaledCopy) {
    const std::string out =
        run("t = maketable(\"linebrk\", \"nonorm\", 4, 0, 3, 3)\n"
            "c = copytable(t, 7)\n"
            "print(tablelen(c), samptable(c, \"nointerp\", 6))\n");
    EXPECT_NE(out.find("7, "), std::string::npos) << out;
}

TEST_F(ScoreTables, LegacyFunctionsAnswer) {
    const std::string out = run("print(cpsmidi(60), trunc(-2.7), wrap(7, 3), tb(3))\n");
    EXPECT_NE(out.find("261.6255653"), std::string::npos) << out;
    EXPECT_NE(out.find("-2, 1, 3"), std::string::npos) << out;
}

TEST_F(ScoreTables, NumberedTablesFromScore) {
    run("makegen(2, 10, 1024, 1)\n");
    ASSERT_NE(floc(2), nullptr);
    EXPECT_EQ(fsize(2), 1024);
    const std::string out = run("print(octlet(\"A4\"))\n");
    EXPECT_NE(out.find("8.75"), std::string::npos) << out;
}

TEST_F(ScoreTables, ErrorsLetTheScoreGoOn) {
    const std::string out =
        run("t = maketable(\"line\", 1000, 0, 1)\n"
            "x = mod(3, 0)\n"
            "print(\"still here\")\n");
    EXPECT_NE(out.find("Times must be in ascending order."), std::string::npos) << out;
    EXPECT_NE(out.find("still here"), std::string::npos) << out;
}

}  // namespace
