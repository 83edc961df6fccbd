// The struck bar's per-sample cost: one stick filter and four resonators.
#include <benchmark/benchmark.h>

#include "ModalBar.h"

namespace {

constexpr int kNoteFrames = 44100;

// One second of a note per iteration, as the instrument drives the bar: a
// fresh bar, a 256-sample strike, then free ringing. Fresh notes keep the
// measurement on the path real notes take rather than on a bar that has rung
// for minutes.
void BM_ModalBarTick(benchmark::State &state) {
    double excitation[256];
    for (int i = 0; i < 256; ++i) excitation[i] = (i % 7) / 7.0 - 0.5;
    const int preset = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ModalBar bar;
        bar.setPreset(preset);
        bar.setStickHardness(0.7);
        bar.setStrikePosition(0.4);
        bar.noteOn(440.0, 0.7);
        double sum = 0.0;
        for (int i = 0; i < kNoteFrames; ++i) sum += bar.tick(1.0, i < 256 ? excitation[i] : 0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNoteFrames);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kNoteFrames),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModalBarTick)->Arg(0)->Arg(1)->Arg(2)->Arg(4);

// The same notes rendered a run at a time, as the instrument renders them:
// the strike, then the ringing in runs of a control period's length.
void BM_ModalBarRun(benchmark::State &state) {
    float excitation[256];
    for (int i = 0; i < 256; ++i) excitation[i] = (i % 7) / 7.0f - 0.5f;
    const int preset = static_cast<int>(state.range(0));
    constexpr int kRun = 44;  // the control period at 1000 updates per second
    double out[kRun];
    for (auto _ : state) {
        ModalBar bar;
        bar.setPreset(preset);
        bar.setStickHardness(0.7);
        bar.setStrikePosition(0.4);
        bar.noteOn(440.0, 0.7);
        double sum = 0.0;
        for (int i = 0; i < kNoteFrames;) {
            int n = kNoteFrames - i < kRun ? kNoteFrames - i : kRun;
            const float *strike = nullptr;
            if (i < 256) {  // a run stops where the strike ends
                if (n > 256 - i) n = 256 - i;
                strike = excitation + i;
            }
            bar.tick(1.0, strike, out, n);
            sum += out[n - 1];
            i += n;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNoteFrames);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kNoteFrames),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModalBarRun)->Arg(0)->Arg(1)->Arg(2)->Arg(4);

}  // namespace
