// Calls from score text into the engine: argument conversion, handle
// references, arithmetic on parameter-field handles, the end signal, and
// parses from two threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Option.h"
#include "PField.h"
#include "Sonovar.h"
#include "message.h"
#include "orvo.h"
#include "sonovar_api.h"

namespace {

int parse(const std::string &text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return parse_score(buf.data(), static_cast<int>(text.size()));
}

Symbol *sym(const char *name) { return lookup(strsave(name)); }

std::string allMessages() {
    std::string all;
    for (const char *p = get_print(); *p; p += std::strlen(p) + 1) all += std::string(p) + "|";
    return all;
}

// What the probe function saw on its last call.
std::vector<int> seenKinds;
std::vector<int> seenArrayLens;
std::vector<int> seenHandleCounts;
int probeCalls = 0;

double probe(const Arg args[], int nargs) {
    ++probeCalls;
    seenKinds.clear();
    seenArrayLens.clear();
    seenHandleCounts.clear();
    for (int i = 0; i < nargs; ++i) {
        seenKinds.push_back(args[i].type());
        if (args[i].type() == Arg::Array) seenArrayLens.push_back(static_cast<ArgArray *>(args[i])->len);
        if (args[i].type() == Arg::HandleKind) seenHandleCounts.push_back(static_cast<Handle>(args[i])->refcount);
    }
    return nargs;
}

// A constant field handle of its first argument.
Handle constfield(const Arg args[], int nargs) {
    return createPFieldHandle(new ConstPField(nargs > 0 ? static_cast<double>(args[0]) : 0.0));
}

Handle nullhandle(const Arg[], int) { return nullptr; }

class OrvoEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sonovarmain();
        maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
        addNumberfunc("probe", probe);
        addHandlefunc("constfield", constfield);
        addHandlefunc("nullhandle", nullhandle);
    }
    void SetUp() override {
        orvo_memflush(nullptr, 0, nullptr);
        Option::print(3);
        MMPrint::clear();
    }
    void TearDown() override { orvo_memflush(nullptr, 0, nullptr); }
};

TEST_F(OrvoEngine, ArgumentsReachTheEngineByKind) {
    EXPECT_EQ(parse("r = probe(1, 'a', {1, 2, 3}, {})"), 0);
    EXPECT_EQ(sym("r")->v.number, 4);
    EXPECT_EQ(seenKinds, (std::vector<int>{Arg::Number, Arg::String, Arg::Array, Arg::Array}));
    EXPECT_EQ(seenArrayLens, (std::vector<int>{3, 0}));

    probeCalls = 0;
    EXPECT_EQ(parse("r = probe({1, 'a'})"), 0);
    EXPECT_EQ(probeCalls, 0);
    EXPECT_NE(allMessages().find("can't pass a mixed-type list to an Sonovar function"), std::string::npos);

    EXPECT_EQ(parse("string s r = probe(s)"), 0);
    EXPECT_EQ(probeCalls, 1);
    EXPECT_EQ(seenKinds, (std::vector<int>{Arg::None}));
    EXPECT_NE(allMessages().find("call_external_function: probe(): invalid argument type"), std::string::npos);
}

TEST_F(OrvoEngine, HandlesAreHeldOncePerHolder) {
    ASSERT_EQ(parse("h = constfield(3)"), 0);
    Handle h = sym("h")->v.handle;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->refcount, 1);
    // During a call the argument collection holds one more; afterwards the
    // count is what it was.
    ASSERT_EQ(parse("probe(h)"), 0);
    ASSERT_EQ(seenHandleCounts.size(), 1u);
    EXPECT_GE(seenHandleCounts[0], 2);
    EXPECT_EQ(h->refcount, 1);
    ASSERT_EQ(parse("g = h k = {h}"), 0);
    EXPECT_EQ(h->refcount, 3);
}

TEST_F(OrvoEngine, MakeTableYieldsAHandleHeldOnce) {
    ASSERT_EQ(parse("ampenv = maketable(\"line\", 1000, 0,1, 1,0)"), 0);
    Symbol *s = sym("ampenv");
    ASSERT_EQ(s->type, OrvoHandleType) << allMessages();
    EXPECT_EQ(s->v.handle->refcount, 1);
}

TEST_F(OrvoEngine, ArithmeticOnFieldHandlesBuildsFields) {
    ASSERT_EQ(parse("t = constfield(0.5) x = 7500 * t * 2 y = t - 1 z = -t w = t ** 2 v = t + t"), 0);
    auto value = [](const char *name) {
        Symbol *s = sym(name);
        EXPECT_EQ(s->type, OrvoHandleType) << name;
        return static_cast<PField *>(s->v.handle->ptr)->doubleValue(0.0);
    };
    EXPECT_DOUBLE_EQ(value("x"), 7500.0);
    EXPECT_DOUBLE_EQ(value("y"), -0.5);
    EXPECT_DOUBLE_EQ(value("z"), -0.5);
    EXPECT_DOUBLE_EQ(value("w"), 0.25);
    EXPECT_DOUBLE_EQ(value("v"), 1.0);
    // The intermediate handle went with its tree; the field lives on in x.
    ASSERT_EQ(parse("zero = constfield(0) d = t / zero m = constfield(7) % constfield(0)"), 0);
    EXPECT_DOUBLE_EQ(value("d"), 1e18);
    EXPECT_DOUBLE_EQ(value("m"), 0.0);
    ASSERT_EQ(parse("e = t % 0"), 0);
    EXPECT_EQ(sym("e")->type, OrvoVoidType);
    EXPECT_NE(allMessages().find("division by zero in '%'"), std::string::npos);
}

TEST_F(OrvoEngine, ArithmeticRefusesHandlesWithoutAField) {
    ASSERT_EQ(parse("n = nullhandle() a = n * 2"), 0);
    EXPECT_EQ(sym("a")->type, OrvoVoidType);
    ASSERT_EQ(parse("i = MAXBANG(100) b = i * 2 c = 'x' + i"), 0);
    EXPECT_EQ(sym("b")->type, OrvoVoidType);
    EXPECT_NE(allMessages().find("can't operate on a string and a handle"), std::string::npos);
}

TEST_F(OrvoEngine, PrintIsTheBuiltInNotTheEngineFunction) {
    Option::print(5);
    ASSERT_EQ(parse("print(7) probe(1)"), 0);
    const std::string all = allMessages();
    EXPECT_EQ(all.rfind("7\n|", 0), 0u) << all;
    EXPECT_EQ(all.find("print:  "), std::string::npos) << all;
    EXPECT_NE(all.find("probe:  "), std::string::npos) << all;
}

TEST_F(OrvoEngine, TheHostsScoreLinesRun) {
    EXPECT_EQ(parse("ampenv = maketable(\"line\", 1000, 0,1, 1,0)"), 0);
    EXPECT_EQ(parse("outsk = 0"), 0);
    EXPECT_EQ(parse("MMODALBAR(outsk, 0.5, 7500.000000*ampenv, cpsmidi(64.000000), 0.100000, 0.5, 0, 0.5)  outsk += 0.200000"), 0);
    EXPECT_DOUBLE_EQ(sym("outsk")->v.number, 0.2);
    EXPECT_EQ(parse("MAXBANG(2.600000) "), 0);
}

TEST_F(OrvoEngine, EndSignalFiresDuringThe19thPull) {
    ASSERT_EQ(parse("MAXBANG(0.2)"), 0);
    std::vector<short> block(512 * 2);
    int firedAt = 0;
    for (int pull = 1; pull <= 25 && !firedAt; ++pull) {
        pullTraverse(nullptr, block.data());
        if (check_bang()) firedAt = pull;
    }
    EXPECT_EQ(firedAt, 19);
}

TEST_F(OrvoEngine, TwoThreadsParseOneAtATime) {
    ASSERT_EQ(parse("x = 0"), 0);
    auto work = [] {
        for (int i = 0; i < 1000; ++i) parse("x = x + 1");
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(sym("x")->v.number, 2000);
}

}  // namespace
