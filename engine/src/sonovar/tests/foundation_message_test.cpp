#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine_fixture.h"

using sonovar_test::messages;

namespace {

template <class... A>
std::string format(const char *fmt, A... a) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, fmt, a...);
    return buf;
}

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Option::print(2);
        reset_print();
    }
};

TEST_F(MessageTest, EachFormGatedByPrintLevel) {
    struct Case {
        int level;
        bool advise, warn, error, fatal;
    };
    const Case cases[] = {{0, false, false, false, true},
                          {2, false, false, true, true},
                          {3, false, true, true, true},
                          {4, true, true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        Option::print(c.level);
        reset_print();
        sonovar_advise("TAG", "advice %d", 1);
        sonovar_warn("TAG", "warning %s", "w");
        rterror("TAG", "error %g", 2.5);
        EXPECT_EQ(die("TAG", "fatal %d", 3), -1);
        std::vector<std::string> expected;
        if (c.advise) expected.push_back(format("%s:  %s\n", "TAG", "advice 1"));
        if (c.warn) expected.push_back(format("\n*** WARNING [%s]:  %s\n\n", "TAG", "warning w"));
        if (c.error) expected.push_back(format("*** ERROR [%s]: %s\n", "TAG", "error 2.5"));
        if (c.fatal) expected.push_back(format("*** FATAL ERROR [%s]:  %s\n", "TAG", "fatal 3"));
        EXPECT_EQ(messages(), expected);
    }
}

TEST_F(MessageTest, UntaggedForms) {
    Option::print(4);
    sonovar_advise(nullptr, "plain");
    sonovar_warn(nullptr, "w");
    rterror(nullptr, "e");
    die(nullptr, "f");
    const std::vector<std::string> expected = {"plain\n", "\n*** WARNING:  w\n\n", "*** ERROR: e\n",
                                               "*** FATAL ERROR:  f\n"};
    EXPECT_EQ(messages(), expected);
}

TEST_F(MessageTest, LongBodyIsCutTo1023Characters) {
    const std::string body(2000, 'x');
    die("T", "%s", body.c_str());
    EXPECT_EQ(messages().at(0), format("*** FATAL ERROR [%s]:  %s\n", "T", body.substr(0, 1023).c_str()));
}

TEST_F(MessageTest, OutsideTextIsNeverAFormat) {
    rterror("T", "%s", "%s%n%d");
    EXPECT_EQ(messages().at(0), "*** ERROR [T]: %s%n%d\n");
}

TEST_F(MessageTest, FloodNeverOverrunsAndBufferStaysTerminated) {
    const std::string body(500, 'y');
    for (int i = 0; i < 1000; ++i) die("FLOOD", "%s", body.c_str());
    const char *buf = get_print();
    std::size_t total = 0;
    int count = 0;
    while (buf[total]) {
        total += std::strlen(buf + total) + 1;
        ++count;
    }
    EXPECT_LT(total, MMPrint::kBufferSize);
    EXPECT_GT(count, 50);
    EXPECT_LT(count, 1000);  // what does not fit is dropped
    // After a reset the buffer takes messages again.
    reset_print();
    die(nullptr, "again");
    EXPECT_EQ(messages(), std::vector<std::string>{"*** FATAL ERROR:  again\n"});
}

TEST_F(MessageTest, ResetKeepsWhatArrivedAfterGetPrint) {
    die(nullptr, "seen");
    ASSERT_EQ(messages().size(), 1u);  // the host's read
    die(nullptr, "arrived later");
    reset_print();
    EXPECT_EQ(messages(), std::vector<std::string>{"*** FATAL ERROR:  arrived later\n"});
    reset_print();
    EXPECT_TRUE(messages().empty());
}

TEST_F(MessageTest, ResetWithoutReadEmptiesTheBuffer) {
    die(nullptr, "x");
    reset_print();
    EXPECT_EQ(get_print()[0], '\0');
}

TEST_F(MessageTest, WritersOnTwoThreadsLoseNothing) {
    auto writer = [](const char *tag) {
        for (int i = 0; i < 200; ++i) die(tag, "%d", i);
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    EXPECT_EQ(messages().size(), 400u);
}

TEST_F(MessageTest, MerrorWritesToStandardError) {
    struct Case {
        int code;
        const char *text;
    };
    const Case cases[] = {{1, "MIX: This name already defined\n"}, {7, "MIX: Unknown error\n"}};
    for (const Case &c : cases) {
        mixerr = c.code;
        ::testing::internal::CaptureStderr();
        merror("MIX");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text);
    }
    EXPECT_TRUE(messages().empty());
}

}  // namespace
