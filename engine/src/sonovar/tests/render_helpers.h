// Shared by the core tests: a fresh engine per process, a constant-output
// test instrument that logs its chunks, and small call helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Arg.h"
#include "Instrument.h"
#include "Option.h"
#include "Sonovar.h"
#include "message.h"
#include "MAXBANG.h"
#include "MAXMESSAGE.h"
#include "sonovar_api.h"

namespace testinst {

struct Chunk {
    long pull;  // 1-based index of the pull that ran it
    int offset;
    int frames;
};

inline long g_pull = 0;
inline std::vector<Chunk> g_chunks;
inline std::atomic<int> g_live{0};

// CONST(start, dur, value0 [, value1]): writes value0 to its first output
// channel and value1 (default value0) to the others.
class CONST : public Instrument {
public:
    CONST() { ++g_live; }
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], n > 1 ? p[1] : 0.0, this) == -1) return -1;
        _v0 = n > 2 ? (float) p[2] : 0.0f;
        _v1 = n > 3 ? (float) p[3] : _v0;
        return (int) nSamps();
    }
    int run() override {
        g_chunks.push_back({g_pull, outputOffset(), framesToRun()});
        float frame[MAXBUS];
        for (int c = 0; c < outputChannels(); ++c) frame[c] = c == 0 ? _v0 : _v1;
        for (int i = 0; i < framesToRun(); ++i) {
            rtaddout(frame);
            increment();
        }
        return framesToRun();
    }

protected:
    ~CONST() override { --g_live; }

private:
    float _v0 = 0, _v1 = 0;
};

inline Instrument *makeCONST() {
    Instrument *inst = new CONST;
    inst->set_bus_config("CONST");
    return inst;
}

inline rt_item g_constItem{nullptr, makeCONST, "CONST"};

}  // namespace testinst

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        sonovarmain();
        ASSERT_EQ(0, maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr));
        if (!Sonovar::findInstrument("CONST")) addrtInst(&testinst::g_constItem);
        // The instrument table may list these before their factories are in.
        linkFactory("MAXBANG", makeMAXBANG, &_bangItem);
        linkFactory("MAXMESSAGE", makeMAXMESSAGE, &_messageItem);
        reset_print();
        testinst::g_pull = 0;
        testinst::g_chunks.clear();
    }
    void TearDown() override {
        for (Handle h : _handles) {
            refHandle(h);
            unrefHandle(h);
        }
        flush_sched();
    }

    // Calls `name` through the dispatcher; the handle result (if any) is
    // released at the end of the test.
    Handle call(const char *name, std::vector<Arg> args, int *status = nullptr) {
        Arg ret;
        const int s = Sonovar::dispatch(name, args.data(), (int) args.size(), &ret);
        if (status) *status = s;
        Handle h = ret;
        if (h) _handles.push_back(h);
        return h;
    }
    static std::vector<Arg> nums(std::initializer_list<double> v) {
        std::vector<Arg> a;
        for (double d : v) {
            Arg x;
            x = d;
            a.push_back(x);
        }
        return a;
    }
    // Start time (seconds) that lands a note made now on absolute `frame`.
    static double startFor(FRAMETYPE frame) {
        return (double) (frame - Sonovar::RTBUFSAMPS - Sonovar::elapsedShared.load()) / 44100.0;
    }
    std::vector<short> pull() {
        std::vector<short> block(512 * 2, 12345);
        ++testinst::g_pull;
        pullTraverse(nullptr, block.data());
        return block;
    }
    static std::string messages() {
        std::string all;
        for (const char *p = get_print(); *p; p += std::strlen(p) + 1) all += p;
        return all;
    }

    static void linkFactory(const char *name, InstrumentFactory f, rt_item *own) {
        rt_item *item = Sonovar::findInstrument(name);
        if (!item) {
            *own = rt_item{nullptr, f, name};
            addrtInst(own);
        } else if (!item->rt_ptr) {
            item->rt_ptr = f;
        }
    }

    std::vector<Handle> _handles;
    static inline rt_item _bangItem{}, _messageItem{};
};
