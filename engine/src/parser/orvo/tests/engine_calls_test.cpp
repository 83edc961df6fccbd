// Calls from score text into the engine: argument conversion, handle
// references, arithmetic on parameter-field handles, the end signal, and
// parses from two threads and from inside a parse.
#include <gtest/gtest.h>

#include <cmath>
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
        if (args[i].type() == Arg::HandleKind)
            seenHandleCounts.push_back(static_cast<Handle>(args[i])->refcount);
    }
    return nargs;
}

// A constant field handle of its first argument.
Handle constfield(const Arg args[], int nargs) {
    return createPFieldHandle(new ConstPField(nargs > 0 ? static_cast<double>(args[0]) : 0.0));
}

Handle nullhandle(const Arg[], int) { return nullptr; }

// The text of its string argument after the first character (a place inside
// the argument), or a text of its own when given none.
const char *tail(const Arg args[], int nargs) {
    const char *s = nargs > 0 ? static_cast<const char *>(args[0]) : nullptr;
    return s && *s ? s + 1 : "own";
}

class OrvoEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sonovarmain();
        maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
        addNumberfunc("probe", probe);
        addHandlefunc("constfield", constfield);
        addHandlefunc("nullhandle", nullhandle);
        addStringfunc("tail", tail);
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
    EXPECT_NE(allMessages().find("call_external_function: probe(): invalid argument type"),
              std::string::npos);
}

// A string given to a call lasts as long as the call: once it returns the
// language holds only what its values hold.
TEST_F(OrvoEngine, AStringGivenToACallGoesWithItsLastHolder) {
    ASSERT_EQ(parse("for (i = 0; i < 100; i += 1) { r = probe(\"a\" + i, \"b\" + i) }"), 0);
    EXPECT_EQ(seenKinds, (std::vector<int>{Arg::String, Arg::String}));
    EXPECT_EQ(orvo_live_strings(), 0);
    // A variable that holds the string passed keeps it.
    ASSERT_EQ(parse("s = \"kept\" + 1\nr = probe(s)\nn = len(s)"), 0);
    EXPECT_EQ(orvo_live_strings(), 1);
    EXPECT_EQ(sym("n")->v.number, 5);
    EXPECT_STREQ(sym("s")->v.string, "kept1");
}

// A result that points into an argument outlives the argument: the value is
// a copy, counted like any joined string; a result of the engine's own is
// the engine's pointer.
TEST_F(OrvoEngine, AStringResultInsideAnArgumentOutlivesIt) {
    ASSERT_EQ(parse("t = tail(\"x\" + \"hello\")\nu = \"pad\" + \"ding\"\nn = len(t)\nsame = 0 if (t == "
                    "\"hello\") { same = 1 }"),
              0)
        << allMessages();
    EXPECT_EQ(sym("n")->v.number, 5);
    EXPECT_EQ(sym("same")->v.number, 1);
    EXPECT_STREQ(sym("t")->v.string, "hello");
    EXPECT_EQ(orvo_live_strings(), 2);  // t and u
    ASSERT_EQ(parse("t = 0 u = 0 l = {tail(\"-\" + \"listed\"), tail()}\nprint(l)"), 0);
    EXPECT_EQ(orvo_live_strings(), 1);
    EXPECT_NE(allMessages().find("[\"listed\", \"own\"]"), std::string::npos) << allMessages();
    ASSERT_EQ(parse("l = 0"), 0);
    EXPECT_EQ(orvo_live_strings(), 0);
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
    Option::print(4);  // the undefined-name advice shows from this level on
    EXPECT_EQ(parse("ampenv = maketable(\"line\", 1000, 0,1, 1,0)"), 0);
    EXPECT_EQ(parse("outsk = 0"), 0);
    EXPECT_EQ(parse("MMODALBAR(outsk, 0.5, 7500.000000*ampenv, cpsmidi(64.000000), 0.100000, 0.5, 0, 0.5)  "
                    "outsk += 0.200000"),
              0);
    EXPECT_DOUBLE_EQ(sym("outsk")->v.number, 0.2);
    EXPECT_EQ(parse("MAXBANG(2.600000) "), 0);
    EXPECT_EQ(allMessages().find("undefined"), std::string::npos) << allMessages();

    // The bar sounds from the block after the next pull: start 0 lands one
    // 512-frame block ahead, and 0.5 s is 22050 frames.
    std::vector<short> block(512 * 2);
    double early = 0, late = 0;
    bool mirrored = true;
    for (int pull = 0; pull < 45; ++pull) {
        pullTraverse(nullptr, block.data());
        for (int f = 0; f < 512; ++f) {
            const int frame = pull * 512 + f;
            const double v = std::fabs(static_cast<double>(block[2 * f]));
            mirrored = mirrored && block[2 * f] == block[2 * f + 1];
            if (frame < 512 || frame >= 512 + 22050)
                EXPECT_EQ(v, 0) << frame;
            else if (frame < 512 + 4410)
                early = std::fmax(early, v);
            else if (frame >= 512 + 22050 - 4410)
                late = std::fmax(late, v);
        }
    }
    EXPECT_TRUE(mirrored);  // pan 0.5
    EXPECT_GT(early, 100);
    EXPECT_LT(late, early / 4);  // the line table takes the level to 0

    // The call's value is the note; a name the engine lacks gives no note
    // and the advice this test looks for above.
    ASSERT_EQ(parse("note = MMODALBAR(0, 0.1, 1000, 440, 0.7, 0.5, 0, 0.5) none = NOSUCHBAR(0, 0.1)"), 0);
    ASSERT_EQ(sym("note")->type, OrvoHandleType);
    EXPECT_NE(sym("note")->v.handle, nullptr);
    EXPECT_NE(sym("none")->type, OrvoHandleType);
    EXPECT_NE(allMessages().find("Note: \"NOSUCHBAR\" is an undefined function or instrument.\n"),
              std::string::npos)
        << allMessages();
    flush_sched();
}

// A function the engine has that refuses what it was given says so once; it
// is not then looked for among the instruments as well.
TEST_F(OrvoEngine, ARefusedCallIsNotAlsoAnUndefinedName) {
    Option::print(4);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"r = cpspch({1, 2})", "cpspch: arguments must be numbers or strings."},
        {"r = cpsmidi({60})", "cpsmidi: arguments must be numbers or strings."},
        {"r = ampdb(1, {2})", "ampdb: arguments must be numbers or strings."},
    };
    for (const auto &c : cases) {
        MMPrint::clear();
        EXPECT_EQ(parse(c.first), 0) << c.first;
        const std::string all = allMessages();
        EXPECT_NE(all.find(c.second), std::string::npos) << c.first << ": " << all;
        EXPECT_EQ(all.find("is an undefined function or instrument"), std::string::npos)
            << c.first << ": " << all;
    }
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

// Score text that reaches parse_score again from inside a parse.
double reparse(const Arg[], int) { return parse("nested = 1"); }

TEST_F(OrvoEngine, ParseFromInsideAParseIsRefusedNotAwaited) {
    addNumberfunc("reparse", reparse);
    ASSERT_EQ(parse("r = reparse() after = 2"), 0);
    EXPECT_EQ(sym("r")->v.number, 1);
    EXPECT_EQ(sym("nested"), nullptr);
    EXPECT_EQ(sym("after")->v.number, 2);
    EXPECT_NE(
        allMessages().find("*** ERROR [parser-yyerror]: near line 1: parse_score called while parsing\n"),
        std::string::npos)
        << allMessages();
    // The lock went with the outer parse.
    EXPECT_EQ(parse("later = 3"), 0);
    EXPECT_EQ(sym("later")->v.number, 3);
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
