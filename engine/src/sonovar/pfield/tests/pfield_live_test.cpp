// Fields read by the score while sounding notes read them: once a note that
// reads a field has been set up, the score's readings give the field's
// latest value and move nothing; before that, and once no note alive reads
// it, they move it as always.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pfield_control.h"
#include "pfield_modifiers.h"
#include "pfield_random.h"
#include "pfield_test_support.h"
#include "tablemod.h"

using namespace pf_test;

namespace {

class LiveFields : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        reset_print();
    }
    void TearDown() override {
        flush_sched();
        sonovar_test::parse("");
    }
};

struct Channels {
    std::vector<short> left, right;
};

Channels pullChannels(int blocks) {
    Channels out;
    const std::vector<short> s = sonovar_test::pull(blocks);
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        out.left.push_back(s[i]);
        out.right.push_back(s[i + 1]);
    }
    return out;
}

int peak(const std::vector<short> &x) {
    int p = 0;
    for (short v : x) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

// A plays alone; then again with B set up on the same LFO a tenth of a
// second in (and the LFO read by getPFval around it), B starting after A
// ends. A's samples must be those it gave alone.
TEST_F(LiveFields, ASoundingNotesLfoDoesNotMoveWhenAnotherNoteIsSetUpWithIt) {
    ASSERT_EQ(0, sonovar_test::parse("lfoA = makeLFO(\"sine\", 5, 0, 1)\n"
                                     "WAVETABLE(0, 0.3, 20000 * lfoA, 440, 1)"));
    const Channels alone = pullChannels(40);
    ASSERT_GT(peak(alone.left), 5000);

    ASSERT_EQ(0, sonovar_test::parse("lfoB = makeLFO(\"sine\", 5, 0, 1)\n"
                                     "WAVETABLE(0, 0.3, 20000 * lfoB, 440, 1)"));
    Channels shared = pullChannels(10);
    ASSERT_EQ(0, sonovar_test::parse("x = getPFval(lfoB)\n"
                                     "WAVETABLE(0.5, 0.2, 20000 * lfoB, 660, 0)\n"
                                     "y = getPFval(lfoB)"));
    const Channels rest = pullChannels(30);
    shared.left.insert(shared.left.end(), rest.left.begin(), rest.left.end());
    shared.right.insert(shared.right.end(), rest.right.begin(), rest.right.end());
    EXPECT_EQ(alone.left, shared.left);
    EXPECT_EQ(0, peak(shared.right));

    // B sounds once it starts, on the LFO the notes move.
    EXPECT_GT(peak(pullChannels(40).right), 1000);
}

// Each kind of field that moves when read: a score reading of it moves it
// as a note's reading does until a note has read it on the render side, and
// after that gives the last value it gave and leaves it where it was. A twin
// made the same way and read only as a note reads it gives the values
// expected.
TEST_F(LiveFields, ScoreReadingsMoveAFieldOnlyUntilNotesPlayIt) {
    // A saw LFO under a modifier of the given kind.
    auto modified = [](const char *kind, double arg) {
        H saw(make(makeLFO, {"saw", 40, 1}));
        return make(makefilter, {saw.h, kind, arg});
    };
    const std::vector<std::pair<std::string, std::function<Handle()>>> kinds = {
        {"lfo",
         [] {
             return make(makeLFO, {"sine", 50, 0, 1});
         }},
        {"random",
         [] {
             return make(makerandom, {"linear", 200, 0, 1, 7});
         }},
        {"smooth", [&] { return modified("smooth", 60); }},
        {"delay", [&] { return modified("delay", 0.005); }},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.first);
        H field(kind.second()), twin(kind.second());
        ASSERT_TRUE(field && twin);
        {
            const PField::ScoreReads score;
            for (int i = 0; i < 20; ++i) ASSERT_EQ(twin(0.1), field(0.1)) << i;
        }
        // A note's reading (outside the score) hands the field over.
        const double last = twin(0.1);
        ASSERT_EQ(last, field(0.1));
        {
            const PField::ScoreReads score;
            for (int i = 0; i < 5; ++i) EXPECT_EQ(last, field(0.3)) << i;
            EXPECT_EQ(last, field.at(0));
        }
        for (int i = 0; i < 50; ++i) ASSERT_EQ(twin(0.1), field(0.1)) << i;
    }
}

// A drawing field draws when the score reads it only while no note that
// may be sounding reads its table; a note's reading always draws.
TEST_F(LiveFields, TheScoreDrawsIntoATableOnlyUntilNotesReadIt) {
    H t(table(std::vector<double>(11, 0.0)));
    H draw(make(modtable, {t.h, "draw", "literal", 5, 1.0, 4}));
    H other(make(modtable, {t.h, "draw", "literal", 2, 7.0}));
    H reversed(make(modtable, {t.h, "reverse"}));
    H drawReversed(make(modtable, {reversed.h, "draw", "literal", 9, 3.0}));
    ASSERT_TRUE(draw && other && drawReversed);
    const PField::ScoreReads score;
    // The drawing of the field's own description: slots 3..7 become 0, 0.5,
    // 1, 0.5, 0.
    EXPECT_EQ(1.0, draw(0.0));
    const double drawn[] = {0, 0, 0, 0, 0.5, 1, 0.5, 0, 0, 0, 0};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(drawn[i], t.at(i)) << i;

    // A note holding the drawing field makes the table live: another
    // drawing field over it, or over a field that lends its array, leaves
    // it alone when the score reads it.
    draw.f()->addReader();
    EXPECT_EQ(0.0, other(0.0));
    EXPECT_EQ(0.0, drawReversed(0.0));
    for (int i = 0; i < 11; ++i) EXPECT_EQ(drawn[i], t.at(i)) << i;

    // Once that note is gone the score draws again.
    draw.f()->dropReader();
    EXPECT_EQ(1.0, other(0.0));
    EXPECT_EQ(7.0, t.at(2));
}

TEST_F(LiveFields, ANotesReadingOfALiveTableDraws) {
    H t(table(std::vector<double>(11, 0.0)));
    H other(make(modtable, {t.h, "draw", "literal", 2, 7.0}));
    t.f()->addReader();
    EXPECT_EQ(1.0, other(0.0));
    EXPECT_EQ(7.0, t.at(2));
    t.f()->dropReader();
}

// The numbers the score printed since the last reset_print().
std::vector<double> printed() {
    std::vector<double> out;
    for (const std::string &m : sonovar_test::messages()) out.push_back(std::atof(m.c_str()));
    return out;
}

constexpr char kRefusedDraw[] =
    "A draw field read by the score drew nothing: notes alive read its table, and only they draw into it "
    "until they are gone.";

// An LFO whose only note has ended and been destroyed (at the next parse,
// or as the handle that held it goes) is the score's again: its readings
// step it along its wave, from where the note left it. A falling saw of
// 3 Hz from 0 to 1 read 1,000 times a second falls 0.003 a reading (and
// jumps up by 0.997 where it wraps).
TEST_F(LiveFields, AnLfoMovesForTheScoreAgainOnceItsNotesAreGone) {
    const double step = -3.0 / 1000.0;
    const auto expectSawSteps = [step](const std::vector<double> &v) {
        for (std::size_t i = 1; i < v.size(); ++i) {
            const double d = v[i] - v[i - 1];
            EXPECT_NEAR(d < 0 ? step : 1.0 + step, d, 1e-5) << i;
        }
    };
    const char *const threeReadings = "print(getPFval(ol))\nprint(getPFval(ol))\nprint(getPFval(ol))";

    // Destroyed as the next parse starts.
    ASSERT_EQ(0, sonovar_test::parse("control_rate(1000)\n"
                                     "ol = makeLFO(\"saw\", 3, 0, 1)\n"
                                     "WAVETABLE(0, 0.05, 20000 * ol, 440)"));
    ASSERT_GT(peak(pullChannels(20).right), 1000);
    reset_print();
    ASSERT_EQ(0, sonovar_test::parse(threeReadings));
    const std::vector<double> free = printed();
    ASSERT_EQ(3u, free.size()) << sonovar_test::allMessages();
    expectSawSteps(free);

    // Held by a handle after it ended: the score reads the value the note
    // left until the handle goes, then steps on from it.
    ASSERT_EQ(0, sonovar_test::parse("n = WAVETABLE(0, 0.05, 20000 * ol, 440)"));
    ASSERT_GT(peak(pullChannels(20).right), 1000);
    reset_print();
    ASSERT_EQ(0, sonovar_test::parse("print(getPFval(ol))\nprint(getPFval(ol))"));
    ASSERT_EQ(0, sonovar_test::parse((std::string("n = 0\n") + threeReadings).c_str()));
    const std::vector<double> held = printed();
    ASSERT_EQ(5u, held.size()) << sonovar_test::allMessages();
    EXPECT_EQ(held[0], held[1]);
    expectSawSteps({held.begin() + 1, held.end()});
}

// A table whose only note is gone (ended and destroyed at the next parse,
// or a note made by makeinstrument, which never plays, whose handle went)
// is drawn by the score again: a draw of 0.9 into slot 2 of five zeros
// reads 1, the table holds 0.9 there, and a note playing the table as its
// amplitude peaks at 0.9 of its scale.
TEST_F(LiveFields, TheScoreDrawsAgainOnceTheNotesReadingTheTableAreGone) {
    const struct {
        const char *name;
        const char *note;
        int blocks;
    } cases[] = {
        {"a note that ended", "WAVETABLE(0, 0.05, 10000 * t, 440)", 20},
        {"a dropped makeinstrument note", "m = makeinstrument(\"WAVETABLE\", 0, 1, 10000 * t, 440)\nm = 0",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, sonovar_test::parse("t = maketable(\"literal\", \"nonorm\", 5, 0, 0, 0, 0, 0)\n"
                                         "d = modtable(t, \"draw\", \"literal\", 2, 0.9)"));
        ASSERT_EQ(0, sonovar_test::parse(c.note));
        pullChannels(c.blocks);
        reset_print();
        ASSERT_EQ(0, sonovar_test::parse("print(getPFval(d))\nprint(samptable(t, \"nointerp\", 2))\n"
                                         "WAVETABLE(0, 1, 10000 * t, 440)"));
        EXPECT_EQ((std::vector<double>{1.0, 0.9}), printed()) << sonovar_test::allMessages();
        const int p = peak(pullChannels(100).right);
        EXPECT_GE(p, 8900);
        EXPECT_LE(p, 9000);
    }
}

// While a note reads the table, a score reading of a draw field over it
// draws nothing and says so at the default print level, once per reading;
// a new note set up with the draw field says nothing (it draws as it
// sounds).
TEST_F(LiveFields, AScoreDrawRefusedWhileNotesReadTheTableIsReported) {
    ASSERT_EQ(0, sonovar_test::parse("t = maketable(\"literal\", \"nonorm\", 5, 0, 0, 0, 0, 0)\n"
                                     "d = modtable(t, \"draw\", \"literal\", 2, 0.9)\n"
                                     "WAVETABLE(0, 1, 10000 * t, 440)"));
    pullChannels(5);
    reset_print();
    ASSERT_EQ(0, sonovar_test::parse("print(getPFval(d))\nprint(getPFval(d))"));
    const std::vector<std::string> m = sonovar_test::messages();
    ASSERT_EQ(4u, m.size()) << sonovar_test::allMessages();
    for (int i : {0, 2}) EXPECT_EQ(std::string("*** ERROR [modtable]: ") + kRefusedDraw + "\n", m[i]);
    for (int i : {1, 3}) EXPECT_EQ(0.0, std::atof(m[i].c_str())) << m[i];
    reset_print();
    ASSERT_EQ(0,
              sonovar_test::parse("print(samptable(t, \"nointerp\", 2))\nWAVETABLE(0, 0.1, 1000, 440, d)"));
    EXPECT_EQ((std::vector<double>{0.0}), printed()) << sonovar_test::allMessages();
}

// A score reading of a field that keeps a cache, once notes read it,
// computes without the cache and gives what the cached reading gives.
TEST_F(LiveFields, FieldsWithACacheGiveTheSameValuesToTheScore) {
    H grid(table({0.0, 1.0, 2.5}));
    H src(constant(1.4));
    H constrained(make(makefilter, {src.h, "constrain", grid.h, 1}));
    H transfer(table({0.0, 0.25, 1.0}));
    H mapped(make(makefilter, {src.h, "map", transfer.h, 0, 2}));
    ASSERT_TRUE(constrained && mapped);
    EXPECT_EQ(1.0, constrained(0.0));
    // Input 1.4 of 0..2 is position 0.7: 0.25 + 0.4 * 0.75 = 0.55, times 2.
    EXPECT_DOUBLE_EQ(1.1, mapped(0.0));
    const PField::ScoreReads score;
    EXPECT_EQ(1.0, constrained(0.0));
    EXPECT_DOUBLE_EQ(1.1, mapped(0.0));
}

}  // namespace
