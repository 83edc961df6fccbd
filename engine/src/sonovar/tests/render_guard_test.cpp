// What the block renderer guards: a note whose output turns non-finite is
// stopped before it reaches a bus, clipping is reported once per channel and
// block, and subnormal numbers are flushed inside a block but the caller's
// floating-point mode is left as it was.
#include <cmath>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine_fixture.h"
#include "render_helpers.h"

namespace {

// BAD(start, dur, frame, kind): silent until note frame `frame`, then NaN
// (kind 0) or infinity (kind 1) on every channel.
class BAD : public Instrument {
public:
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        _from = n > 2 ? (long) p[2] : 0;
        _bad = n > 3 && p[3] == 1 ? std::numeric_limits<float>::infinity()
                                  : std::numeric_limits<float>::quiet_NaN();
        return (int) nSamps();
    }
    int run() override {
        float frame[MAXBUS];
        for (int i = 0; i < framesToRun(); ++i) {
            const float v = currentFrame() >= _from ? _bad : 0.0f;
            for (int c = 0; c < outputChannels(); ++c) frame[c] = v;
            rtaddout(frame);
            increment();
        }
        return framesToRun();
    }

private:
    long _from = 0;
    float _bad = 0;
};

// TINY(start, dur): records whether a product that is subnormal in IEEE
// arithmetic came out as zero while the note ran.
std::atomic<int> g_tinyFlushed{-1};
class TINY : public Instrument {
public:
    int init(double p[], int) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        return (int) nSamps();
    }
    int run() override {
        volatile float a = 1e-30f, b = 1e-10f;
        const float product = a * b;  // 1e-40: subnormal in single precision
        g_tinyFlushed = product == 0.0f ? 1 : 0;
        float frame[MAXBUS] = {};
        for (int i = 0; i < framesToRun(); ++i) {
            rtaddout(frame);
            increment();
        }
        return framesToRun();
    }
};

Instrument *makeBAD() {
    Instrument *i = new BAD;
    i->set_bus_config("BAD");
    return i;
}
Instrument *makeTINY() {
    Instrument *i = new TINY;
    i->set_bus_config("TINY");
    return i;
}
rt_item g_badItem{nullptr, makeBAD, "BAD"};
rt_item g_tinyItem{nullptr, makeTINY, "TINY"};

int count(const std::string &all, const std::string &what) {
    int n = 0;
    for (size_t p = all.find(what); p != std::string::npos; p = all.find(what, p + 1)) ++n;
    return n;
}

class RenderGuard : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (!Sonovar::findInstrument("BAD")) addrtInst(&g_badItem);
        if (!Sonovar::findInstrument("TINY")) addrtInst(&g_tinyItem);
        Option::print(3);
    }
    // A struck-bar note beside whatever `extra` schedules, both starting four
    // blocks from now; the blocks pulled while it sounds.
    std::vector<short> barWith(const char *extra) {
        const double t = startFor(Sonovar::elapsedShared.load() + 4 * 512);
        char line[512];
        std::snprintf(line, sizeof line, "MMODALBAR(%.17g, 0.3, 9000, 440, 0.8, 0.4, 1, 0.3) %s", t, extra);
        sonovar_test::parse(line);
        std::vector<short> out;
        for (int b = 0; b < 40; ++b) {
            const std::vector<short> block = pull();
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
};

}  // namespace

TEST_F(RenderGuard, NonFiniteNotesAreStoppedAndTheBusPlaysOn) {
    const std::vector<short> alone = barWith("");
    ASSERT_NE(0, *std::max_element(alone.begin(), alone.end()));
    reset_print();

    // The same note beside three that go bad: one at once, one after two
    // blocks of silence, one struck bar of infinite amplitude.
    char extra[512];
    const double t = startFor(Sonovar::elapsedShared.load() + 4 * 512);
    std::snprintf(extra, sizeof extra,
                  "BAD(%.17g, 0.2, 0, 0) BAD(%.17g, 0.2, 1100, 1) "
                  "MMODALBAR(%.17g, 0.3, 1.0e300 * 1.0e300, 300, 0.5, 0.5, 2, 0.5)",
                  t, t, t);
    const std::vector<short> beside = barWith(extra);
    EXPECT_EQ(alone, beside);

    const std::string said = messages();
    const std::string text = "output is not a finite number; the note stops.";
    EXPECT_EQ(3, count(said, text)) << said;
    EXPECT_EQ(2, count(said, "[BAD]")) << said;
    EXPECT_EQ(1, count(said, "[MMODALBAR]")) << said;
}

TEST_F(RenderGuard, ClippingIsReportedOncePerChannelAndBlock) {
    Option::reportClipping(true);
    // 700 frames from the start of a block: 512 clip in the first, 188 in
    // the second, on both channels.
    call("CONST", nums({startFor(Sonovar::elapsedShared.load() + 2 * 512), 700.0 / 44100, 40000, -50000}));
    for (int b = 0; b < 5; ++b) pull();
    const std::string said = messages();
    EXPECT_EQ(4, count(said, "CLIPPING")) << said;
    EXPECT_EQ(1, count(said, "val: 40000.000000\tchannel: 0\t(512 samples clipped in this block)"));
    EXPECT_EQ(1, count(said, "val: -50000.000000\tchannel: 1\t(512 samples clipped in this block)"));
    EXPECT_EQ(1, count(said, "val: 40000.000000\tchannel: 0\t(188 samples clipped in this block)"));
    EXPECT_EQ(1, count(said, "val: -50000.000000\tchannel: 1\t(188 samples clipped in this block)"));
}

TEST_F(RenderGuard, SubnormalsFlushInsideTheBlockOnly) {
    call("TINY", nums({0, 0.01}));
    for (int b = 0; b < 3; ++b) pull();
    EXPECT_EQ(1, g_tinyFlushed.load());
    // Outside the block the host's arithmetic is untouched.
    volatile float a = 1e-30f, b = 1e-10f;
    EXPECT_NE(0.0f, a * b);
#if defined(__SSE2__)
    // A mode the host chose (round toward zero) comes back unchanged.
    const unsigned before = _mm_getcsr();
    _mm_setcsr((before & ~0x6000u) | 0x6000u);
    const unsigned chosen = _mm_getcsr();
    pull();
    EXPECT_EQ(chosen, _mm_getcsr());
    _mm_setcsr(before);
#endif
}

// Under exit_on_error a fatal error raised inside a note while a block
// renders (COMPLIMIT's detector turning invalid at an update) does not end
// the process on the audio thread: the blocks go on, and the next parse ends
// it with status 1, running the exit cleanup there.
TEST_F(RenderGuard, AnErrorInsideABlockEndsTheProcessAtTheNextParse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto playThenParse = [] {
        set_exit_cleanup([] { std::fputs("cleanup\n", stderr); });
        sonovar_test::parse(R"(
            bus_config("WAVETABLE", "aux 0 out")
            bus_config("COMPLIMIT", "aux 0 in", "out 0-1")
            set_option("exit_on_error = 1")
            det = maketable("literal", "nonorm", "nointerp", 3, 0, 7, 7)
            WAVETABLE(0, 1, 10000, 440)
            COMPLIMIT(0, 0, 1, 0, 0, 0.01, 0.01, -20, 4, 0, 128, det)
        )");
        sonovar_test::pull(100);
        if (sonovar_test::said("Invalid detector type 7")) std::fputs("raised\n", stderr);
        std::fputs("pulled\n", stderr);
        sonovar_test::parse("");
        std::fputs("parsed\n", stderr);
    };
    EXPECT_EXIT(playThenParse(), ::testing::ExitedWithCode(1), "raised\npulled\ncleanup\n$");
}
