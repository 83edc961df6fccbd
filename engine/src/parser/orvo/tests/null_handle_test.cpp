// A failed maker returns a null handle. Stored in a variable it stays a
// handle, exactly as when the call's result is passed on directly; only a
// handle variable that was declared and never assigned reads as void.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

struct Case {
    const char *name;
    const char *text;
    std::vector<std::string> said;     // each must appear in the messages
    std::vector<std::string> notSaid;  // none may appear
    friend void PrintTo(const Case &c, std::ostream *os) { *os << c.text; }
};

class NullHandle : public ::testing::TestWithParam<Case> {};

TEST_P(NullHandle, StaysAHandle) {
    const Case &c = GetParam();
    sonovar_test::startEngine();
    sonovar_test::parse(c.text);
    const std::string all = sonovar_test::allMessages();
    for (const std::string &s : c.said) EXPECT_NE(std::string::npos, all.find(s)) << s << "\n" << all;
    for (const std::string &s : c.notSaid) EXPECT_EQ(std::string::npos, all.find(s)) << s << "\n" << all;
}

// "midi" connections cannot be made by an embedded engine, so the maker
// fails and returns a null handle.
const Case kCases[] = {
    {"TypeOfAStoredNullHandle",
     "set_option(\"print = 3\")  p = makeconnection(\"midi\", 1)  print(type(p))",
     {"\"handle\"\n"},
     {"\"void\""}},
    {"TypeOfANeverAssignedHandle", "handle h  print(type(h))", {"\"void\"\n"}, {"\"handle\""}},
    {"StoredNullHandleReachesTheInstrument",
     "set_option(\"print = 3\")  p = makeconnection(\"midi\", 1)  MMODALBAR(0, 1, p, 440, 0.5, 0.5, 0, 0.5)",
     {"*** WARNING [MMODALBAR]:  arg 2: NULL handle!"},
     {"invalid argument type"}},
    {"StoredNullHandleInTheTrace",
     "set_option(\"print = 5\")  q = makeconnection(\"midi\", 1)  MMODALBAR(0, 1, q, 440, 0.5, 0.5, 0, 0.5)",
     {"MMODALBAR:  0 1 NULL 440 0.5 0.5 0 0.5 \n", "arg 2: NULL handle!"},
     {"invalid argument type"}},
    {"DirectNullHandleUnchanged",
     "set_option(\"print = 5\")  MMODALBAR(0, 1, makeconnection(\"midi\", 1), 440, 0.5, 0.5, 0, 0.5)",
     {"MMODALBAR:  0 1 NULL 440 0.5 0.5 0 0.5 \n", "arg 2: NULL handle!"},
     {"invalid argument type"}},
};

INSTANTIATE_TEST_SUITE_P(Scores, NullHandle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
