// Wind voices on the engine's real render path: notes made from score text
// through parse_score, then timed while pullTraverse renders them through the
// scheduler, fields, buses and 16-bit output. Parsing the score text is
// outside the timing (every case's label says so). Each case plays a typical
// one-second note of one wind many times over and reports voices sustained
// per core in real time (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "sonovar_api.h"

namespace {

constexpr int kFrames = 512;
constexpr int kRate = 44100;
constexpr int kVoices = 100;

void parse(const char *text) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s", text);
    parse_score(buf, static_cast<int>(std::strlen(buf)));
}

void startOnce() {
    static bool started = false;
    if (started) return;
    sonovarmain();
    maxmsp_rtsetparams(kRate, 2, kFrames, nullptr, nullptr);
    parse("ampenv = maketable(\"line\", 1000, 0,0, 0.1,1, 0.8,1, 1,0)");
    started = true;
}

// A note per wind, with a "%g" for its frequency (brass: two, the second
// for its slide): breath and amplitude shaped
// by a table, breath noise on, panned off-centre.
void windVoices(benchmark::State &state, const char *note) {
    startOnce();
    short block[kFrames * 2];
    long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flush_sched();
        for (int v = 0; v < kVoices; ++v) {
            char line[256];
            const double hz = 196.0 + 7.0 * (v % 20);
            std::snprintf(line, sizeof line, note, hz, hz);  // brass: frequency and its slide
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
    const double voiceSeconds = double(blocks) * kFrames / kRate * kVoices;
    state.counters["voices_per_core"] = benchmark::Counter(voiceSeconds, benchmark::Counter::kIsRate);
    state.SetLabel("parse outside timing");
}

void BM_MBRASS(benchmark::State &state) {
    windVoices(state, "MBRASS(0, 1, 1000*ampenv, %g, 2*44100/%g + 3, 440, 1, 0.4, ampenv)");
}
void BM_MCLAR(benchmark::State &state) {
    windVoices(state, "MCLAR(0, 1, 2000*ampenv, %g, 0.2, 1, 0.5, 0.4, ampenv)");
}
void BM_MBLOWBOTL(benchmark::State &state) {
    windVoices(state, "MBLOWBOTL(0, 1, 20000*ampenv, %g, 0.2, 1, 0.4, ampenv)");
}
void BM_MBLOWHOLE(benchmark::State &state) {
    windVoices(state, "MBLOWHOLE(0, 1, 5000*ampenv, %g, 0.2, 1, 0.5, 0.3, 0.2, 0.4, ampenv)");
}
void BM_MSAXOFONY(benchmark::State &state) {
    windVoices(state, "MSAXOFONY(0, 1, 5000*ampenv, %g, 0.2, 1, 0.5, 0.5, 0.2, 0.4, ampenv)");
}

BENCHMARK(BM_MBRASS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MCLAR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBLOWBOTL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBLOWHOLE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSAXOFONY)->Unit(benchmark::kMillisecond);

}  // namespace
