// String voices on the engine's real render path: notes made from score text
// through parse_score, then timed while pullTraverse renders them through the
// scheduler, fields, buses and 16-bit output. Parsing the score text is
// outside the timing (every case's label says so). Each case plays a typical
// one-second note of one string instrument many times over and reports voices
// sustained per core in real time (voice-seconds rendered per CPU-second).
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
    parse("vib = maketable(\"wave\", 1000, \"sine\")");
    started = true;
}

// A note per instrument, with a "%g" for its frequency, panned off-centre.
void stringVoices(benchmark::State &state, const char *note) {
    startOnce();
    short block[kFrames * 2];
    long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flush_sched();
        for (int v = 0; v < kVoices; ++v) {
            char line[256];
            const double hz = 196.0 + 7.0 * (v % 20);
            std::snprintf(line, sizeof line, note, hz);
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

// Bowed with vibrato, pressure and position as p-fields.
void BM_MBOWED(benchmark::State &state) {
    stringVoices(state, "MBOWED(0, 1, 1000*ampenv, %g, 4, 6, 0.01, 0.4, 0.2, 0.5, 0.5, vib)");
}
// Preset 3 (twelve modes), plucked.
void BM_MBANDEDWG(benchmark::State &state) {
    stringVoices(state, "MBANDEDWG(0, 1, 300*ampenv, %g, 0.5, 1, 1, 3, 0, 1, 0, 0.4)");
}

BENCHMARK(BM_MBOWED)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBANDEDWG)->Unit(benchmark::kMillisecond);

// The 12 x 12 mesh struck once (its frequency is not used).
void BM_MMESH2D(benchmark::State &state) {
    stringVoices(state, "MMESH2D(0, 1, 3000*ampenv, 12, 12, 0.3, 0.6, 0.8, 1, 0.4)");
}
// A maraca with one shake at the start (it has no frequency).
void BM_MSHAKERS(benchmark::State &state) {
    stringVoices(state, "MSHAKERS(0, 1, 1000*ampenv, 1, 0.5, 0.5, 0.5, 0, 0.4)");
}
// The sitar, excited throughout.
void BM_MSITAR(benchmark::State &state) { stringVoices(state, "MSITAR(0, 1, 1000*ampenv, %g, 1, 0.4)"); }

BENCHMARK(BM_MMESH2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSHAKERS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSITAR)->Unit(benchmark::kMillisecond);

}  // namespace
