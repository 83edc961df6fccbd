// Struck-bar voices on the engine's real render path: notes made from score
// text, then timed while the scheduler, fields, buses and 16-bit output
// render them. Parsing the score text is outside the timing. Reports voices
// sustained per core in real time (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "sonovar_api.h"

namespace {

constexpr int kFrames = 512;

void parse(const char *text) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s", text);
    parse_score(buf, static_cast<int>(std::strlen(buf)));
}

void BM_MModalBarVoices(benchmark::State &state) {
    static bool started = false;
    if (!started) {
        sonovarmain();
        maxmsp_rtsetparams(44100, 2, kFrames, nullptr, nullptr);
        parse("ampenv = maketable(\"line\", 1000, 0,1, 1,0)");
        started = true;
    }
    const int voices = static_cast<int>(state.range(0));
    short block[kFrames * 2];
    long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flush_sched();
        // Notes as the application writes them, all sounding at once for 1 s.
        for (int v = 0; v < voices; ++v) {
            char line[256];
            std::snprintf(line, sizeof line,
                          "MMODALBAR(0, 1.0, 7500*ampenv, cpsmidi(%d), 0.1, 0.5, %d, 0.5)",
                          60 + v % 20, v % 5);
            parse(line);
        }
        pullTraverse(nullptr, block);  // the notes start one block later
        reset_print();
        state.ResumeTiming();
        for (int b = 0; b < 86; ++b) {  // about one second of sound
            pullTraverse(nullptr, block);
            ++blocks;
        }
        benchmark::DoNotOptimize(block[0]);
    }
    const double voiceSeconds = double(blocks) * kFrames / 44100.0 * voices;
    state.counters["voices_per_core"] = benchmark::Counter(voiceSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MModalBarVoices)->Arg(14)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
