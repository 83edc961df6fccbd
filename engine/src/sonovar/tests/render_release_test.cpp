// Where finished notes are destroyed: never in the block where they end, but
// by the score side (the next parse, a flush) or, once nothing sounds, by
// later pulls a few at a time. The test instrument counts its live notes.
#include "engine_fixture.h"
#include "render_helpers.h"

namespace {

// Parses `count` CONST notes of 3 ms, all starting in the first block.
void parseShortNotes(int count) {
    std::string score;
    for (int i = 0; i < count; ++i) score += "CONST(0, 0.003, 1)\n";
    ASSERT_EQ(0, sonovar_test::parse(score.c_str()));
}

}  // namespace

// With nothing left to play and no parse to come, the pulls that follow
// give the notes back, but not all in one block.
TEST_F(EngineTest, QuietBlocksDestroyFinishedNotesAFewAtATime) {
    const int before = testinst::g_live;
    parseShortNotes(100);
    pull();  // the block the notes are scheduled from
    pull();  // they play and end in this one
    EXPECT_EQ(before + 100, testinst::g_live.load());
    pull();  // nothing sounds
    EXPECT_LT(before, testinst::g_live.load());
    EXPECT_GT(before + 100, testinst::g_live.load());
    for (int b = 0; b < 100 && testinst::g_live > before; ++b) pull();
    EXPECT_EQ(before, testinst::g_live.load());
}

// A flush destroys the notes it drops and every finished one, whether
// waiting to start, sounding or done.
TEST_F(EngineTest, FlushDestroysEveryNote) {
    const int before = testinst::g_live;
    parseShortNotes(10);
    ASSERT_EQ(0, sonovar_test::parse("CONST(0, 10, 0)  CONST(5, 1, 1)"));
    for (int b = 0; b < 5; ++b) pull();
    EXPECT_EQ(before + 12, testinst::g_live.load());
    flush_sched();
    EXPECT_EQ(before, testinst::g_live.load());
    const std::vector<short> block = pull();
    for (short s : block) EXPECT_EQ(0, s);
}
