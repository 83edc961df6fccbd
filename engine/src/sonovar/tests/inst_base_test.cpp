// The instrument base class: timing from rtsetoutput, the control period,
// field evaluation in update, and exec over two buses.
#include "PField.h"
#include "engine_fixture.h"
#include "render_helpers.h"
#include "spectrum.h"

namespace {
// Exposes the protected state a test needs to see.
class Probe : public testinst::CONST {
public:
    using Instrument::_busDone;
    using Instrument::_currentFrame;
    using Instrument::_frameCount;
};

Probe *makeProbe(const std::vector<double> &fields) {
    Probe *p = static_cast<Probe *>(RefCounted::ref(new Probe));
    p->set_bus_config("CONST");
    PFieldSet *set = new PFieldSet((int) fields.size());
    for (size_t i = 0; i < fields.size(); ++i) set->load(new ConstPField(fields[i]), (int) i);
    p->setup(set);
    return p;
}
}  // namespace

TEST_F(EngineTest, DurationAndControlPeriod) {
    struct Case {
        double dur;
        FRAMETYPE frames;
        int period;
    } cases[] = {{2.5, 110250, 44}, {0.0, 0, 0}, {10.0 / 44100, 10, 10}, {1.0, 44100, 44}};
    for (const Case &c : cases) {
        Probe *p = makeProbe({0, c.dur, 1});
        EXPECT_EQ(c.frames, p->nSamps()) << c.dur;
        EXPECT_EQ(c.period, p->controlPeriod()) << c.dur;
        p->unref();
    }
    resetval = 1;  // a period longer than the note is cut to the note
    Probe *p = makeProbe({0, 0.5, 1});
    EXPECT_EQ(22050, p->controlPeriod());
    p->unref();
    resetval = 1000;
}

TEST_F(EngineTest, UpdateFillsSelectedFieldsAndZeroesTheRest) {
    Probe *p = makeProbe({1, 2, 3});
    std::vector<double> v(1024, 9.0);
    p->update(v.data(), 1024, 0);
    EXPECT_EQ(1.0, v[0]);
    EXPECT_EQ(3.0, v[2]);
    for (int i = 3; i < 1024; ++i) ASSERT_EQ(0.0, v[i]);
    v[0] = v[1] = v[2] = 7.0;
    p->update(v.data(), 3, 0b101);
    EXPECT_EQ(1.0, v[0]);
    EXPECT_EQ(7.0, v[1]);
    EXPECT_EQ(3.0, v[2]);
    EXPECT_EQ(3.0, p->update(2));
    p->unref();
}

TEST_F(EngineTest, ExecRunsOnceForTwoBuses) {
    Probe *p = makeProbe({0, 0.1, 5, 6});
    ASSERT_EQ(0, p->configure(512));
    p->setChunk(0, 512, 0);
    testinst::g_chunks.clear();
    EXPECT_EQ(0, p->exec(BUS_OUT, 0));
    EXPECT_EQ(1, p->exec(BUS_OUT, 1));
    EXPECT_EQ(1u, testinst::g_chunks.size());
    EXPECT_EQ(5.0f, Sonovar::out_buffer[0][100]);
    EXPECT_EQ(6.0f, Sonovar::out_buffer[1][511]);
    Sonovar::clear_output_buffers();
    p->unref();
}

TEST_F(EngineTest, RtsetoutputChecksStartBeforeDuration) {
    Probe *p = makeProbe({0, 1, 1});
    reset_print();
    EXPECT_EQ(-1, Instrument::rtsetoutput(-1, -1, p));
    const std::string m = messages();
    EXPECT_NE(std::string::npos, m.find("start time must be >= 0.0"));
    EXPECT_EQ(std::string::npos, m.find("duration"));
    p->unref();
}

// A note's times through score text: each refusal says what is wrong with
// the value. A frame count must fit the int an instrument's init returns:
// 2^31 - 1 frames is 48,695.8 seconds at 44.1 kHz.
TEST_F(EngineTest, NoteTimesOutOfRangeAreNamed) {
    const std::string fatal = "*** FATAL ERROR [MMODALBAR]:  rtsetoutput: ";
    struct Case {
        const char *times, *message;
    } cases[] = {
        {"0, 50000", "duration 50000 is too large; the limit is 48695.8 seconds (2147483647 frames)"},
        {"0, 48695.8", "duration 48695.8 is too large; the limit is 48695.8 seconds (2147483647 frames)"},
        {"0, 1.0e30", "duration 1e+30 is too large; the limit is 48695.8 seconds (2147483647 frames)"},
        {"0, 1/0", "duration is infinite"},
        {"0, 1/0 - 1/0", "duration is not a number"},
        {"0, -1", "duration must be >= 0.0"},
        {"1.0e30, 1",
         "start time 1e+30 is too large; the limit is 5.10612e+10 seconds (2251799813685248 frames)"},
        {"1/0, 1", "start time is infinite"},
        {"1/0 - 1/0, 1", "start time is not a number"},
        {"-1/0, 1", "start time must be >= 0.0"},
    };
    for (const Case &c : cases) {
        MMPrint::clear();
        const std::string score = std::string("MMODALBAR(") + c.times + ", 10000, 440, 0.5, 0.5, 1, 0.5)";
        EXPECT_EQ(0, sonovar_test::parse(score.c_str()));
        EXPECT_EQ(fatal + c.message + "\n", sonovar_test::allMessages()) << score;
    }
    // Just inside the limit the note is made and sounds.
    MMPrint::clear();
    const auto s = sonovar_test::playStereo("MMODALBAR(0, 48695.7, 10000, 440, 0.5, 0.5, 1, 0.5)", 8);
    EXPECT_EQ("", sonovar_test::allMessages());
    EXPECT_GT(measure::peak(s.left), 1000.0);
    flush_sched();
}
