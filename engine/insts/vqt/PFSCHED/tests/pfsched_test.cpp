// PFSCHED drawing curves on p-field buses, heard through a small reader
// instrument whose output is its bus-driven field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonovar.h"
#include "StdInstrument.h"
#include "engine_fixture.h"

using namespace sonovar_test;

namespace {

// BUSREAD(start, dur, value): writes value x 20,000 to channel 0, read
// again every control period.
class BUSREAD : public StdInstrument {
public:
    // Returns the note's length in frames; a failed rtsetoutput refuses the note with -1.
    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        return static_cast<int>(nSamps());
    }
    int run() override {
        for (int f = 0; f < framesToRun(); ++f) {
            // p2 is read from the bus only when a control period is due, so between reads the last
            // value holds and the output moves in steps.
            if (updateDue()) {
                double p[3];
                update(p, 3);
                // Scales the bus value to the 16-bit range: a value of 0.5 writes 10,000.
                _value = static_cast<float>(p[2] * 20000.0);
            }
            emit(_value, 1.0f);
        }
        return framesToRun();
    }

private:
    float _value = 0.0f;
};

Instrument *makeBUSREAD() {
    Instrument *inst = new BUSREAD;
    inst->set_bus_config("BUSREAD");
    return inst;
}

rt_item g_busread{nullptr, makeBUSREAD, "BUSREAD"};

class Pfsched : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        // Registers BUSREAD only when the engine does not know it yet, so later tests in the same
        // process add it just once.
        if (!Sonovar::findInstrument("BUSREAD")) addrtInst(&g_busread);
        reset_print();
    }
};

TEST_F(Pfsched, ReaderFollowsALinearCurveOverTheNoteAndHoldsItsEnd) {
    ASSERT_EQ(0, parse("b = makeconnection(\"pfbus\", 1, 0) "
                       "PFSCHED(0, 2, 1, maketable(\"line\", \"nonorm\", 1000, 0,0, 1,1)) "
                       "BUSREAD(0, 2.5, b)"));
    // s holds interleaved stereo shorts, so index 2 * (512 + m) reads channel 0 at frame m,
    // counted from frame 512.
    const std::vector<short> s = pull(225);
    // Each read moves the curve 0.0005 (10 units), a 44.1-frame share of
    // the note; reads fall every 44 frames, so the curve runs up to 0.25 %
    // ahead.
    for (double t : {0.25, 0.5, 1.0, 1.5, 1.9}) {
        const int m = static_cast<int>(t * 44100);
        // The curve climbs from 0 to 1 over the note's 2 s, so at t = 1 the reader writes 20000 *
        // 1 / 2 = 10,000.
        EXPECT_NEAR(20000.0 * t / 2.0, s[2 * (512 + m)], 60.0) << t;
    }
    // At 2.2 s the curve has ended and the bus holds its last value, 1, so the reader writes
    // exactly 20,000.
    EXPECT_EQ(20000, s[2 * (512 + static_cast<int>(2.2 * 44100))]);
}

TEST_F(Pfsched, DescriptionBuildsALineFromTheBusValue) {
    // (marker, "line", 4 arguments, 1000 points, 0, bus value, 1, 0): the
    // line from the bus's 0.5 down to 0 over the curve's second.
    ASSERT_EQ(
        0, parse("b = makeconnection(\"pfbus\", 2, 0.5) "
                 "PFSCHED(0, 1, 2, maketable(\"literal\", \"nonorm\", 8, 0.787878, 6, 4, 1000, 0, 0.787878, "
                 "1, 0)) "
                 "BUSREAD(0, 1.2, b)"));
    const std::vector<short> s = pull(110);
    for (double t : {0.0, 0.25, 0.5, 0.75, 0.95}) {
        const int m = static_cast<int>(t * 44100);
        // The curve falls from 0.5 to 0 over 1 s: at t = 0.5 the reader writes 20000 * 0.5 * 0.5 =
        // 5,000.
        EXPECT_NEAR(20000.0 * 0.5 * (1.0 - t), s[2 * (512 + m)], 60.0) << t;
    }
}

TEST_F(Pfsched, LinkedNoteEndsWhenTheCurveDoes) {
    ASSERT_EQ(0, parse("b = makeconnection(\"pfbus\", 3, 0.5) "
                       "PFSCHED(0, 0.5, 3, maketable(\"line\", \"nonorm\", 100, 0,1, 1,1), 1) "
                       "bus_link(3) "
                       "BUSREAD(0, 2, b)"));
    const std::vector<short> s = pull(120);
    // The flat curve at 1 replaces the connection's starting 0.5, so midway through the curve the
    // reader writes 20,000.
    EXPECT_EQ(20000, s[2 * (512 + static_cast<int>(0.4 * 44100))]);
    // Once the 0.5 s curve ends, the linked BUSREAD stops even though its own duration is 2 s, so
    // every 441st frame up to 1.3 s is silent.
    for (int m = static_cast<int>(0.51 * 44100); m < static_cast<int>(1.3 * 44100); m += 441)
        EXPECT_EQ(0, s[2 * (512 + m)]) << m;
}

TEST_F(Pfsched, RefusesWhatItCannotSchedule) {
    ASSERT_EQ(0, parse("b = makeconnection(\"pfbus\", 4, 0)"));
    // The 1023-argument description fits inside its 1100 values, so that refusal comes from the
    // limit on the argument count, not from the description's size.
    struct Case {
        const char *note;
        const char *message;
    } cases[] = {
        {"PFSCHED(0, 1, 4)", "Usage: PFSCHED(start, dur, pfbus, curve[, dqflag])"},
        {"PFSCHED(0.5, 1, 4, 1)", "PFSCHED start time has to be 0.0"},
        {"PFSCHED(0, 1, 900, 1)", "pfbus 900 not connected"},
        {"PFSCHED(0, 1, 5000, 1)", "pfbus 5000 not connected"},
        {"PFSCHED(0, 1, -1, 1)", "pfbus -1 not connected"},
        {"PFSCHED(0, 1, 4, maketable(\"literal\", \"nonorm\", 6, 0.787878, 11, 2, 100, 0, 1))",
         "Dynamic table type 11 has no name."},
        {"PFSCHED(0, 1, 4, maketable(\"literal\", \"nonorm\", 6, 0.787878, 6, 4, 100, 0, 1))",
         "Dynamic table has 4 arguments, more than its description holds."},
        {"PFSCHED(0, 1, 4, maketable(\"literal\", \"nonorm\", 1100, 0.787878, 6, 1023, 100, 0, 1))",
         "Dynamic table has 1023 arguments, more than its description holds."},
    };
    for (const Case &c : cases) {
        // Cleared before each note so that said sees only that note's messages.
        reset_print();
        parse(c.note);
        EXPECT_TRUE(said(c.message)) << c.note << "\n" << allMessages();
    }
}

}  // namespace
