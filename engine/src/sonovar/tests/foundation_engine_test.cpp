#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Arg.h"
#include "Sonovar.h"
#include "allocated_bytes.h"
#include "engine_fixture.h"
#include "stringids.h"
#include "testing.h"

using sonovar_test::allMessages;
using sonovar_test::messages;

namespace {

TEST(EngineStart, BannerIsTheOnlyMessage) {
    EXPECT_EQ(sonovarmain(), 0);
    char banner[128];
    std::snprintf(banner, sizeof banner, "--------> %s %s <--------\n", "Sonovar-mm", "4.0.1.8");
    EXPECT_EQ(messages(), std::vector<std::string>{banner});
    EXPECT_EQ(Sonovar::rtInteractive.load(), 1);
    // A second creation does nothing.
    EXPECT_EQ(sonovarmain(), 0);
    EXPECT_EQ(messages().size(), 1u);
}

TEST(EngineStart, AudioParametersAreCheckedBeforeTheyAreStored) {
    sonovarmain();
    reset_print();
    struct Case {
        float sr;
        int chans, frames;
        const char *message;
    };
    const char *const kRateRange =
        "*** FATAL ERROR [rtsetparams]:  Sampling rate must be from 1000 to 768000 Hz.\n";
    const Case refused[] = {
        {0, 2, 512, "*** FATAL ERROR [rtsetparams]:  Sampling rate must be greater than 0.\n"},
        {-44100, 2, 512, "*** FATAL ERROR [rtsetparams]:  Sampling rate must be greater than 0.\n"},
        {44100, 65, 512, "*** FATAL ERROR [rtsetparams]:  You can only have up to 64 output channels.\n"},
        {44100, 0, 512, "*** FATAL ERROR [rtsetparams]:  You must have at least 1 output channel.\n"},
        {44100, -1, 512, "*** FATAL ERROR [rtsetparams]:  You must have at least 1 output channel.\n"},
        {44100, 2, 0, "*** FATAL ERROR [rtsetparams]:  Block size must be at least 1.\n"},
        {NAN, 2, 512, "*** FATAL ERROR [rtsetparams]:  Sampling rate must be greater than 0.\n"},
        {INFINITY, 2, 512, "*** FATAL ERROR [rtsetparams]:  Sampling rate must be greater than 0.\n"},
        {-INFINITY, 2, 512, "*** FATAL ERROR [rtsetparams]:  Sampling rate must be greater than 0.\n"},
        // Rates no instrument is built for.
        {1e-30f, 2, 512, kRateRange},
        {1, 2, 512, kRateRange},
        {999.99f, 2, 512, kRateRange},
        {768000.06f, 2, 512, kRateRange},
        {1e9f, 2, 512, kRateRange},
        {3e38f, 2, 512, kRateRange},
        {44100, 2, 8193, "*** FATAL ERROR [rtsetparams]:  Block size must be at most 8192 frames.\n"},
        {44100, 2, 1 << 30, "*** FATAL ERROR [rtsetparams]:  Block size must be at most 8192 frames.\n"},
        {44100, 2, INT_MAX, "*** FATAL ERROR [rtsetparams]:  Block size must be at most 8192 frames.\n"},
    };
    for (const Case &c : refused) {
        reset_print();
        EXPECT_EQ(maxmsp_rtsetparams(c.sr, c.chans, c.frames, nullptr, nullptr), -1);
        EXPECT_EQ(allMessages(), c.message);
        EXPECT_EQ(rtsetparams_was_called(), 0);
        EXPECT_EQ(Sonovar::SR, 0.0f);  // nothing stored
    }
    EXPECT_EQ(maxmsp_rtsetparams(44100, 64, 512, nullptr, nullptr), 0);
    EXPECT_EQ(rtsetparams_was_called(), 1);
    EXPECT_EQ(Sonovar::SR, 44100.0f);
    EXPECT_EQ(Sonovar::NCHANS, 64);
    EXPECT_EQ(Sonovar::RTBUFSAMPS, 512);
    EXPECT_TRUE(Option::record());
    // The ends of the range are rates like any other.
    for (float rate : {1000.0f, 768000.0f, 44100.0f}) {
        reset_print();
        EXPECT_EQ(maxmsp_rtsetparams(rate, 64, 512, nullptr, nullptr), 0) << rate;
        EXPECT_EQ(allMessages(), "") << rate;
        EXPECT_EQ(Sonovar::SR, rate);
    }
    // The buses are sized once.
    reset_print();
    EXPECT_EQ(maxmsp_rtsetparams(44100, 64, 256, nullptr, nullptr), -1);
    EXPECT_NE(allMessages().find("[rtsetparams]"), std::string::npos);
    EXPECT_EQ(Sonovar::RTBUFSAMPS, 512);
}

TEST(EngineStart, PullBeforeParametersDoesNothing) {
    sonovarmain();
    short block[1024];
    for (short &s : block) s = 7;
    pullTraverse(nullptr, block);
    pullTraverse(nullptr, nullptr);
    EXPECT_EQ(block[0], 7);
}

// Test score functions of each shape.
double g_seenP[kMaxLegacyArgs];
double g_seenPP[kMaxLegacyArgs];
int g_seenN = -1;
double legacyProbe(float *p, int n, double *pp) {
    g_seenN = n;
    for (int i = 0; i < kMaxLegacyArgs; ++i) {
        g_seenP[i] = p[i];
        g_seenPP[i] = pp[i];
    }
    return 42.5;
}
double legacyString(float *, int n, double *pp) {
    const char *s = n > 0 ? string_from_id(pp[0]) : nullptr;
    if (!s) return die("legacyString", "usage: legacyString(\"text\")");
    return static_cast<double>(std::string(s).size());
}
double numberProbe(const Arg args[], int n) { return n > 0 ? 2 * static_cast<double>(args[0]) : -1; }
const char *stringProbe(const Arg[], int) { return "hello"; }

// The most memory in use seen by t_peak since the last reset.
long g_peak = 0;
double peakProbe(const Arg[], int) {
    g_peak = std::max(g_peak, sonovar_test::allocatedBytes());
    return 0;
}

class DispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sonovar_test::startEngine();
        addLegacyfunc("t_legacy", legacyProbe);
        addLegacyfunc("t_string", legacyString);
        addNumberfunc("t_number", numberProbe);
        addStringfunc("t_stringret", stringProbe);
        addNumberfunc("t_peak", peakProbe);
    }
    void SetUp() override {
        Option::print(2);
        reset_print();
    }
};

TEST_F(DispatchTest, LegacyCallSeesFloatsDoublesAndZeros) {
    Arg args[3];
    args[0] = 1.25;
    args[1] = 0.1;
    args[2] = -3.0;
    Arg result;
    ASSERT_EQ(Sonovar::dispatch("t_legacy", args, 3, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 42.5);
    EXPECT_EQ(g_seenN, 3);
    EXPECT_EQ(g_seenPP[1], 0.1);
    EXPECT_EQ(g_seenP[1], static_cast<double>(0.1f));
    for (int i = 3; i < kMaxLegacyArgs; ++i) {
        ASSERT_EQ(g_seenP[i], 0.0);
        ASSERT_EQ(g_seenPP[i], 0.0);
    }
}

TEST_F(DispatchTest, LegacyStringsTravelAsIds) {
    Arg arg, result;
    arg = "seven c";
    ASSERT_EQ(Sonovar::dispatch("t_string", &arg, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 7.0);
    // A number where a string is expected is refused by the function.
    arg = 12345.0;
    ASSERT_EQ(Sonovar::dispatch("t_string", &arg, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), -1.0);
    EXPECT_NE(allMessages().find("usage: legacyString"), std::string::npos);
}

TEST_F(DispatchTest, LegacyCallRefusesListsAndTooManyArguments) {
    Arg list, result;
    ArgArray *a = new ArgArray{2, new double[2]{1, 2}};
    list = a;
    EXPECT_EQ(Sonovar::dispatch("t_legacy", &list, 1, &result), -1);
    EXPECT_EQ(allMessages(), "*** FATAL ERROR:  t_legacy: arguments must be numbers or strings.\n");

    std::vector<Arg> many(kMaxLegacyArgs + 1);
    for (Arg &m : many) m = 1.0;
    g_seenN = -1;
    EXPECT_EQ(Sonovar::dispatch("t_legacy", many.data(), static_cast<int>(many.size()), &result), -1);
    EXPECT_EQ(g_seenN, -1);  // never called
}

TEST_F(DispatchTest, NumberAndStringShapes) {
    Arg arg, result;
    arg = 4.0;
    ASSERT_EQ(Sonovar::dispatch("t_number", &arg, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 8.0);
    ASSERT_EQ(Sonovar::dispatch("t_stringret", nullptr, 0, &result), 0);
    EXPECT_TRUE(result == "hello");
}

TEST_F(DispatchTest, UnknownNameAdvisesOnlyAtLevelFour) {
    Arg result;
    EXPECT_EQ(Sonovar::dispatch("nosuch", nullptr, 0, &result), -1);
    EXPECT_EQ(allMessages(), "");
    Option::print(4);
    EXPECT_EQ(Sonovar::dispatch("nosuch", nullptr, 0, &result), -1);
    EXPECT_EQ(allMessages(), "Note: \"nosuch\" is an undefined function or instrument.\n");
}

TEST_F(DispatchTest, TraceAtLevelFive) {
    Option::print(5);
    Arg args[2], result;
    args[0] = 1.5;
    args[1] = "abc";
    ASSERT_EQ(Sonovar::dispatch("t_number", args, 2, &result), 0);
    const std::vector<std::string> expected = {std::string(28, '=') + "\n", "t_number:  1.5 \"abc\" \n"};
    EXPECT_EQ(messages(), expected);
}

TEST_F(DispatchTest, DuplicateRegistrationKeepsTheFirst) {
    Option::print(3);
    EXPECT_EQ(addNumberfunc("t_legacy", numberProbe), -1);
    EXPECT_EQ(allMessages(), "\n*** WARNING [addfunc]:  Function 't_legacy' already introduced\n\n");
    Arg arg, result;
    arg = 1.0;
    ASSERT_EQ(Sonovar::dispatch("t_legacy", &arg, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 42.5);
}

TEST_F(DispatchTest, InstrumentTableHoldsAllRecords) {
    int count = 0;
    for (rt_item *r = Sonovar::rt_list; r; r = r->next) ++count;
    EXPECT_EQ(count, 106);
    EXPECT_STREQ(Sonovar::rt_list->rt_name, "MIX");
    ASSERT_NE(Sonovar::findInstrument("VWAVE"), nullptr);
    EXPECT_EQ(Sonovar::findInstrument("VWAVE")->next, nullptr);
    EXPECT_EQ(Sonovar::findInstrument("NOSUCH"), nullptr);
}

TEST_F(DispatchTest, InertFunctions) {
    Arg result;
    ASSERT_EQ(Sonovar::dispatch("load", nullptr, 0, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 1.0);
    Arg args[3];
    args[0] = 22050.0;
    args[1] = 1.0;
    args[2] = 64.0;
    ASSERT_EQ(Sonovar::dispatch("rtsetparams", args, 3, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 0.0);
    EXPECT_EQ(Sonovar::SR, 44100.0f);
}

TEST_F(DispatchTest, ListenerFormConvertsResults) {
    double pp[1] = {3.0};
    EXPECT_EQ(dispatch("t_number", pp, 1, nullptr), 6.0);
    EXPECT_EQ(dispatch("nosuch", pp, 1, nullptr), -1.0);
    const double id = dispatch("t_stringret", pp, 0, nullptr);
    EXPECT_STREQ(string_from_id(id), "hello");
}

// Texts that each hand 100 distinct strings of 512 KB to stringify and keep
// none of them (x is a number), flushing at their end: after the fourth, and
// after the first given again, the engine holds no more than after the
// first, and the table of string ids no more than before them.
TEST_F(DispatchTest, StringsNoScoreKeepsGoAtTheFlush) {
    const auto text = [](char first) {
        return std::string(
                   "d = {\"0\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\", \"9\"}\nb = \"") +
               first +
               "\"\nfor (i = 0; i < 19; i += 1) { b = b + b }\n"
               "for (i = 0; i < 100; i += 1) { x = stringify(b + d[i / 10] + d[i % 10]) }\n"
               "orvo_memflush()\n";
    };
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
    const std::size_t table = string_id_bytes();
    std::vector<long> held;
    for (char first : {'A', 'B', 'C', 'D', 'A'}) {
        ASSERT_EQ(sonovar_test::parse(text(first).c_str()), 0) << allMessages();
        EXPECT_EQ(allMessages(), "");
        EXPECT_EQ(string_id_bytes(), table) << first;
        held.push_back(sonovar_test::allocatedBytes());
    }
    // One string of 512 KB is 1/100 of what a text makes.
    for (std::size_t i = 1; i < held.size(); ++i) EXPECT_LE(held[i], held[0] + (512 << 10)) << i;
    // The same text again within one text adds nothing.
    const double id = string_to_id("twice");
    const std::size_t bytes = string_id_bytes();
    EXPECT_EQ(string_to_id("twice"), id);
    EXPECT_EQ(string_id_bytes(), bytes);
}

// `big`, a string of 512 KB.
const char kBigString[] = "big = \"x\"\nfor (i = 0; i < 19; i += 1) { big = big + big }\n";

// A string given to a call lasts as long as the call: 1,500 new strings of
// 512 KB given to a legacy function one after the other hold no more than
// the language's own len() given them does (before, each was kept until
// the flush, in a block of 1 MB: 1.5 GB). The texts the table of string ids
// copied for the calls are one (the same text each time).
TEST_F(DispatchTest, AStringGivenToACallGoesWhenTheCallReturns) {
    const auto held = [](const std::string &loop) {
        EXPECT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
        const long before = sonovar_test::allocatedBytes();
        g_peak = before;
        EXPECT_EQ(sonovar_test::parse((kBigString + loop + "\nt_peak()").c_str()), 0) << allMessages();
        EXPECT_EQ(allMessages(), "");
        return std::max(g_peak, sonovar_test::allocatedBytes()) - before;
    };
    const long empty = held("n = len(big)");
    const long own = held("for (i = 0; i < 1500; i += 1) { t = len(big + \"x\") t_peak() }");
    const long call = held("for (i = 0; i < 1500; i += 1) { t = octlet(big + \"x\") t_peak() }");
    EXPECT_LT(call, empty + (100L << 20));
    // The call's string and the table's one copy of it, at most, beyond len().
    EXPECT_LT(call, own + (4L << 20));
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
}

// Texts the table of string ids refuses are not kept either: 100 distinct
// strings of 512 KB given to calls, of which the table has room for a few,
// hold the table's bound and the strings alive, no more.
TEST_F(DispatchTest, AStringTheTableRefusesGoesWithItsCall) {
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
    constexpr long kRoom = 8L << 20;
    const std::size_t bound = string_id_bound_for_tests(string_id_bytes() + kRoom);
    const long before = sonovar_test::allocatedBytes();
    g_peak = before;
    ASSERT_EQ(sonovar_test::parse(
                  (std::string(kBigString) + "for (i = 0; i < 100; i += 1) { t = octlet(big + i) t_peak() }")
                      .c_str()),
              0);
    EXPECT_TRUE(sonovar_test::said(" characters is refused")) << allMessages();
    EXPECT_LT(std::max(g_peak, sonovar_test::allocatedBytes()) - before, kRoom + (8L << 20));
    string_id_bound_for_tests(bound);
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
}

// The table of string ids filled with short texts takes no more real memory
// than its bound (kStringIdBytes) and counts no less than it takes; the
// flush gives all of it back, the index's buckets too.
TEST_F(DispatchTest, TheTableOfStringIdsKeepsItsBoundInRealMemory) {
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
    ASSERT_EQ(string_id_bound_for_tests(kStringIdBytes), kStringIdBytes);
    const long before = sonovar_test::allocatedBytes();
    const std::size_t counted = string_id_bytes();
    std::size_t texts = 0;
    char text[32];
    for (;; ++texts) {
        std::snprintf(text, sizeof text, "k%zu_%zu", texts / 1500, texts % 1500);
        if (string_to_id(text, "fill") == 0) break;
    }
    const long grown = sonovar_test::allocatedBytes() - before;
    EXPECT_TRUE(sonovar_test::said("A new string of ")) << allMessages();
    EXPECT_LE(string_id_bytes(), kStringIdBytes);
    EXPECT_LE(grown, static_cast<long>(kStringIdBytes) + (2L << 20));
    EXPECT_LE(grown, static_cast<long>(string_id_bytes() - counted) + (64L << 10));
    // A text of 10 characters is one block of 48 bytes, its place by id and
    // at most two buckets.
    EXPECT_GE(texts, kStringIdBytes / 72);
    reset_print();
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
    EXPECT_EQ(string_id_bytes(), counted);
    EXPECT_LE(sonovar_test::allocatedBytes() - before, 64L << 10);
}

// An id whose text has gone reads as no text, never as another one: a
// legacy function given its number sees no string, and the text given again
// gets a new id.
TEST_F(DispatchTest, AnIdWhoseTextHasGoneReadsAsNoText) {
    const double id = string_to_id("a text nothing keeps");
    ASSERT_STREQ(string_from_id(id), "a text nothing keeps");
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
    EXPECT_EQ(string_from_id(id), nullptr);
    Arg arg, result;
    arg = id;
    ASSERT_EQ(Sonovar::dispatch("t_string", &arg, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), -1.0);
    EXPECT_NE(allMessages().find("usage: legacyString"), std::string::npos);
    const double again = string_to_id("a text nothing keeps");
    EXPECT_GT(again, id);
    EXPECT_EQ(string_from_id(id), nullptr);
    EXPECT_STREQ(string_from_id(again), "a text nothing keeps");
}

// Past the table's bound a new text is refused with a message and the call
// that needed it fails; texts already there still work, and so does a new
// one that fits. Past the last id a new text is refused too.
TEST_F(DispatchTest, ANewStringPastTheBoundIsRefused) {
    Arg arg, result;
    arg = "kept";
    ASSERT_EQ(Sonovar::dispatch("t_string", &arg, 1, &result), 0);
    const std::size_t held = string_id_bytes();
    const std::size_t bound = string_id_bound_for_tests(held + 1000);
    reset_print();
    const std::string big(2000, 'x');
    arg = big.c_str();
    EXPECT_EQ(Sonovar::dispatch("t_string", &arg, 1, &result), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "*** FATAL ERROR [t_string]:  A new string of 2000 characters is refused: the "
                              "engine's string ids hold " +
                              std::to_string(held) + " of their " + std::to_string(held + 1000) +
                              " bytes (orvo_memflush lets go of the strings no note reads).\n"});
    arg = "kept";
    ASSERT_EQ(Sonovar::dispatch("t_string", &arg, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 4.0);
    arg = "a short new one";
    ASSERT_EQ(Sonovar::dispatch("t_string", &arg, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 15.0);
    string_id_bound_for_tests(bound);

    const double next = string_ids_next_for_tests(kLastStringId);
    reset_print();
    EXPECT_EQ(string_to_id("the last id", "t_string"), 4294967295.0);
    EXPECT_EQ(string_to_id("one past it", "t_string"), 0.0);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"*** FATAL ERROR [t_string]:  A new string is refused: every "
                                       "string id the engine can give (up to 4294967295) has been "
                                       "given.\n"});
    EXPECT_STREQ(string_from_id(4294967295.0), "the last id");
    string_ids_next_for_tests(next);
}

TEST(ArgValues, PrintInlineLinesValuesUp) {
    Option::print(2);
    reset_print();
    Arg values[4];
    values[0] = 1.5;
    values[1] = "abc";
    values[2] = static_cast<Handle>(nullptr);
    values[3] = new ArgArray{0, nullptr};
    MMPrint::MessageText line(2);
    for (const Arg &v : values) v.printInline(line);
    line.write(2, false);
    EXPECT_EQ(messages(), std::vector<std::string>{"1.5 \"abc\" NULL [] "});
}

// A call traced with a string longer than the room is cut at the room,
// with the mark and the newline the trace ends with.
TEST(ArgValues, TraceOfALongStringIsCut) {
    Option::print(5);
    reset_print();
    const std::string megabyte(1 << 20, 'm');
    Arg args[2];
    args[0] = 1.5;
    args[1] = megabyte.c_str();
    traceCall("H\n", "f", args, 2);
    // The header takes 3 bytes; the trace has the rest but the closing
    // empty string, its NUL and the 2 KB kept for errors.
    const std::string head = "f:  1.5 \"";
    const std::size_t room = 32768 - 3 - 2 - 2048;
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "H\n", head + std::string(room - head.size() - 10, 'm') + " ...(cut)\n"}));
    Option::print(2);
}

TEST(StringIds, RoundTripAndNonStrings) {
    const double a = string_to_id("alpha");
    EXPECT_GE(a, kFirstStringId);
    EXPECT_EQ(string_to_id("alpha"), a);
    EXPECT_NE(string_to_id("beta"), a);
    EXPECT_STREQ(string_from_id(a), "alpha");
    for (double v : {0.0, -1.0, 1048575.0, 1e300, a + 0.5, a + 1e9})
        EXPECT_EQ(string_from_id(v), nullptr) << v;
}

TEST(ArgValues, CopiesOwnTheirArrays) {
    Arg a;
    a = new ArgArray{3, new double[3]{1, 2, 3}};
    Arg b = a;  // deep copy
    Arg c;
    c = b;
    Arg d = std::move(c);
    EXPECT_EQ(c.type(), Arg::None);
    ArgArray *da = d;
    ArgArray *aa = a;
    ASSERT_NE(da, aa);
    EXPECT_EQ(da->data[2], 3.0);
    a = 1.0;  // frees its array; b and d keep theirs
    EXPECT_EQ(static_cast<ArgArray *>(b)->data[0], 1.0);
}

}  // namespace
