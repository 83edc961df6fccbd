// The control countdown over a note's own update period: every `period`
// frames from the first, across block edges; 0 or less updates every frame.
#include <gtest/gtest.h>

#include <vector>

#include "Sonovar.h"
#include "StdInstrument.h"
#include "engine_fixture.h"

using namespace sonovar_test;

namespace {

std::vector<FRAMETYPE> g_updates;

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

rt_item g_item = {nullptr,
                  [] {
                      Instrument *inst = new CONVP;
                      inst->set_bus_config("CONVP");
                      return inst;
                  },
                  "CONVP"};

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

}  // namespace
