// The budget of bytes that the buffers of all notes alive share: notes hold
// bytes when they are made, give them back when they are destroyed, and a
// note that would pass the budget (the option note_memory) is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Instrument.h"
#include "Option.h"
#include "Sonovar.h"
#include "allocated_bytes.h"
#include "engine_fixture.h"
#include "heap.h"
#include "message.h"
#include "sonovar_api.h"
#include "sox_files.h"
#include "stringids.h"
#include "testing.h"

namespace {

// HOLD(start, dur, bytes): holds `bytes` of the budget and plays silence.
class Hold : public Instrument {
public:
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], n > 1 ? p[1] : 0.0, this) == -1) return -1;
        if (holdBytes(n > 2 ? p[2] : 0.0) == -1) return -1;
        return static_cast<int>(nSamps());
    }
    int run() override {
        const float silence[MAXBUS] = {};
        for (int i = 0; i < framesToRun(); ++i) {
            rtaddout(silence);
            increment();
        }
        return framesToRun();
    }
};

Instrument *makeHOLD() {
    Instrument *inst = new Hold;
    inst->set_bus_config("HOLD");
    return inst;
}

rt_item g_hold = {nullptr, makeHOLD, "HOLD"};

class NoteMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        if (!Sonovar::findInstrument("HOLD")) addrtInst(&g_hold);
        flush_sched();
        Option::noteMemory(1LL << 30);
        reset_print();
    }
    void TearDown() override {
        flush_sched();
        Option::noteMemory(1LL << 30);
    }
    static int setOption(const char *text) { return Option::set_option(1, &text); }
};

TEST_F(NoteMemoryTest, TheDefaultBudgetIsAGigabyte) { EXPECT_EQ(Option::noteMemory(), 1073741824LL); }

TEST_F(NoteMemoryTest, TheOptionSetsTheBudget) {
    EXPECT_EQ(setOption("note_memory = 1000"), 0);
    EXPECT_EQ(Option::noteMemory(), 1000);
    const struct {
        const char *text;
        const char *message;
    } refused[] = {
        {"note_memory = 0", "*** FATAL ERROR [set_option]:  \"note_memory\" value must be > 0\n"},
        {"note_memory = -5", "*** FATAL ERROR [set_option]:  \"note_memory\" value must be > 0\n"},
        {"note_memory = 1GB", "*** FATAL ERROR [set_option]:  Trouble parsing value \"1GB\"\n"},
    };
    for (const auto &c : refused) {
        reset_print();
        EXPECT_EQ(setOption(c.text), -1) << c.text;
        EXPECT_EQ(sonovar_test::messages(), std::vector<std::string>{c.message}) << c.text;
        EXPECT_EQ(Option::noteMemory(), 1000) << c.text;
    }
}

TEST_F(NoteMemoryTest, ANoteThatWouldPassTheBudgetIsRefusedUntilNotesEnd) {
    ASSERT_EQ(sonovar_test::parse("set_option(\"note_memory = 1000\")"), 0);
    const long long before = Instrument::heldBytesTotal();
    ASSERT_EQ(before, 0);
    // Two notes of 400 bytes fit; a third would make 1,200.
    EXPECT_EQ(sonovar_test::parse("HOLD(0, 0.05, 400) HOLD(0, 0.05, 400)"), 0);
    EXPECT_EQ(Instrument::heldBytesTotal(), 800);
    EXPECT_EQ(sonovar_test::allMessages(), "");
    sonovar_test::parse("h = HOLD(0, 0.05, 400)");
    EXPECT_EQ(sonovar_test::allMessages(),
              "*** FATAL ERROR [HOLD]:  Not enough note memory: the note needs 400 bytes and 800 of the "
              "budget of 1000 bytes are in use (option note_memory).\n");
    EXPECT_EQ(Instrument::heldBytesTotal(), 800);
    // A note that fits what is left is taken.
    EXPECT_EQ(sonovar_test::parse("HOLD(0, 0.05, 200)"), 0);
    EXPECT_EQ(Instrument::heldBytesTotal(), 1000);

    // Once the notes have played out their bytes are free again.
    sonovar_test::pull(10);
    EXPECT_EQ(Instrument::heldBytesTotal(), 0);
    reset_print();
    EXPECT_EQ(sonovar_test::parse("HOLD(0, 0.05, 400) HOLD(0, 0.05, 400)"), 0);
    EXPECT_EQ(sonovar_test::allMessages(), "");
    EXPECT_EQ(Instrument::heldBytesTotal(), 800);
    // Dropping the schedule frees them as well.
    flush_sched();
    sonovar_test::pull(1);
    EXPECT_EQ(Instrument::heldBytesTotal(), 0);
}

TEST_F(NoteMemoryTest, GrowthWhilePlayingStaysWithinTheBudget) {
    Option::noteMemory(1000);
    Instrument *note = RefCounted::ref(makeHOLD());
    double p[3] = {0, 0.1, 100};
    ASSERT_EQ(note->init(p, 3), 4410);
    EXPECT_TRUE(Instrument::growBytes(note, 500));
    EXPECT_EQ(Instrument::heldBytesTotal(), 600);
    EXPECT_FALSE(Instrument::growBytes(note, 500));  // 1,100 would pass it
    EXPECT_EQ(Instrument::heldBytesTotal(), 600);
    EXPECT_EQ(sonovar_test::allMessages(), "");  // the render thread says nothing
    RefCounted::unref(note);
    EXPECT_EQ(Instrument::heldBytesTotal(), 0);
}

// Notes dropped before they start free their buffers: a killed note leaves
// the scheduler at once and goes with its handle, and a flushed one goes at
// the next parse. Under a budget of 4 MB, delay lines of 5 seconds (under
// 1 MB each) are made 40 times over, each killed in the same text or
// flushed by the host: every one is made, and after each text the memory in
// use passes the budget by no more than what every note has outside it. A
// note that is never scheduled (makeinstrument) holds its bytes, killed or
// not, until it goes: kept in a list, those past the budget are refused.
TEST_F(NoteMemoryTest, NotesDroppedBeforeTheyStartFreeTheirBuffers) {
    if (!sonovar_test::haveSox()) GTEST_SKIP() << "sox missing";
    sonovar_test::SoxDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string in = dir.make(
        "in.wav", {"-n", "-r", "44100", "-c", "1", "-b", "16", "in.wav", "synth", "0.1", "sine", "440"});
    ASSERT_FALSE(in.empty());
    constexpr long kBudget = 4000000;
    constexpr long kOutside = 1000000;
    // Ten seconds ahead, 10 ms of the input through a delay of 5 seconds.
    const std::string fields = "10, 0, 0.01, 1, 5, 0.5, 1, 0, 0.5";
    std::string killed, made, kept = "l = {}\n";
    for (int i = 0; i < 40; ++i) {
        killed += "n = iwrap(\"DELAY\", " + fields + ") killit(n)\n";
        const std::string li = "l[" + std::to_string(i) + "]";
        kept += li + " = makeinstrument(\"DELAY\", " + fields + ") killit(" + li + ")\n";
    }
    for (int i = 0; i < 4; ++i) made += "DELAY(" + fields + ")\n";
    std::vector<std::string> flushed;
    for (int i = 0; i < 10; ++i) flushed.insert(flushed.end(), {made, "flush"});
    const struct {
        const char *what;
        std::vector<std::string> texts;  // "" parses nothing; "flush" flushes
        bool refused;
    } cases[] = {
        {"40 notes killed in one text, and again two parses later", {killed, "", "", killed}, false},
        {"4 notes flushed, ten times over", flushed, false},
        {"40 unscheduled notes killed and kept", {kept}, true},
    };
    for (const auto &c : cases) {
        flush_sched();
        ASSERT_EQ(sonovar_test::parse(("l = 0 n = 0 rtinput(\"" + in + "\")").c_str()), 0)
            << sonovar_test::allMessages();
        Option::noteMemory(kBudget);
        reset_print();
        const long before = sonovar_test::allocatedBytes();
        long most = 0;
        for (const std::string &text : c.texts) {
            if (text == "flush") {
                flush_sched();
                continue;
            }
            EXPECT_EQ(sonovar_test::parse(text.c_str()), 0) << c.what;
            EXPECT_LE(Instrument::heldBytesTotal(), kBudget) << c.what;
            most = std::max(most, sonovar_test::allocatedBytes() - before);
        }
        EXPECT_EQ(sonovar_test::said("Not enough note memory"), c.refused)
            << c.what << sonovar_test::allMessages();
        EXPECT_LE(most, kBudget + kOutside) << c.what;
    }
    // The kept notes go with their list, and with them their bytes.
    ASSERT_EQ(sonovar_test::parse("l = 0 n = 0"), 0);
    EXPECT_EQ(Instrument::heldBytesTotal(), 0);
}

// A note made by makeinstrument goes as soon as nothing holds its handle,
// in the text that made it as in any later one: from the next statement on
// its bytes are free and the score draws into the table it read again.
// While anything holds it (a list here) it stays, bytes and all. The note,
// a DELAY of 10 s, holds 4 bytes for each of its 441,002 samples; a probe
// that needs more than the whole budget (20 s) is refused naming the bytes
// in use, and another 10 s note fits only once the first has gone.
TEST_F(NoteMemoryTest, AMakeinstrumentNoteGoesWithItsLastHandleInTheTextThatMadeIt) {
    const std::string make = "makeinstrument(\"DELAY\", 0, 0, 1, t, 10, 0.5, 0)";
    const struct {
        const char *what;
        std::string earlier, text;  // the text after `earlier`, which may be ""
        bool kept;
    } cases[] = {
        {"made in an earlier text", "m = " + make, "m = 0", false},
        {"made and dropped in one statement list", "", "m = " + make + "\nm = 0", false},
        {"in a block", "", "{ m = " + make + "\nm = 0 }", false},
        {"in a loop's body", "", "for (i = 0; i < 1; i += 1) { m = " + make + "\nm = 0 }", false},
        {"held by a list", "", "l = {" + make + ", 2}\nl = 0", false},
        {"never held", "", make, false},
        {"still held by a list", "", "m = " + make + "\nl = {m}\nm = 0", true},
    };
    const std::string probe =
        "\nDELAY(0, 0, 1, 1, 20, 0.5, 0)\n"
        "print(getPFval(d))\nprint(samptable(t, \"nointerp\", 2))\n"
        "n = makeinstrument(\"DELAY\", 0, 0, 1, 1, 10, 0.5, 0)";
    const auto refusal = [](const char *needs, const char *inUse) {
        return std::string("*** FATAL ERROR [DELAY]:  Not enough note memory: the note needs ") + needs +
               " bytes and " + inUse + " of the budget of 2000000 bytes are in use (option note_memory).\n";
    };
    const std::vector<std::string> gone = {refusal("3528008", "0"), "1\n", "0.9\n"};
    const std::vector<std::string> kept = {
        refusal("3528008", "1764008"),
        "*** ERROR [modtable]: A draw field read by the score drew nothing: notes alive read its table, and "
        "only they draw into it until they are gone.\n",
        "0\n", "0\n", refusal("1764008", "1764008")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sonovar_test::parse("set_option(\"note_memory = 2000000\")\n"
                                      "bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\")\n"
                                      "t = maketable(\"literal\", \"nonorm\", 5, 0, 0, 0, 0, 0)\n"
                                      "d = modtable(t, \"draw\", \"literal\", 2, 0.9)"),
                  0);
        if (!c.earlier.empty()) {
            ASSERT_EQ(sonovar_test::parse(c.earlier.c_str()), 0);
            ASSERT_EQ(Instrument::heldBytesTotal(), 1764008);
        }
        reset_print();
        EXPECT_EQ(sonovar_test::parse((c.text + probe).c_str()), 0);
        EXPECT_EQ(sonovar_test::messages(), c.kept ? kept : gone);
        // The note alive after the text: the second, or the first, kept.
        EXPECT_EQ(Instrument::heldBytesTotal(), 1764008);
        ASSERT_EQ(sonovar_test::parse("l = 0 n = 0"), 0);
        EXPECT_EQ(Instrument::heldBytesTotal(), 0);
    }
}

// One string of 896 KB, held by one variable, is the band type of every
// band of MULTEQ notes that wait to start, under a budget of 100 KB. The
// notes are all made (their filters are outside the budget) and share the
// one copy of the text in the table of string ids: the memory in use grows
// by the score's string (a block of 1 MB) and that copy, and by what every
// note has of its own (its fields: about 120 KB for 1,005 of them), never
// by a copy a field. Once the notes are gone, a flush lets go of the text.
TEST_F(NoteMemoryTest, NotesThatReadOneStringShareOneCopyOfIt) {
    constexpr long kText = 7L << 17;  // "lowpass" doubled 17 times
    constexpr long kOwn = 150000;     // a note's own, its fields with it
    constexpr long kNames = 8192;     // the short texts of the calls, a block of the list by id
    const struct { int notes, bands; } cases[] = {{4, 200}, {400, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.notes) + " notes of " + std::to_string(c.bands) + " bands");
        flush_sched();
        ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
        const std::size_t tableBefore = string_id_bytes();
        std::string bands;
        for (int b = 0; b < c.bands; ++b) bands += ", s, 1000, 1, 0, 0";
        std::string text =
            "set_option(\"note_memory = 100000\")\n"
            "bus_config(\"MULTEQ\", \"aux 0-1 in\", \"out 0-1\")\n"
            "s = \"lowpass\"\nfor (i = 0; i < 17; i += 1) { s = s + s }\n";
        for (int n = 0; n < c.notes; ++n) text += "MULTEQ(10, 0, 1, 1, 0" + bands + ")\n";
        text += "print(len(s))\n";
        reset_print();
        const long before = sonovar_test::allocatedBytes();
        ASSERT_EQ(sonovar_test::parse(text.c_str()), 0);
        const long grown = sonovar_test::allocatedBytes() - before;
        EXPECT_TRUE(sonovar_test::said(std::to_string(kText) + "\n")) << sonovar_test::allMessages();
        EXPECT_FALSE(sonovar_test::said("FATAL")) << sonovar_test::allMessages();
        EXPECT_EQ(Sonovar::rtHeap->size(), c.notes);
        EXPECT_LE(grown, (1L << 20) + kText + c.notes * kOwn);
        EXPECT_LE(string_id_bytes() - tableBefore, string_id_entry_bytes(kText) + kNames);
        // The notes go (flushed, destroyed at the next parse), then the text.
        flush_sched();
        ASSERT_EQ(sonovar_test::parse("s = 0 orvo_memflush()"), 0);
        EXPECT_EQ(string_id_bytes(), tableBefore);
    }
}

// A note's string p-field is the table's copy of its text: 800 waiting
// MULTEQ notes, each given a new joined band type of 512 KB, hold the
// table's one copy of it, as notes given the type in one variable do, not
// one string a note (before, each note's string was kept until the flush:
// 800 MB).
TEST_F(NoteMemoryTest, ANoteHoldsOnlyTheTablesCopyOfAStringItWasGiven) {
    const std::string setup =
        "bus_config(\"MULTEQ\", \"aux 0-1 in\", \"out 0-1\")\n"
        "big = \"x\"\nfor (i = 0; i < 19; i += 1) { big = big + big }\n";
    const auto held = [&](const std::string &body, int notes) {
        flush_sched();
        EXPECT_EQ(sonovar_test::parse("big = 0 s = 0 orvo_memflush()"), 0);
        const long before = sonovar_test::allocatedBytes();
        reset_print();
        EXPECT_EQ(sonovar_test::parse((setup + body).c_str()), 0);
        EXPECT_FALSE(sonovar_test::said("FATAL")) << sonovar_test::allMessages();
        EXPECT_EQ(Sonovar::rtHeap->size(), notes);
        return sonovar_test::allocatedBytes() - before;
    };
    const long empty = held("n = len(big)", 0);
    const long shared = held(
        "s = \"lowshelf\" + big\nfor (i = 0; i < 800; i += 1) { MULTEQ(10, 0, 1, 1, 0, s, 300, 0.7, -9, 0) }",
        800);
    const long joined = held(
        "for (i = 0; i < 800; i += 1) { MULTEQ(10, 0, 1, 1, 0, \"lowshelf\" + big, 300, 0.7, -9, 0) }", 800);
    EXPECT_LT(joined, empty + (100L << 20));
    EXPECT_LT(joined, shared + (4L << 20));
    flush_sched();
    ASSERT_EQ(sonovar_test::parse("big = 0 orvo_memflush()"), 0);
}

// A note that reads a string keeps it across a flush of the score's
// variables; once the note is gone the next flush lets go of it, and its id
// reads as no text. A note whose string the table of string ids has no
// room for is refused, and the notes and texts already there stay.
TEST_F(NoteMemoryTest, ANoteKeepsTheStringsItReadsAcrossAFlush) {
    flush_sched();
    const char *type = "lowshelf, kept by a note";
    ASSERT_EQ(sonovar_test::parse("bus_config(\"MULTEQ\", \"aux 0-1 in\", \"out 0-1\")\n"
                                  "MULTEQ(10, 0, 1, 1, 0, \"lowshelf, kept by a note\", 300, 0.7, -9, 0)\n"
                                  "orvo_memflush()"),
              0);
    const double id = string_to_id(type);
    ASSERT_EQ(Sonovar::rtHeap->size(), 1);
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
    EXPECT_STREQ(string_from_id(id), type);

    const std::size_t bound = string_id_bound_for_tests(string_id_bytes() + 1000);
    reset_print();
    const std::string big(2000, 'x');
    ASSERT_EQ(sonovar_test::parse(("bus_config(\"MULTEQ\", \"aux 0-1 in\", \"out 0-1\")\n"
                                   "MULTEQ(10, 0, 1, 1, 0, \"" +
                                   big +
                                   "\", 300, 0.7, -9, 0)\n"
                                   "MULTEQ(10, 0, 1, 1, 0, \"lowshelf, kept by a note\", 300, 0.7, -9, 0)")
                                      .c_str()),
              0);
    EXPECT_TRUE(sonovar_test::said("*** FATAL ERROR [MULTEQ]:  A new string of 2000 characters is refused: "))
        << sonovar_test::allMessages();
    EXPECT_EQ(Sonovar::rtHeap->size(), 2);
    string_id_bound_for_tests(bound);

    flush_sched();
    ASSERT_EQ(sonovar_test::parse("orvo_memflush()"), 0);
    EXPECT_EQ(string_from_id(id), nullptr);
}

}  // namespace
