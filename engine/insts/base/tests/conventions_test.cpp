// The shared instrument conventions, through small test instruments played
// from score text: pan, the control-rate countdown across block edges, the
// slot-1 envelope, the input channel check, ring-down input and the
// wavetable lookup.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Option.h"
#include "Sonovar.h"
#include "StdInstrument.h"
#include "engine_fixture.h"
#include "testing.h"

using namespace sonovar_test;

namespace {

std::vector<FRAMETYPE> g_updates;  // frames at which CONV updated

// CONV(start, dur, amp, pan): a constant amp, formed with the slot-1
// envelope, panned; logs its update frames.
class CONV : public StdInstrument {
public:
    int init(double p[], int n) override {
        _n = n;
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
        initAmpEnvelope(static_cast<float>(p[1]));
        return static_cast<int>(nSamps());
    }
    int run() override {
        double p[4];
        for (int f = 0; f < framesToRun(); ++f) {
            if (updateDue()) {
                update(p, 4);
                _amp = formAmp(p[2]);
                _pan = static_cast<float>(p[3]);
                g_updates.push_back(_currentFrame);
            }
            emit(_amp, _pan);
        }
        return framesToRun();
    }

private:
    int _n = 0;
    float _pan = 0.0f;
};

// CONVIN(start, inskip, dur, amp, inchan, ringdown): input channel inchan
// times amp on both outputs; input reading stops after dur, the note
// sounds ringdown seconds more.
class CONVIN : public StdInstrument {
public:
    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[2] + p[5], this) == -1) return -1;
        if (initInput(static_cast<float>(p[1]), static_cast<int>(p[4])) == -1) return -1;
        _gain = static_cast<float>(p[3]);
        _inputFrames = framesOf(p[2]);
        return static_cast<int>(nSamps());
    }
    int configure() override { return configureInput(); }
    int run() override {
        readInput(_inputFrames);
        for (int f = 0; f < framesToRun(); ++f) emit(_gain * inputSample(f), 0.5f);
        return framesToRun();
    }

private:
    float _gain = 0.0f;
    FRAMETYPE _inputFrames = 0;
};

// CONVRD(start, inskip, dur, amp, inchan, ringdown): as CONVIN, the input
// and the ring-down set up by initRingDownInput, with 2 added to every
// frame so that the ring-down shows while the note lasts.
class CONVRD : public StdInstrument {
public:
    int init(double p[], int /*n*/) override {
        if (initRingDownInput(p, static_cast<int>(p[4]), p[5], _inputFrames) == -1) return -1;
        _gain = static_cast<float>(p[3]);
        return static_cast<int>(nSamps());
    }
    int configure() override { return configureInput(); }
    int run() override {
        readInput(_inputFrames);
        for (int f = 0; f < framesToRun(); ++f) emit(_gain * inputSample(f) + 2.0f, 0.5f);
        return framesToRun();
    }

private:
    float _gain = 0.0f;
    FRAMETYPE _inputFrames = 0;
};

// CONVWT(start, dur, wavetable): finds its wavetable and refuses a table
// the oscillator cannot read; plays its first point.
class CONVWT : public StdInstrument {
public:
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        findWavetable(_wt, 2, n, 2);
        if (checkOscTable(_wt) == -1) return -1;
        return static_cast<int>(nSamps());
    }
    int run() override {
        for (int f = 0; f < framesToRun(); ++f) emit(static_cast<float>(_wt.data[0] * 1000.0), 1.0f);
        return framesToRun();
    }

private:
    Wavetable _wt;
};

// CONVTAB(start, dur, wavetable): the wavetable must be a table p-field;
// plays its first point.
class CONVTAB : public StdInstrument {
public:
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (tableField(_wt, 2, n) == -1) return -1;
        return static_cast<int>(nSamps());
    }
    int run() override {
        for (int f = 0; f < framesToRun(); ++f) emit(static_cast<float>(_wt.data[0] * 1000.0), 1.0f);
        return framesToRun();
    }

private:
    Wavetable _wt;
};

template <class T>
Instrument *make(const char *name) {
    Instrument *inst = new T;
    inst->set_bus_config(name);
    return inst;
}

rt_item g_items[] = {
    {nullptr, [] { return make<CONV>("CONV"); }, "CONV"},
    {nullptr, [] { return make<CONVIN>("CONVIN"); }, "CONVIN"},
    {nullptr, [] { return make<CONVRD>("CONVRD"); }, "CONVRD"},
    {nullptr, [] { return make<CONVWT>("CONVWT"); }, "CONVWT"},
    {nullptr, [] { return make<CONVTAB>("CONVTAB"); }, "CONVTAB"},
};

class Conventions : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        for (rt_item &item : g_items)
            if (!Sonovar::findInstrument(item.rt_name)) addrtInst(&item);
        bus_config_reset_for_tests();
        g_updates.clear();
        reset_print();
    }
    void TearDown() override { Option::print(2); }
};

TEST_F(Conventions, PanSplitsTheSignalExactlyAndIsNotClamped) {
    const Stereo s = playStereo("CONV(0, 0.01, 10000, 0.25)", 2);
    ASSERT_GT(s.left.size(), 600u);
    EXPECT_EQ(2500, s.left[512 + 10]);  // the note starts one block on
    EXPECT_EQ(7500, s.right[512 + 10]);
    const Stereo t = playStereo("CONV(0, 0.01, 10000, 1.5)", 2);
    EXPECT_EQ(15000, t.left[512 + 10]);
    EXPECT_EQ(-5000, t.right[512 + 10]);
    // A missing pan reads 0: everything on channel 1.
    const Stereo u = playStereo("CONV(0, 0.01, 10000)", 2);
    EXPECT_EQ(0, u.left[512 + 10]);
    EXPECT_EQ(10000, u.right[512 + 10]);
}

TEST_F(Conventions, UpdatesFallEveryControlPeriodFromTheFirstFrameAcrossBlocks) {
    // 0.3 s starts the note 13,230 frames in: in the middle of a block.
    ASSERT_EQ(0, parse("CONV(0.3, 0.1, 1000, 0.5)"));
    pull(40);
    ASSERT_FALSE(g_updates.empty());
    const FRAMETYPE frames = static_cast<FRAMETYPE>(0.1 * 44100 + 0.5);
    ASSERT_EQ(static_cast<size_t>((frames + 43) / 44), g_updates.size());
    for (size_t i = 0; i < g_updates.size(); ++i) EXPECT_EQ(static_cast<FRAMETYPE>(44 * i), g_updates[i]);
    // A note shorter than one period still updates on its first frame.
    g_updates.clear();
    ASSERT_EQ(0, parse("CONV(0, 0.0002, 1000, 0.5)"));
    pull(3);
    ASSERT_EQ(1u, g_updates.size());
    EXPECT_EQ(0, g_updates[0]);
}

TEST_F(Conventions, SlotOneShapesTheAmplitudeAtEachUpdate) {
    // A straight rise from 0 to 1 over the note: at each update the
    // amplitude is the ramp's value there, held until the next one.
    ASSERT_EQ(0, parse("makegen(1, 24, 1000, 0, 0, 1, 1)"));
    const Stereo s = playStereo("CONV(0, 1, 20000, 1)", 90);
    const int start = 512, frames = 44100;
    for (int k : {0, 44 * 100, 44 * 500, 44 * 1000 + 7}) {
        const int update = k - k % 44;
        const double expected = 20000.0 * update / (frames - 1);
        EXPECT_NEAR(expected, s.left[start + k], 20000.0 * 0.002) << "frame " << k;
    }
    ASSERT_EQ(0, parse("makegen(1, 24, 1000, 0, 1, 1, 1)"));  // flat again for later tests
}

TEST_F(Conventions, InputChannelOutsideTheInputIsRefused) {
    ASSERT_EQ(0, parse("bus_config(\"CONVIN\", \"aux 0-1 in\", \"out 0-1\")"));
    struct Case {
        int channel;
        const char *message;  // null: accepted
    } cases[] = {
        {1, nullptr},
        {2, "You asked for channel 2 of a 2-channel file."},
        {-1, "You asked for channel -1 of a 2-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(("CONVIN(0, 0, 0.1, 1, " + std::to_string(c.channel) + ", 0)").c_str());
        if (c.message)
            EXPECT_TRUE(said(c.message)) << c.channel;
        else
            EXPECT_FALSE(said("You asked for channel")) << c.channel;
    }
}

TEST_F(Conventions, RingDownReadsSilenceAfterTheInputFrames) {
    // Aux bus 0 carries a constant 0.25 x 32768 written by CONV; CONVIN
    // reads it for 1,000 frames' worth, then rings 0.05 s on zeros.
    ASSERT_EQ(0, parse("bus_config(\"CONV\", \"aux 0 out\")"));
    ASSERT_EQ(0, parse("bus_config(\"CONVIN\", \"aux 0 in\", \"out 0-1\")"));
    const double dur = 1000.0 / 44100.0;
    const Stereo s =
        playStereo("CONV(0, 1, 8192, 1) CONVIN(0, 0, " + std::to_string(dur) + ", 1, 0, 0.05)", 8);
    const int first = 512;
    EXPECT_EQ(4096, s.left[first]);
    EXPECT_EQ(4096, s.left[first + 999]);
    EXPECT_EQ(0, s.left[first + 1000]);
    EXPECT_EQ(0, s.left[first + 2000]);
}

TEST_F(Conventions, RingDownInputSoundsPastTheInputAndChecksTheChannel) {
    // 1,000 frames of the constant from aux bus 0, then 0.05 s (2,205
    // frames) of zeros, each plus 2; then the note has ended.
    ASSERT_EQ(0, parse("bus_config(\"CONV\", \"aux 0 out\")"));
    ASSERT_EQ(0, parse("bus_config(\"CONVRD\", \"aux 0 in\", \"out 0-1\")"));
    const double dur = 1000.0 / 44100.0;
    const Stereo s =
        playStereo("CONV(0, 1, 8192, 1) CONVRD(0, 0, " + std::to_string(dur) + ", 1, 0, 0.05)", 8);
    const int first = 512;
    EXPECT_EQ(4097, s.left[first]);
    EXPECT_EQ(4097, s.left[first + 999]);
    EXPECT_EQ(1, s.left[first + 1000]);
    EXPECT_EQ(1, s.left[first + 3150]);
    EXPECT_EQ(0, s.left[first + 3300]);

    reset_print();
    parse("CONVRD(0, 0, 0.1, 1, 1, 0)");
    EXPECT_TRUE(said("You asked for channel 1 of a 1-channel file."));
}

TEST_F(Conventions, WavetableComesFromTheFieldThenSlotTwoThenAnOwnSine) {
    Option::print(4);
    ASSERT_EQ(0, parse("CONVWT(0, 0.01)"));
    int advisories = 0;
    for (const std::string &m : messages())
        advisories += m.find("No wavetable specified, so using sine wave.") != std::string::npos;
    EXPECT_EQ(1, advisories);
    Option::print(2);
    reset_print();
    ASSERT_EQ(0, parse("CONVWT(0, 0.01)"));
    EXPECT_FALSE(said("No wavetable specified"));  // advisories only at print level 4

    // Slot 2 then a table field: their first points play.
    ASSERT_EQ(0, parse("makegen(2, 24, 100, 0, 0.5, 1, 0.5)"));
    Stereo s = playStereo("CONVWT(0, 0.01)", 2);
    EXPECT_EQ(1000, s.left[512 + 3]);  // gen 24 rescales to a peak of 1
    s = playStereo("CONVWT(0, 0.01, maketable(\"literal\", \"nonorm\", 0, 0.25, 0.25))", 2);
    EXPECT_EQ(250, s.left[512 + 3]);

    reset_print();
    parse("CONVWT(0, 0.01, maketable(\"literal\", \"nonorm\", 32767, 0.1))");
    EXPECT_FALSE(said("fewer than 32768"));
    parse("CONVWT(0, 0.01, maketable(\"literal\", \"nonorm\", 32768, 0.1))");
    EXPECT_TRUE(said("wavetable must have fewer than 32768 samples."));
}

TEST_F(Conventions, AWavetableFieldMustHoldAReadableTable) {
    struct Case {
        const char *score, *message;  // null: accepted
    } cases[] = {
        {"CONVTAB(0, 0.01, maketable(\"literal\", \"nonorm\", 0, 0.5, 0.25))", nullptr},
        {"CONVTAB(0, 0.01, 3)", "*** FATAL ERROR [CONVTAB]:  Wavetable p-field p2 is not a table.\n"},
        {"CONVTAB(0, 0.01)", "*** FATAL ERROR [CONVTAB]:  Wavetable p-field p2 is not a table.\n"},
        {"CONVTAB(0, 0.01, maketable(\"literal\", \"nonorm\", 32768, 0.1))",
         "*** FATAL ERROR [CONVTAB]:  wavetable must have fewer than 32768 samples.\n"},
    };
    for (const Case &c : cases) {
        get_print();
        reset_print();
        const Stereo s = playStereo(c.score, 2);
        if (c.message) {
            EXPECT_TRUE(said(c.message)) << c.score;
        } else {
            EXPECT_FALSE(said("FATAL")) << c.score;
            ASSERT_GT(s.left.size(), 600u);
            EXPECT_EQ(500, s.left[512 + 3]);
        }
    }
}

struct ConversionProbe : StdInstrument {
    using StdInstrument::channelOf;
    using StdInstrument::framesOf;
    int run() override { return 0; }
};

// A frame count or a channel made from any number is defined: NaN and
// values beyond int's range give a channel the checks refuse and the
// nearest end of the frame counts, never whatever the conversion leaves.
TEST_F(Conventions, FrameCountsAndChannelsAreDefinedForAnyNumber) {
    ConversionProbe *probe = RefCounted::ref(new ConversionProbe);
    const struct {
        double seconds;
        int frames;
    } frames[] = {{1.0, 44100},      {0.5, 22050},        {1.0 / 44100.0 * 0.49, 0}, {NAN, 0},
                  {1.0e30, INT_MAX}, {INFINITY, INT_MAX}, {-1.0e30, INT_MIN},        {1.0e5, INT_MAX}};
    for (const auto &c : frames) EXPECT_EQ(c.frames, probe->framesOf(c.seconds)) << c.seconds;
    const struct {
        double value;
        int channel;
    } channels[] = {{1.9, 1}, {-0.5, 0}, {NAN, -1}, {1.0e30, INT_MAX}, {-INFINITY, INT_MIN}, {-3.0, -3}};
    for (const auto &c : channels) EXPECT_EQ(c.channel, ConversionProbe::channelOf(c.value)) << c.value;
    RefCounted::unref(probe);
}

struct PitchProbe : StdInstrument {
    using StdInstrument::pitchHz;
};

TEST(Pitch, BelowFifteenIsOctavePitchClass) {
    struct Case {
        double in, hz;
    } cases[] = {
        {8.00, 261.6256}, {8.09, 440.0}, {15.0, 15.0}, {14.99, 261.6256 * 64 * std::pow(2.0, 99.0 / 12.0)}};
    for (const Case &c : cases) EXPECT_NEAR(c.hz, PitchProbe::pitchHz(c.in), c.hz * 1e-5) << c.in;
}

}  // namespace
