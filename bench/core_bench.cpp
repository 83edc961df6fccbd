// The engine core's render path: scheduling and mixing overhead with many
// constant notes sounding, and note creation through the dispatcher.
#include <benchmark/benchmark.h>

#include <vector>

#include "Arg.h"
#include "Instrument.h"
#include "Sonovar.h"
#include "sonovar_api.h"

namespace {

// Writes one constant per channel: the cheapest possible note, so what is
// measured is the engine's own work per note and block.
class BenchConst : public Instrument {
public:
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        _v = n > 2 ? (float) p[2] : 0.0f;
        return (int) nSamps();
    }
    int run() override {
        const float frame[2] = {_v, _v};
        for (int i = 0; i < framesToRun(); ++i) {
            rtaddout(frame);
            increment();
        }
        return framesToRun();
    }

private:
    float _v = 0;
};

Instrument *makeBenchConst() {
    Instrument *i = new BenchConst;
    i->set_bus_config("BENCHCONST");
    return i;
}

rt_item g_item{nullptr, makeBenchConst, "BENCHCONST"};

void engine() {
    static bool made = false;
    if (made) return;
    made = true;
    sonovarmain();
    maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
    addrtInst(&g_item);
}

// The score side's turn: a parse destroys the notes that have ended or were
// flushed, as a host's next score text would.
void parseNothing() {
    char empty[1] = {'\0'};
    parse_score(empty, 0);
}

void makeNotes(int count, double dur) {
    for (int i = 0; i < count; ++i) {
        Arg a[3];
        a[0] = 0.0;
        a[1] = dur;
        a[2] = 1.0;
        Arg ret;
        Sonovar::dispatch("BENCHCONST", a, 3, &ret);
        if (Handle h = ret) {
            refHandle(h);
            unrefHandle(h);
        }
    }
}

void BM_RenderBlocks(benchmark::State &state) {
    engine();
    flush_sched();
    const int notes = (int) state.range(0);
    makeNotes(notes, 1.0e5);
    std::vector<short> block(1024);
    pullTraverse(nullptr, block.data());
    pullTraverse(nullptr, block.data());
    for (auto _ : state) {
        pullTraverse(nullptr, block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
    state.counters["frames/s"] =
        benchmark::Counter((double) state.iterations() * 512, benchmark::Counter::kIsRate);
    state.counters["notes"] = notes;
    flush_sched();
    parseNothing();
}
BENCHMARK(BM_RenderBlocks)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);

// Creating a short note, rendering it to the end and destroying it at the
// next parse: the heap, the queues and the release path per note.
void BM_CreateAndPlayNotes(benchmark::State &state) {
    engine();
    flush_sched();
    std::vector<short> block(1024);
    for (auto _ : state) {
        makeNotes(100, 0.01);
        for (int i = 0; i < 3; ++i) pullTraverse(nullptr, block.data());
        parseNothing();
    }
    state.SetItemsProcessed(state.iterations() * 100);
    flush_sched();
    parseNothing();
}
BENCHMARK(BM_CreateAndPlayNotes);

}  // namespace
