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
