// Where finished notes are destroyed: never on the audio thread's calls
// (pullTraverse, flush_sched), only by the score side, as the next parse
// starts. The test instrument counts its live notes.
#include "engine_fixture.h"
#include "parse_lock.h"
#include "render_helpers.h"

namespace {

// Parses `count` CONST notes of 3 ms, all starting in the first block.
void parseShortNotes(int count) {
    std::string score;
    for (int i = 0; i < count; ++i) score += "CONST(0, 0.003, 1)\n";
    ASSERT_EQ(0, sonovar_test::parse(score.c_str()));
}

}  // namespace

// With nothing left to play, however many blocks follow, the notes wait for
// the next parse, which destroys them all.
TEST_F(EngineTest, FinishedNotesWaitForTheNextParse) {
    const int before = testinst::g_live;
    parseShortNotes(100);
    pull();  // the block the notes are scheduled from
    pull();  // they play and end in this one
    EXPECT_EQ(before + 100, testinst::g_live.load());
    for (int b = 0; b < 100; ++b) pull();  // nothing sounds
    EXPECT_EQ(before + 100, testinst::g_live.load());
    ASSERT_EQ(0, sonovar_test::parse(""));
    EXPECT_EQ(before, testinst::g_live.load());
}

// A flush takes every note out of play at once, whether waiting to start or
// sounding; the next parse destroys them with the finished ones.
TEST_F(EngineTest, FlushDropsEveryNoteAndTheNextParseDestroysThem) {
    const int before = testinst::g_live;
    parseShortNotes(10);
    ASSERT_EQ(0, sonovar_test::parse("CONST(0, 10, 0)  CONST(5, 1, 1)"));
    for (int b = 0; b < 5; ++b) pull();
    EXPECT_EQ(before + 12, testinst::g_live.load());
    flush_sched();
    const std::vector<short> block = pull();
    for (short s : block) EXPECT_EQ(0, s);
    EXPECT_EQ(before + 12, testinst::g_live.load());
    ASSERT_EQ(0, sonovar_test::parse(""));
    EXPECT_EQ(before, testinst::g_live.load());
}

// A note made by makeinstrument never plays: it goes as soon as nothing
// holds its handle, so a loop that makes and drops 40,000 of them, four
// parses over, leaves none behind.
TEST_F(EngineTest, AnUnplayedNoteGoesWithItsLastHandle) {
    const int before = testinst::g_live;
    for (int parse = 0; parse < 4; ++parse) {
        ASSERT_EQ(0, sonovar_test::parse(R"(
            for (i = 0; i < 10000; i += 1) {
                h = makeinstrument("CONST", 0, 1, 5)
                h = 0
            }
            makeinstrument("CONST", 0, 1, 5)
            kept = makeinstrument("CONST", 0, 1, 5)
        )"));
        EXPECT_EQ(before + 1, testinst::g_live.load()) << parse;  // `kept`
    }
    ASSERT_EQ(0, sonovar_test::parse("kept = 0"));
    EXPECT_EQ(before, testinst::g_live.load());
}

// Calls from outside the score language (the call listener's) run as a parse
// does, and like a parse destroy the notes that have ended first: a host
// driven by them alone holds no more than their last notes.
TEST_F(EngineTest, CallsRunAsAParseDestroyFinishedNotesFirst) {
    const int before = testinst::g_live;
    const auto makeNotes = [](void *) {
        for (int i = 0; i < 50; ++i) {
            std::vector<Arg> a = nums({0, 0.003, 1});
            Sonovar::dispatch("CONST", a.data(), (int) a.size(), nullptr);
        }
    };
    orvo_run_as_parse(makeNotes, nullptr);
    for (int b = 0; b < 5; ++b) pull();
    EXPECT_EQ(before + 50, testinst::g_live.load());
    orvo_run_as_parse(makeNotes, nullptr);
    EXPECT_EQ(before + 50, testinst::g_live.load());  // the first 50 are gone
    for (int b = 0; b < 5; ++b) pull();
    orvo_run_as_parse([](void *) {}, nullptr);
    EXPECT_EQ(before, testinst::g_live.load());
}
