// Wind models, the stereo reverberator and the stochastic granulators on
// the engine's real render path: notes made from score text through
// parse_score, then timed while pullTraverse renders them through the
// scheduler, buses and 16-bit output. Parsing is outside the timing (every
// case's label says so). Reports voices sustained per core in real time
// (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "voice_bench.h"

namespace {

using namespace voicebench;

// Flat noise envelope (slot 1), a Hanning window as the flutes' output
// envelope, SGRANR's waveform and STGRANR's grain envelope (slot 2), and
// sines as the curves and vibrato of slots 3 and 4. The input of GVERB and
// STGRANR is aux bus 0, which one struck bar feeds.
void start() {
    startOnce({
        "makegen(1, 24, 1000, 0, 1, 1, 1)", "makegen(2, 25, 1000, 1)", "makegen(3, 10, 1000, 1)",
        "makegen(4, 10, 1000, 1)", "bus_config(\"MMODALBAR\", \"aux 0 out\")",
        "bus_config(\"GVERB\", \"aux 0 in\", \"out 0-1\")",
        "bus_config(\"STGRANR\", \"aux 0 in\", \"out 0-1\")",
        "SFLUTE(0, 0.01, 0.1, 100, 50, 1000, 0.5)",  // lines for LSFLUTE
    });
}

// Line lengths of 60 to 117 samples, as the voice number goes.
int length(int v) { return 60 + 3 * (v % 20); }

void BM_CLAR(benchmark::State &state) {
    start();
    measure(state, 100, [](int v, char *line, size_t size) {
        std::snprintf(line, size, "CLAR(0, 1, 0.2, %d, %d, 3000, 0.5, 0.5)", length(v), length(v) / 2);
    });
}
BENCHMARK(BM_CLAR)->Unit(benchmark::kMillisecond);

void BM_SFLUTE(benchmark::State &state) {
    start();
    measure(state, 100, [](int v, char *line, size_t size) {
        std::snprintf(line, size, "SFLUTE(0, 1, 0.1, %d, %d, 3000, 0.5)", length(v), length(v) / 2);
    });
}
BENCHMARK(BM_SFLUTE)->Unit(benchmark::kMillisecond);

void BM_BSFLUTE(benchmark::State &state) {
    start();
    measure(state, 100, [](int v, char *line, size_t size) {
        const int l = length(v);
        std::snprintf(line, size, "BSFLUTE(0, 1, 0.1, %d, %d, %d, %d, 3000, 0.5)", l, l + 10, l / 2,
                      l / 2 + 5);
    });
}
BENCHMARK(BM_BSFLUTE)->Unit(benchmark::kMillisecond);

void BM_VSFLUTE(benchmark::State &state) {
    start();
    measure(state, 100, [](int v, char *line, size_t size) {
        const int l = length(v);
        std::snprintf(line, size, "VSFLUTE(0, 1, 0.1, %d, %d, %d, %d, 3000, 4, 6, 4, 6, 0.5)", l, l + 3,
                      l / 2, l / 2 + 2);
    });
}
BENCHMARK(BM_VSFLUTE)->Unit(benchmark::kMillisecond);

void BM_LSFLUTE(benchmark::State &state) {
    start();
    measure(state, 100, [](int v, char *line, size_t size) {
        std::snprintf(line, size, "LSFLUTE(0, 1, 0.1, %d, %d, 3000, 0.5)", length(v), length(v) / 2);
    });
}
BENCHMARK(BM_LSFLUTE)->Unit(benchmark::kMillisecond);

// A hall of 40 m with a 2 s tail on one input; the first voice also strikes
// the bar that feeds it.
void BM_GVERB(benchmark::State &state) {
    start();
    measure(state, 20, [](int v, char *line, size_t size) {
        std::snprintf(line, size, "%sGVERB(0, 0, 1, 1, %d, 2, 0.3, 0.7, -10, -12, -8, 0, 0)",
                      v == 0 ? "MMODALBAR(0, 1, 8000, 220, 0.5, 0.5, 1, 0.5) " : "", 30 + v);
    });
}
BENCHMARK(BM_GVERB)->Unit(benchmark::kMillisecond);

// Dense clouds: a grain slot every millisecond (eleven a block), grains of
// 0.5 to 1 ms anywhere in their slots and anywhere between the speakers.
void BM_SGRANR(benchmark::State &state) {
    start();
    measure(state, 50, [](int v, char *line, size_t size) {
        std::snprintf(line, size,
                      "SGRANR(0, 1, 2000, 0.001, 0, 0.5, 1, 1, 0.0005, 0.0008, 0.001, 1, 0, 0.5, 1, 1, "
                      "%d, %d, %d, 2, 0, %d)",
                      200 + 10 * v, 300 + 10 * v, 600 + 10 * v, v + 1);
    });
}
BENCHMARK(BM_SGRANR)->Unit(benchmark::kMillisecond);

void BM_STGRANR(benchmark::State &state) {
    start();
    measure(state, 50, [](int v, char *line, size_t size) {
        std::snprintf(line, size,
                      "%sSTGRANR(0, 0, 1, 1, 0.001, 0, 0.5, 1, 1, 0.0005, 0.0008, 0.001, 1, 0, 0.5, 1, 1, "
                      "-0.05, 0, 0.07, 2, 0, %d)",
                      v == 0 ? "MMODALBAR(0, 1, 8000, 220, 0.5, 0.5, 1, 0.5) " : "", v + 1);
    });
}
BENCHMARK(BM_STGRANR)->Unit(benchmark::kMillisecond);

}  // namespace
