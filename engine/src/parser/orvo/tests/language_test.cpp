// The score language end to end: score text through parse_score, then the
// variables it left, the messages it printed and the value it returned.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Option.h"
#include "Sonovar.h"
#include "message.h"
#include "orvo.h"
#include "sonovar_api.h"

namespace {

struct Case {
    std::vector<std::string> texts;                         // sent one parse_score call each
    int result;                                             // of the last call
    std::vector<std::pair<std::string, std::string>> vars;  // name, printed value ("undeclared")
    std::vector<std::string> messages;                      // each must appear
    std::vector<std::string> absent = {};                   // none may appear
};

std::string show(OrvoType type, OrvoValue v, int depth = 0) {
    char buf[64];
    switch (type) {
    case OrvoFloatType:
        std::snprintf(buf, sizeof buf, "%.12g", v.number);
        return buf;
    case OrvoStringType:
        return v.string ? std::string("\"") + v.string + "\"" : "null-string";
    case OrvoHandleType:
        return v.handle ? "handle" : "null-handle";
    case OrvoListType: {
        if (!v.list) return "null-list";
        if (depth > 3) return "[...]";
        std::string s = "[";
        for (int i = 0; i < v.list->len; ++i) {
            if (i) s += ", ";
            s += show(v.list->data[i].type, v.list->data[i].value, depth + 1);
        }
        return s + "]";
    }
    default:
        return "void";
    }
}

std::string var(const char *name) {
    Symbol *s = lookup(strsave(name));
    return s ? show(s->type, s->v) : "undeclared";
}

std::string allMessages() {
    std::string all;
    for (const char *p = get_print(); *p; p += std::strlen(p) + 1) all += std::string(p) + "|";
    return all;
}

int parse(const std::string &text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return parse_score(buf.data(), static_cast<int>(text.size()));
}

void fresh() {
    orvo_memflush(nullptr, 0, nullptr);
    MMPrint::clear();
}

void startEngine() {
    // The engine's vocabulary names orvo_memflush; registering it first
    // makes sure score text reaches this one.
    addLegacyfunc("orvo_memflush", orvo_memflush);
    sonovarmain();
}

void runCases(const std::vector<Case> &cases, int printLevel = 3) {
    startEngine();
    maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
    for (const Case &c : cases) {
        fresh();
        Option::print(printLevel);
        int r = 0;
        for (const std::string &t : c.texts) r = parse(t);
        const std::string where = "text: " + c.texts.back();
        EXPECT_EQ(r, c.result) << where;
        for (const auto &[name, value] : c.vars)
            EXPECT_EQ(var(name.c_str()), value) << where << " var " << name;
        const std::string msgs = allMessages();
        for (const std::string &m : c.messages)
            EXPECT_NE(msgs.find(m), std::string::npos) << where << "\nwanted: " << m << "\ngot: " << msgs;
        for (const std::string &m : c.absent)
            EXPECT_EQ(msgs.find(m), std::string::npos) << where << "\nunwanted: " << m << "\ngot: " << msgs;
    }
    fresh();
}

const std::string kSyntax1 = "*** ERROR [parser-yyerror]: near line 1: syntax error\n";

TEST(Orvo, StatementsAndErrorRecovery) {
    runCases({
        {{""}, 0, {}, {}},
        {{"x = 1 y = 2"}, 0, {{"x", "1"}, {"y", "2"}}, {}},
        {{"x = 1 + ; y = 2"}, 0, {{"x", "undeclared"}, {"y", "2"}}, {kSyntax1}},
        {{"x = f(1 y = 2"}, 1, {{"x", "undeclared"}, {"y", "undeclared"}}, {kSyntax1}},
        {{"1 + 2"}, 1, {}, {kSyntax1}},
        {{"x = 0 if (x) y = 1; else y = 2"}, 0, {{"y", "2"}}, {kSyntax1}},
        {{"x = 1 ;; y = 2"}, 0, {{"x", "1"}, {"y", "2"}}, {kSyntax1}},
        {{"x = 1e5"}, 1, {{"x", "1"}}, {kSyntax1}},
        {{"x = 1.e5 y = .5E2 z = 12. w = 1.5e-3"},
         0,
         {{"x", "100000"}, {"y", "50"}, {"z", "12"}, {"w", "0.0015"}},
         {}},
        {{"x = 0 while (x < ) y = 1; z = 2"}, 0, {{"z", "void"}}, {kSyntax1}},
        {{"x = 0 while (x < ) y = 1; z = 2", "z = 3"}, 0, {{"z", "3"}}, {}},
        {{"x = 1\n\n  y = "}, 1, {{"x", "1"}}, {"*** ERROR [parser-yyerror]: near line 3: syntax error\n"}},
        {{"x = 1 y"}, 1, {{"x", "1"}}, {kSyntax1}},
        {{"a = 1 b = 2 c = a < b < c"}, 1, {}, {kSyntax1}},
    });
}

TEST(Orvo, PrecedenceAndGrouping) {
    runCases({
        {{"x = 7 % 3 + 1 y = -2 ** 2 z = 2 ** 3 ** 2"}, 0, {{"x", "3"}, {"y", "4"}, {"z", "64"}}, {}},
        {{"x = 2 * 7 % 4 y = 7 % 5 % 3 z = 1 + 2 * 3 w = (1 + 2) * 3"},
         0,
         {{"x", "6"}, {"y", "1"}, {"z", "7"}, {"w", "9"}},
         {}},
        {{"a = 1 b = 0 c = 0 r = (a || b && c)"}, 0, {{"r", "1"}}, {}},
        {{"a = 0 b = 0 c = 0 r = (a == b && c)"}, 0, {{"r", "0"}}, {}},
        {{"a = 2 b = 1 r = (!a == b)"}, 0, {{"r", "0"}}, {}},
        {{"a = 1 r = (!a < 3)"}, 0, {{"r", "0"}}, {}},
        {{"a = 2 b = 2 c = 1 r = (a == b == c)"}, 0, {{"r", "1"}}, {}},
        {{"r = (1 < 2 == 3 > 2)"}, 0, {{"r", "1"}}, {}},
        {{"x = 1 if x < 3 y = 1"}, 0, {{"y", "1"}}, {}},
        {{"x = 5 if (x > 3) if (x > 9) y = 1 else y = 2"}, 0, {{"y", "2"}}, {}},
        {{"r = (true) s = (false) if true t = 1 if false u = 1"},
         0,
         {{"r", "1"}, {"s", "0"}, {"t", "1"}, {"u", "void"}},
         {}},
        {{"r = (1 and 0) s = (1 or 0) t = (not 0) u = (1 <> 2) v = (~1)"},
         0,
         {{"r", "0"}, {"s", "1"}, {"t", "1"}, {"u", "1"}, {"v", "0"}},
         {}},
    });
}

TEST(Orvo, BlocksListsAndDeclarations) {
    runCases({
        {{"{ x = 1 }"}, 0, {{"x", "1"}}, {}},
        {{"a = { } b = {1, 2} x = 3 c = { x }"}, 0, {{"a", "[]"}, {"b", "[1, 2]"}, {"c", "[3]"}}, {}},
        {{"float a, b"}, 0, {{"a", "0"}, {"b", "0"}}, {}},
        {{"string s handle h t = s u = h"}, 0, {{"t", "void"}, {"u", "void"}}, {}},
        {{"x = 3 float x"}, 0, {{"x", "3"}}, {"variable redefined: x (near line 1)"}},
        {{"x = {1} float x"}, 0, {{"x", "0"}}, {"variable redefined: x"}},
        {{"y = q + 1"}, 0, {{"y", "1"}}, {"*** ERROR [parser]: 'q' is not declared (near line 1)\n"}},
        {{"q += 1 q[0] = 1 z = q[0]"}, 0, {{"q", "undeclared"}}, {"'q' is not declared"}},
        {{"x = 1", "y = x + 1"}, 0, {{"y", "2"}}, {}},
        {{"ab = 1 ba = 2"}, 0, {{"ab", "1"}, {"ba", "2"}}, {}},
        {{"x = 0 if (1) { x = x + 1 x = x + 1 }"}, 0, {{"x", "2"}}, {}},
        {{"x = 0 while (x < 10) x = x + 1"}, 0, {{"x", "10"}}, {}},
        {{"s = 0 for (i = 0; i < 4; i += 1) s += i"}, 0, {{"s", "6"}}, {}},
        {{"x = 0 if (0) f(x = 5)"}, 0, {{"x", "0"}}, {}, {"undefined"}},
        {{"if (0 && g(y = 1)) z = 1"}, 0, {{"y", "void"}, {"z", "void"}}, {}},
        {{"if 1.e-16 y = 1 else y = 2"}, 0, {{"y", "2"}}, {}},
    });
}

TEST(Orvo, ScannerDetails) {
    runCases({
        {{"s = '\\n' n = len(s)"}, 0, {{"n", "2"}}, {}},
        {{"/* open", "x = 5 */ y = 1"}, 0, {{"x", "undeclared"}, {"y", "1"}}, {}},
        {{"/* a /* b */ c */ y = 1"}, 0, {{"y", "1"}}, {}},
        {{"# x = 1", "y = 1"}, 0, {{"y", "undeclared"}}, {}},
        {{"// x = 1 /* still a line comment\ny = 2"}, 0, {{"x", "undeclared"}, {"y", "2"}}, {}},
        {{"x = 1 \" y = 2"},
         0,
         {{"x", "1"}, {"y", "2"}},
         {"*** ERROR [parser-yyerror]: near line 1: invalid character\n"}},
        {{"s = 'a\n\nb' z = q"}, 0, {{"s", "\"a\n\nb\""}}, {"'q' is not declared (near line 3)"}},
        {{"s = 'say \"hi\"' t = \"it's\""}, 0, {{"s", "\"say \"hi\"\""}, {"t", "\"it's\""}}, {}},
        {{"env.amp2 = 1 a_1 = 2"}, 0, {{"env.amp2", "1"}, {"a_1", "2"}}, {}},
        {{"x = 1 $ y = 2"}, 0, {{"y", "2"}}, {"invalid character"}},
    });
}

TEST(Orvo, SubscriptsAndLists) {
    runCases({
        {{"x = {1, 2, 4} y = x[1.5] a = x[-1]"}, 0, {{"y", "3"}, {"a", "4"}}, {}, {"negative index"}},
        {{"x = {1, 2, 4} b = x[-2]"}, 0, {{"b", "4"}}, {"negative index ... returning last element"}},
        {{"x = {1, 2, 4} c = x[7]"},
         0,
         {{"c", "4"}},
         {"attempt to index past the end of list ... returning last element"}},
        {{"x = {1, 'a'} y = x[0.5]"}, 0, {{"y", "1"}}, {}},
        {{"x = {} x[3] = 5"}, 0, {{"x", "[0, 0, 0, 5]"}}, {}},
        {{"y = 0 y[0] = 1"}, 0, {{"y", "0"}}, {"attempt to index a variable that's not a list"}},
        {{"x = {1, 2} z = x z[0] = 9"}, 0, {{"x", "[9, 2]"}}, {}},
        {{"x = {1, 2} x[-1] = 7 x[1.5] = 8"},
         0,
         {{"x", "[1, 8]"}},
         {"list index must be integer ... correcting"}},
        {{"x = {1} y = x['a']"}, 0, {{"y", "void"}}, {"list index must be a number"}},
        {{"s = 'a' s += 1"}, 0, {{"s", "\"a\""}}, {"can only use '+=' with numbers"}},
        {{"x = 5 x -= 1 x *= 3 x /= 2"}, 0, {{"x", "6"}}, {}},
        {{"x = {} y = x[0]"}, 0, {{"y", "void"}}, {"attempt to index an empty list"}},
        {{"x = {} x[1023] = 1 x[1024] = 2 n = len(x)"},
         0,
         {{"n", "1024"}},
         {"exceeded maximum number of items for a list"}},
        // A list met again inside itself prints as [...]; a list held twice
        // but not inside itself prints its items each time.
        {{"x = {0} x[0] = x print(x)"}, 0, {}, {"[[...]]\n"}},
        {{"L = {1, 2} L[2] = L print(L)"}, 0, {}, {"[1, 2, [...]]\n|"}},
        {{"L = {1} L[1] = {L, 2} printf('%l %z\\n', L, L)"}, 0, {}, {"[1, [[...], 2]] [1, [[...], 2]]\n|"}},
        {{"a = {1} b = {a, {a}, a} print(b)"}, 0, {}, {"[[1], [[1]], [1]]\n|"}},
        {{"x = {{{{{{{{{{{{{{{{1}}}}}}}}}}}}}}}}"},
         0,
         {},
         {"stack overflow: too many nested function calls"}},
    });
}

TEST(Orvo, ListLiteralLimits) {
    std::string items;
    for (int i = 0; i < 1025; ++i) items += (i ? ", " : "") + std::to_string(i);
    runCases({
        {{"x = {" + items + "} n = len(x)"},
         0,
         {{"n", "1024"}},
         {"exceeded maximum number of items for a list"}},
        {{"for (i = 0; i < 40000; i += 1) x = {i}", "for (i = 0; i < 40000; i += 1) x = {i}"},
         0,
         {{"x", "[39999]"}},
         {},
         {"Bailing"}},
    });
}

TEST(Orvo, LoopsRunUntilTheirConditionEnds) {
    const std::string bail =
        "Bailing out due to suspected infinite loop on empty code block\n(e.g., \"while (1) {}\").";
    runCases({
        // Loops that build lists run to the end, and so do later loops.
        {{"for (i = 0; i < 100000; i += 1) { c = {1} } print(i) n = 0 for (k = 0; k < 3; k += 1) n += 1"},
         0,
         {{"i", "100000"}, {"n", "3"}, {"c", "[1]"}},
         {"100000\n"},
         {"Bailing"}},
        // An empty body is no sign of an endless loop when the condition
        // does the work.
        {{"i = 0 while ((i += 1) < 60000) {}"}, 0, {{"i", "60000"}}, {}, {"Bailing"}},
        // Nothing in these can ever change their condition: each is left,
        // and the text goes on with its next loop.
        {{"while (1) {} x = 1 while (x < 2) { {x} } n = 0 for (k = 0; k < 3; k += 1) n += 1"},
         0,
         {{"n", "3"}},
         {bail + " (near line 1)"}},
        {{"for (k = 0; k < 1; {}) {} n = 0 while (n < 3) n += 1"}, 0, {{"n", "3"}, {"k", "0"}}, {bail}},
    });
}

// A failed evaluation inside a loop leaves a number as it was, wherever the
// expression stands (assigned, a list item, a call's argument), while a
// string, handle or list it gave last round is let go of and reads as void.
TEST(Orvo, AFailedEvaluationKeepsANumberWhereverItStands) {
    const std::string loop =
        " for (i = 0; i < 2; i += 1) { y = M[1]  z = {M[1]}"
        "  printf(\"round %d: %t %d %t\\n\", i, y, len(z), z[0])"
        "  printf(\"arg %t\\n\", M[1])  M = 5 }";
    runCases(
        {
            {{"M = {1, 2}" + loop},
             0,
             {{"y", "2"}, {"z", "[2]"}},
             {"round 0: float 1 float\n|arg float\n|round 1: float 1 float\n|arg float\n|"}},
            {{"M = {'a', 'b'}" + loop},
             0,
             {},
             {"round 0: string 1 string\n|arg string\n|round 1: void 1 void\n|arg void\n|"}},
        },
        1);
}

TEST(Orvo, Operators) {
    runCases({
        {{"a = 'a' + 1 b = 1.5 + 'x' c = 1234567 + '' d = 0.2 + ''"},
         0,
         {{"a", "\"a1\""}, {"b", "\"1.5x\""}, {"c", "\"1.23457e+06\""}, {"d", "\"0.2\""}},
         {}},
        {{"a = 'a' * 2"}, 0, {{"a", "void"}}, {"unsupported operation on a string"}},
        {{"a = -'a'"}, 0, {{"a", "void"}}, {"unsupported operation on a string"}},
        {{"a = {1, 2} * 3 b = 2 ** {1, 3} c = -{1, 'a'} d = 3 + {1} e = {7, 8} % 3"},
         0,
         {{"a", "[3, 6]"}, {"b", "[1, 9]"}, {"c", "[-1, \"a\"]"}, {"d", "[4]"}, {"e", "[1, 2]"}},
         {}},
        {{"a = 3 - {1, 2}"}, 0, {{"a", "void"}}, {"can't subtract a list from a number"}},
        {{"a = 3 / {1, 2}"}, 0, {{"a", "void"}}, {"can't divide a number by a list"}},
        {{"a = 7 % 2.9 x = -7 b = x % 2 c = 1 / 0"}, 0, {{"a", "1"}, {"b", "-1"}, {"c", "inf"}}, {}},
        {{"a = (0.1 + 0.2 == 0.3) b = (1.e-16 < 2.e-16)"}, 0, {{"a", "1"}, {"b", "0"}}, {}},
        {{"a = ('abc' == 'abc') b = ('abc' < 'abd')"},
         0,
         {{"a", "1"}, {"b", "0"}},
         {"can't compare this type of object"}},
        {{"a = (1 == '1')"}, 0, {{"a", "0"}}, {"attempt to compare objects having different types"}},
        {{"a = {1} + {2}"}, 0, {}, {"can't operate on two lists"}},
        {{"a = 'x' + {2}"}, 0, {}, {"can't operate on a string and a list"}},
        {{"a = {2} + 'x'"}, 0, {}, {"can't operate on a string"}},
        {{"string s a = s + 1"}, 0, {{"a", "void"}}, {"exct_operator: invalid type"}},
        // A remainder by a divisor that truncates to 0 is refused, not a trap.
        {{"a = 1 a = 7 % 0.5"}, 0, {{"a", "void"}}, {"division by zero in '%'"}},
        {{"a = {7} % 0"}, 0, {{"a", "void"}}, {"division by zero in '%'"}},
        {{"a = 1.e300 % 7 b = (-1.e300) % -1"}, 0, {{"a", "1"}, {"b", "0"}}, {}},
    });
}

TEST(Orvo, BuiltIns) {
    runCases({
        {{"print(1, \"a\", {2, 3})"}, 0, {}, {"1, \"a\", [2, 3]\n|"}},
        {{"print(0.1) print(1/3)"}, 0, {}, {"0.1\n|0.333333333333\n|"}},
        {{"r = printf('x=%d\\n', 3.9)"}, 0, {{"r", "0"}}, {"x=3\n|"}},
        {{"r = printf('%f', 1)"}, 0, {{"r", "0"}}, {"1|"}},
        {{"r = printf('%s', 1)"}, 0, {{"r", "-1"}}, {"printf: wrong argument type for format"}},
        {{"r = printf('%d')"}, 0, {{"r", "-1"}}, {"printf: not enough arguments for format string"}},
        {{"r = printf('100%%')"}, 0, {{"r", "-1"}}, {"printf: not enough arguments for format string"}},
        {{"r = printf('100%%', 1)"}, 0, {{"r", "-1"}}, {"printf: invalid format specifier"}},
        {{"r = printf('a\\qb')"}, 0, {{"r", "-1"}}, {"a\n|", "printf: invalid escape character"}},
        {{"r = printf(1)"}, 0, {{"r", "-1"}}, {"printf: first argument must be format string"}},
        {{"r = printf('%t %z %l %s', 1, 'a', {1}, 'b')"}, 0, {{"r", "0"}}, {"float \"a\" [1] b|"}},
        {{"a = len('abc') b = len({}) c = len(2) d = len(1, 2)"},
         0,
         {{"a", "3"}, {"b", "0"}, {"c", "1"}, {"d", "0"}},
         {"len: must have one argument"}},
        {{"a = index({1, \"a\", 2}, 2) b = index({1}, 1.0000001) c = index(3, 3) d = index({1, 'a'}, 'a')"},
         0,
         {{"a", "2"}, {"b", "-1"}, {"c", "-1"}, {"d", "1"}},
         {"index: first argument must be a list"}},
        {{"a = type(1) b = type('s') c = type({}) d = type(1, 2)"},
         0,
         {{"a", "\"float\""}, {"b", "\"string\""}, {"c", "\"list\""}, {"d", "\"\""}},
         {"type: must have one argument"}},
    });
    // At print level 0 nothing is written and printf does not look at its format.
    runCases({{{"print(1) r = printf('%s', 1)"}, 0, {{"r", "0"}}, {}, {"1\n", "printf"}}}, 0);
}

// A failed printf keeps what it wrote, ended by a newline. When it wrote
// nothing, no message is left where its warning is hidden (the default print
// level, 2, among them); where the warning shows, a newline sets it apart.
TEST(Orvo, AFailedPrintfThatWroteNothingLeavesNoMessageWhereItsWarningIsHidden) {
    const std::string unknown = "x = printf('%04d abc\\n', 5)";
    const std::string warning =
        "\n*** WARNING [parser]:  printf: invalid format specifier (near line 1)\n\n\n|";
    const struct {
        int level;
        std::string text, messages;
    } cases[] = {
        {1, unknown, ""},
        {2, unknown, ""},
        {2, "x = printf('%d')", ""},
        {2, "x = printf(1)", ""},
        {2, "x = printf('a\\qb')", "a\n|"},
        {3, unknown, "\n|" + warning},
        {3, "x = printf('a%04d', 5)", "a\n|" + warning},
    };
    startEngine();
    maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
    for (const auto &c : cases) {
        fresh();
        Option::print(c.level);
        EXPECT_EQ(parse(c.text), 0) << c.text;
        EXPECT_EQ(var("x"), "-1") << c.text;
        EXPECT_EQ(allMessages(), c.messages) << c.text << " at print level " << c.level;
    }
    fresh();
}

TEST(Orvo, MessagesStayInTheBoundedBuffer) {
    std::string big(40000, 'z');
    runCases({{{"s = '" + big + "' print(s) printf(s)"}, 1, {}, {"token too large, exceeds YYLMAX"}}});
    // Each print of a 2000-character string is one message of 2003
    // characters (the quotes and the newline) and 2004 bytes with its NUL.
    // The 32768-byte buffer keeps a printed message when it fits with its
    // NUL, the empty string that ends the list and the 2048 bytes kept for
    // errors: the k-th (from 0) fits while 2004 k + 2003 + 2 + 2048 <=
    // 32768, that is for k up to 14. So the first 15 prints are there whole,
    // 30060 bytes. The 16th has room for 32768 - 30060 - 2 - 2048 = 658
    // characters: 648 of its text, then " ...(cut)" and its newline. That
    // leaves nothing outside the reserve, so the other 24 are dropped.
    std::string half(2000, 'z');
    startEngine();
    maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
    fresh();
    Option::print(3);
    EXPECT_EQ(parse("s = '" + half + "' for (i = 0; i < 40; i += 1) print(s)"), 0);
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "\"" + half + "\"\n|";
    EXPECT_EQ(allMessages(), fifteen + "\"" + std::string(647, 'z') + " ...(cut)\n|");
    fresh();
}

// A text that comes out empty is not written: an empty message would end
// the buffer's listing and hide every message after it.
TEST(Orvo, AnEmptyTextWritesNothing) {
    startEngine();
    fresh();
    EXPECT_EQ(parse("print(\"before\")\nprintf(\"\")\nprint(\"after\")\ns = \"\"\nprintf(\"%s\", s)\n"
                    "printf(\"%s\", \"\")\nprint(\"after2\")"),
              0);
    EXPECT_EQ(allMessages(), "\"before\"\n|\"after\"\n|\"after2\"\n|");
    fresh();
}

// However much a score prints before it, an error still reaches the host:
// printed text leaves the buffer's last 2 KB to errors.
TEST(Orvo, AnErrorFollowsAnyAmountOfPrintedText) {
    // s holds 2^16 characters; L 1,000 strings of 64.
    const std::string setUp =
        "s = \"x\" for (i = 0; i < 16; i += 1) { s = s + s }\n"
        "t = \"y\" for (i = 0; i < 6; i += 1) { t = t + t }\n"
        "L = {} for (i = 0; i < 1000; i += 1) { L[i] = t }\n";
    const std::string error = "*** ERROR [parser]: 'undefinedname' is not declared (near line 1)\n\n|";
    startEngine();
    for (const char *printing : {"print(s)", "printf(\"%s\\n\", s)", "str_num(s, 1)", "print(L)",
                                 "for (i = 0; i < 3000; i += 1) { printf(\"line %d\\n\", i) }"}) {
        fresh();
        ASSERT_EQ(parse(setUp), 0);
        MMPrint::clear();
        EXPECT_EQ(parse(std::string(printing) + " w = undefinedname + 1"), 0);
        const std::string all = allMessages();
        EXPECT_GT(all.size(), 30000u) << printing;
        EXPECT_EQ(all.substr(all.size() - error.size()), error) << printing;
    }
    fresh();
}

// A message too long for its body is cut on a whole character and says
// so, whether the long text is a string passed to a function or a name.
TEST(Orvo, AMessageCutForLengthEndsOnAWholeCharacterWithTheMark) {
    startEngine();
    fresh();
    const int level = Option::print();
    // The euro sign would straddle byte 1,023 of the warning's body.
    EXPECT_EQ(parse("set_option(\"print = 4\")  system(\"" + std::string(1002, 'a') + "\xe2\x82\xac\")"), 0);
    const std::string warned = allMessages();
    const std::string warning =
        "\n*** WARNING [system]:  the system command " + std::string(995, 'a') + " ...(cut)\n\n|";
    ASSERT_GE(warned.size(), warning.size());
    EXPECT_EQ(warned.substr(warned.size() - warning.size()), warning);
    Option::print(level);
    fresh();
    const std::string name(1900, 'n');
    parse("w = " + name + " + 1");
    EXPECT_EQ(allMessages(), "*** ERROR [parser]: '" + name.substr(0, 1013) + " ...(cut)\n|");
    fresh();
}

TEST(Orvo, DeclarationOfTooManyNames) {
    std::string names;
    for (int i = 0; i < 205; ++i) names += (i ? ", v" : "v") + std::to_string(i);
    runCases({{{"float " + names}, 0, {{"v199", "0"}, {"v200", "undeclared"}}, {"at most 200 names"}}});
}

TEST(Orvo, IncludeFailuresEndTheTextNotTheProcess) {
    const std::string dir = ::testing::TempDir();
    const std::string self = dir + "orvo_self_include.sco";
    const std::string inc = dir + "orvo_include.sco";
    {
        FILE *f = std::fopen(self.c_str(), "w");
        std::fprintf(f, "include %s\n", self.c_str());
        std::fclose(f);
        f = std::fopen(inc.c_str(), "w");
        std::fprintf(f, "a = 1\nb = a + 1\n");
        std::fclose(f);
    }
    runCases({
        {{"x = 1;\ninclude /nonexistent/orvo.sco\ny = 2"},
         1,
         {{"x", "1"}, {"y", "undeclared"}},
         {"Unable to open include file \"/nonexistent/orvo.sco\""}},
        {{"include " + self + "\ny = 2"}, 1, {{"y", "undeclared"}}, {"Includes nested too deeply"}},
        {{"include " + inc + "\nc = b * 10", "d = 1"}, 0, {{"c", "20"}, {"d", "1"}}, {}},
    });
}

TEST(Orvo, ErrorsInAnIncludeNameItsFileAndLine) {
    const std::string dir = ::testing::TempDir();
    const std::string inner = dir + "orvo_inner.orvo", outer = dir + "orvo_outer.orvo";
    {
        FILE *f = std::fopen(inner.c_str(), "w");
        std::fprintf(f, "a = 1\nb = q + 1\nc = = 2;\nd = 4\n");
        std::fclose(f);
        f = std::fopen(outer.c_str(), "w");
        std::fprintf(f, "e = 5\ninclude %s\nf = r + 1\n", inner.c_str());
        std::fclose(f);
    }
    runCases({
        // Line 2 of the text includes a file of four lines: its errors are
        // counted within it, and the text's own lines go on from 2.
        {{"x = 1\ninclude " + inner + "\ny = s + 1\n"},
         0,
         {{"d", "4"}, {"y", "1"}},
         {"*** ERROR [parser]: 'q' is not declared (near line 2 of " + inner + ")\n",
          "*** ERROR [parser-yyerror]: near line 3 of " + inner + ": syntax error\n",
          "*** ERROR [parser]: 's' is not declared (near line 3)\n"}},
        // Nested: each level names its own file.
        {{"include " + outer + "\n\nz = t + 1"},
         0,
         {{"f", "1"}, {"z", "1"}},
         {"'q' is not declared (near line 2 of " + inner + ")\n",
          "'r' is not declared (near line 3 of " + outer + ")\n", "'t' is not declared (near line 3)\n"}},
    });
}

// An include that ends inside a statement: the error shows where the text
// goes on, but the statement that it cannot finish began in the file.
TEST(Orvo, AStatementLeftOpenByAnIncludeIsReportedInTheFile) {
    const std::string dir = ::testing::TempDir();
    const std::string open1 = dir + "orvo_open_call.orvo", open2 = dir + "orvo_open_lines.orvo";
    {
        FILE *f = std::fopen(open1.c_str(), "w");
        std::fprintf(f, "a = 1\nb = 2\nMMODALBAR(0, 1, 2");
        std::fclose(f);
        f = std::fopen(open2.c_str(), "w");
        std::fprintf(f, "a = 1\nc = print(1,\n2,\n");
        std::fclose(f);
    }
    runCases({
        {{"x = 1\ninclude " + open1 + "\ny = 2"},
         1,
         {{"x", "1"}, {"b", "2"}, {"y", "undeclared"}},
         {"*** ERROR [parser-yyerror]: near line 3 of " + open1 + ": syntax error\n"},
         {"near line 3: syntax error"}},
        {{"x = 1\ninclude " + open2 + "\n\ny = 2"},
         1,
         {{"a", "1"}, {"c", "undeclared"}},
         {"*** ERROR [parser-yyerror]: near line 2 of " + open2 + ": syntax error\n"},
         {"near line 4: syntax error"}},
        // At the end of the text too.
        {{"x = 1\ninclude " + open1},
         1,
         {{"b", "2"}},
         {"*** ERROR [parser-yyerror]: near line 3 of " + open1 + ": syntax error\n"}},
    });
}

TEST(Orvo, MemflushFromScoreWaitsForTheEndOfTheParse) {
    runCases({
        {{"x = 1 r = orvo_memflush() y = x"}, 0, {{"x", "undeclared"}, {"y", "undeclared"}}, {}},
        {{"x = 1", "orvo_memflush()", "z = x"}, 0, {}, {"'x' is not declared"}},
    });
}

TEST(Orvo, InternedStringsAreShared) {
    startEngine();
    fresh();
    parse("a = \"line\"");
    parse("b = \"line\"");
    Symbol *a = lookup(strsave("a")), *b = lookup(strsave("b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->v.string, b->v.string);
    fresh();
}

}  // namespace
