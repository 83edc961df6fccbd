// The control countdown over a note's own update period: every `period`
// frames from the first, across block edges; 0 or less updates every frame.
// Rendered in spans, the updates fall on the same frames, and the spans
// between them cover every frame once, none longer than a span may be.
#include <gtest/gtest.h>

#include <vector>

#include "Sonovar.h"
#include "StdInstrument.h"
#include "engine_fixture.h"

using namespace sonovar_test;

namespace {

std::vector<FRAMETYPE> g_updates;
std::vector<std::pair<FRAMETYPE, int>> g_spans;  // first frame, count

// CONVP(start, dur, period): logs the frames at which it updates.
class CONVP : public StdInstrument {
public:
    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        _period = static_cast<int>(p[2]);
        return static_cast<int>(nSamps());
    }
    int run() override {
        for (int f = 0; f < framesToRun(); ++f) {
            if (updateDue(_period)) g_updates.push_back(_currentFrame);
            emit(0.0f, 0.5f);
        }
        return framesToRun();
    }

private:
    int _period = 0;
};

// CONVS(start, dur, period): the same through renderSpans.
class CONVS : public StdInstrument {
public:
    int init(double p[], int /*n*/) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        _period = static_cast<int>(p[2]);
        return static_cast<int>(nSamps());
    }
    int run() override {
        return renderSpans(
            _period, [this] { g_updates.push_back(_currentFrame); },
            [this](int, int count) {
                g_spans.emplace_back(_currentFrame, count);
                const float zeros[kSpanFrames] = {};
                emit(zeros, count, 0.5f);
            });
    }

private:
    int _period = 0;
};

rt_item g_item = {nullptr,
                  [] {
                      Instrument *inst = new CONVP;
                      inst->set_bus_config("CONVP");
                      return inst;
                  },
                  "CONVP"};
rt_item g_spanItem = {nullptr,
                      [] {
                          Instrument *inst = new CONVS;
                          inst->set_bus_config("CONVS");
                          return inst;
                      },
                      "CONVS"};

TEST(UpdatePeriod, FallsEveryPeriodFromTheFirstFrameAcrossBlocks) {
    startEngine();
    if (!Sonovar::findInstrument("CONVP")) addrtInst(&g_item);
    struct Case {
        int period;
        FRAMETYPE step;
    };
    for (Case c : {Case{300, 300}, Case{1, 1}, Case{0, 1}, Case{-5, 1}}) {
        g_updates.clear();
        // 0.05 s is 2,205 frames, crossing four block edges.
        ASSERT_EQ(0, parse(("CONVP(0, 0.05, " + std::to_string(c.period) + ")").c_str()));
        pull(7);
        ASSERT_EQ(static_cast<size_t>((2205 + c.step - 1) / c.step), g_updates.size()) << c.period;
        for (size_t i = 0; i < g_updates.size(); ++i)
            ASSERT_EQ(c.step * FRAMETYPE(i), g_updates[i]) << c.period;
    }
}

TEST(UpdatePeriod, SpansFallBetweenTheSameUpdatesAndCoverEveryFrame) {
    startEngine();
    if (!Sonovar::findInstrument("CONVS")) addrtInst(&g_spanItem);
    for (int period : {300, 44, 1, 0, -5}) {
        g_updates.clear();
        g_spans.clear();
        ASSERT_EQ(0, parse(("CONVS(0, 0.05, " + std::to_string(period) + ")").c_str()));
        pull(7);
        const FRAMETYPE step = period > 0 ? period : 1;
        ASSERT_EQ(static_cast<size_t>((2205 + step - 1) / step), g_updates.size()) << period;
        for (size_t i = 0; i < g_updates.size(); ++i) ASSERT_EQ(step * FRAMETYPE(i), g_updates[i]) << period;
        FRAMETYPE next = 0;
        for (auto [first, count] : g_spans) {
            ASSERT_EQ(next, first) << period;
            ASSERT_GE(count, 1);
            ASSERT_LE(count, BlockInstrument::kSpanFrames);
            // No update falls inside a span, only on its first frame.
            ASSERT_EQ(first / step, (first + count - 1) / step) << period << " at " << first;
            next = first + count;
        }
        ASSERT_EQ(2205, next) << period;
    }
}

}  // namespace
