// The blocks in which delay notes take the longer lines that a later draw
// gave them, against the blocks before the draw, on the engine's real render
// path at 64-frame blocks (a deadline of 1.45 ms at 44.1 kHz, 0.33 ms at
// 192 kHz). Each note's table says 9.9 s; a draw into it says 10 s, so every
// line of 9.9 s becomes one of 10 s while the notes sound, fed by noise.
// The same number of blocks is timed one by one before and after the draw;
// each case reports the longest block of both, the 99th percentile and the
// median, in microseconds, and their ratios (the longest block is the one
// most exposed to the machine's other work). The parse and the draw's own text are
// outside the timing. Uses only the embedding interface, so that
// bench/compare.sh can run it against older engines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "voice_bench.h"

namespace {

constexpr int kFrames = 64;

void startAt(int rate) {
    static bool started = false;
    if (!started) {
        sonovarmain();
        started = true;
    }
    // The block size stays the first call's; later calls change the rate.
    maxmsp_rtsetparams(rate, 2, kFrames, nullptr, nullptr);
}

struct Blocks {
    double longest = 0.0, p99 = 0.0, median = 0.0;
};

Blocks timeBlocks(int count, short *block) {
    std::vector<double> us(static_cast<size_t>(count));
    for (double &t : us) {
        const auto start = std::chrono::steady_clock::now();
        pullTraverse(nullptr, block);
        t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(us.begin(), us.end());
    Blocks b;
    b.longest = us.back();
    b.p99 = us[static_cast<size_t>(count * 0.99)];
    b.median = us[static_cast<size_t>(count / 2)];
    return b;
}

// state.range(0): the rate; range(1): the notes; `note` a note that reads
// table t for its delays.
void takingBlocks(benchmark::State &state, const char *name, const char *note) {
    const int rate = static_cast<int>(state.range(0)), notes = static_cast<int>(state.range(1));
    startAt(rate);
    // Blocks that all take part of the lines' past when a block copies at
    // most 16 blocks' worth of it a line: 9.9 s over 17 blocks' worth.
    const int count = static_cast<int>(9.9 * rate / (17.0 * kFrames));
    short block[kFrames * 2];
    Blocks before, taking;
    for (auto _ : state) {
        flush_sched();
        std::string score = std::string("bus_config(\"NOISE\", \"aux 0 out\") bus_config(\"") + name +
                            "\", \"aux 0 in\", \"out 0-1\")\n"
                            "t = maketable(\"literal\", \"nonorm\", 0, 9.9, 9.9)\nNOISE(0, 60, 1000)\n";
        for (int i = 0; i < notes; ++i) score += std::string(note) + "\n";
        voicebench::parse(score.c_str());
        for (int b = 0; b < 20; ++b) pullTraverse(nullptr, block);
        reset_print();
        before = timeBlocks(count, block);
        voicebench::parse("WAVETABLE(0, 0.01, 0 * modtable(t, \"draw\", \"literal\", 1, 10), 440)");
        taking = timeBlocks(count, block);
        benchmark::DoNotOptimize(block[0]);
    }
    flush_sched();
    state.counters["before_longest_us"] = before.longest;
    state.counters["before_median_us"] = before.median;
    state.counters["taking_longest_us"] = taking.longest;
    state.counters["taking_median_us"] = taking.median;
    state.counters["before_p99_us"] = before.p99;
    state.counters["taking_p99_us"] = taking.p99;
    state.counters["p99_ratio"] = taking.p99 / before.p99;
    state.counters["longest_ratio"] = taking.longest / before.longest;
    state.counters["median_ratio"] = taking.median / before.median;
    state.SetLabel("64-frame blocks; parse outside timing");
}

void BM_DELAY_take(benchmark::State &state) {
    takingBlocks(state, "DELAY", "DELAY(0, 0, 60, 1, t, 0.5, 0.5)");
}
void BM_PANECHO_take(benchmark::State &state) {
    takingBlocks(state, "PANECHO", "PANECHO(0, 0, 60, 1, t, t, 0.5, 0.5)");
}

}  // namespace

BENCHMARK(BM_DELAY_take)
    ->Args({44100, 12})
    ->Args({192000, 12})
    ->Args({192000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PANECHO_take)->Args({192000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
