// Struck-bar voices on the engine's real render path: notes made from score
// text through parse_score, then timed while pullTraverse renders them
// through the scheduler, fields, buses and 16-bit output. Parsing the score
// text is outside the timing (every case's label says so). Reports voices
// sustained per core in real time (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "voice_bench.h"

namespace {

using namespace voicebench;

void startBar() { startOnce({"ampenv = maketable(\"line\", 1000, 0,1, 1,0)"}); }

// Notes as the application writes them, all sounding at once for 1 s.
void BM_MModalBarVoices(benchmark::State &state) {
    startBar();
    measure(state, static_cast<int>(state.range(0)), [](int v, char *line, size_t size) {
        std::snprintf(line, size, "MMODALBAR(0, 1.0, 7500*ampenv, cpsmidi(%d), 0.1, 0.5, %d, 0.5)",
                      60 + v % 20, v % 5);
    });
}
BENCHMARK(BM_MModalBarVoices)->Arg(14)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Fourteen long notes of a fast-decaying preset: the mean block time in the
// note's first second against its last, where the bars have rung down to
// their smallest values. A last second much slower than the first means
// numbers too small for the hardware's fast path are being computed.
void BM_MModalBarRingDown(benchmark::State &state) {
    startBar();
    constexpr int kVoices = 14;
    constexpr int kSeconds = 10;
    constexpr int kBlocks = kSeconds * kRate / kFrames;  // the note's whole blocks
    short block[kFrames * 2];
    double firstUs = 0.0, lastUs = 0.0;
    long rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flush_sched();
        for (int v = 0; v < kVoices; ++v) {
            char line[256];
            std::snprintf(line, sizeof line, "MMODALBAR(0, %d, 7500, cpsmidi(%d), 0.1, 0.5, 3, 0.5)",
                          kSeconds, 60 + v);
            parse(line);
        }
        pullTraverse(nullptr, block);  // the notes start one block later
        reset_print();
        state.ResumeTiming();
        double first = 0.0, last = 0.0;
        for (int b = 0; b < kBlocks; ++b) {
            const auto t0 = std::chrono::steady_clock::now();
            pullTraverse(nullptr, block);
            const auto t1 = std::chrono::steady_clock::now();
            const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
            if (b < kBlocksPerSecond) first += us;
            if (b >= kBlocks - kBlocksPerSecond) last += us;
        }
        benchmark::DoNotOptimize(block[0]);
        firstUs += first / kBlocksPerSecond;
        lastUs += last / kBlocksPerSecond;
        ++rounds;
    }
    state.counters["first_second_block_us"] = firstUs / rounds;
    state.counters["last_second_block_us"] = lastUs / rounds;
    state.counters["last_over_first"] = firstUs > 0 ? lastUs / firstUs : 0.0;
    state.SetLabel("parse outside timing");
}
BENCHMARK(BM_MModalBarRingDown)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
