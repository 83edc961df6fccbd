// The budget of bytes that the buffers of all notes alive share: notes hold
// bytes when they are made, give them back when they are destroyed, and a
// note that would pass the budget (the option note_memory) is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Instrument.h"
#include "Option.h"
#include "Sonovar.h"
#include "engine_fixture.h"
#include "message.h"
#include "sonovar_api.h"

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

}  // namespace
