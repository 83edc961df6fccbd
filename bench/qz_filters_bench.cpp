// Filter and shaping processors on the engine's real render path: notes made
// from score text through parse_score, then timed while pullTraverse renders
// them through the scheduler, fields, buses and 16-bit output. Parsing is
// outside the timing (every case's label says so). Every note reads 1 s of
// white noise from a file this program writes at start and opens with
// rtinput; each case plays a typical one-second note many times over and
// reports voices sustained per core in real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice_bench.h"

namespace {

void start() {
    const std::string open = "rtinput(\"" + voicebench::noiseFile(1) + "\")";
    voicebench::startOnce({open.c_str()});
}

// `voices` notes of `note`, whose "%g" fields all take the voice's
// frequency, 500 to 1,450 Hz.
void run(benchmark::State &state, int voices, const std::string &note) {
    start();
    voicebench::measure(state, voices, [&note](int v, char *line, size_t size) {
        const double hz = 500.0 + 50.0 * (v % 20);
        std::snprintf(line, size, note.c_str(), hz, hz);
    });
}

void BM_BUTTER_30_sections(benchmark::State &state) {
    // Balance off: behind 30 sections the level follower's first ratios
    // overflow and the note falls silent, which would time nothing useful.
    run(state, 20, "BUTTER(0, 0, 1, 1, \"lowpass\", 30, 0, 0, 0.5, 0, %g)");
}
void BM_EQ(benchmark::State &state) { run(state, 100, "EQ(0, 0, 1, 1, \"peaknotch\", 0, 0.5, 0, %g, 2, 6)"); }
void BM_FILTERBANK_32_bands(benchmark::State &state) {
    std::string note = "FILTERBANK(0, 0, 1, 1, 0.1, 0, 0.5";
    for (int b = 0; b < 32; ++b) note += ", " + std::to_string(100 + 150 * b) + ", 0.01, 0.5";
    note += ")";
    run(state, 20, note);
}
void BM_FILTSWEEP(benchmark::State &state) {
    run(state, 100, "FILTSWEEP(0, 0, 1, 1, 0.1, 3, 1, 0, 0.5, 0, %g, -0.1)");
}
void BM_DCBLOCK(benchmark::State &state) {
    // Mono in, mono out: routed before its first note, the output on the left.
    start();
    static bool routed = false;
    if (!routed) {
        voicebench::parse("bus_config(\"DCBLOCK\", \"in 0\", \"out 0\")");
        routed = true;
    }
    run(state, 100, "DCBLOCK(0, 0, 1, 1)");
}
void BM_DECIMATE(benchmark::State &state) { run(state, 100, "DECIMATE(0, 0, 1, 1, 1, 8, %g, 0, 0.5)"); }
void BM_DISTORT(benchmark::State &state) { run(state, 100, "DISTORT(0, 0, 1, 1, 1, 2, %g, 0, 0.5)"); }

BENCHMARK(BM_BUTTER_30_sections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FILTERBANK_32_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FILTSWEEP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DCBLOCK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DECIMATE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DISTORT)->Unit(benchmark::kMillisecond);

}  // namespace
