// The spectral processors on the engine's real render path: notes made from
// score text through parse_score, then timed while pullTraverse renders them
// through the scheduler, fields, buses and 16-bit output. Parsing is outside
// the timing (every case's label says so). Every note reads 1 s of white
// noise from a file this program writes at start and opens with rtinput;
// each case plays a typical one-second note (N = 1,024, overlap 4) many
// times over and reports voices sustained per core in real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice_bench.h"

namespace {

// The input file, then the tables: EQ A and B (slots 3, 6), delays from
// 0.05 to 0.5 s and back (4, 7), feedback 0.5 and 0.3 (5, 8), and a delay
// cross-fade over the note (10).
void start() {
    const std::string open = "rtinput(\"" + voicebench::noiseFile(1) + "\")";
    voicebench::startOnce({open.c_str(), "makegen(3, 18, 1000, 0, 0, 0.5, -6, 1, -12)",
                           "makegen(4, 18, 1000, 0, 0.05, 1, 0.5)", "makegen(5, 18, 1000, 0, 0.5, 1, 0.5)",
                           "makegen(6, 18, 1000, 0, -12, 1, 0)", "makegen(7, 18, 1000, 0, 0.5, 1, 0.05)",
                           "makegen(8, 18, 1000, 0, 0.3, 1, 0.3)", "makegen(10, 18, 100, 0, 0, 1, 1)"});
}

void run(benchmark::State &state, int voices, const char *note) {
    start();
    voicebench::measure(state, voices,
                        [note](int, char *line, size_t size) { std::snprintf(line, size, "%s", note); });
}

void BM_SPECTEQ(benchmark::State &state) {
    run(state, 20, "SPECTEQ(0, 0, 1, 1, 0, 1024, 1024, 0, 4, 0, 0.5)");
}
void BM_SPECTACLE_delay_feedback(benchmark::State &state) {
    run(state, 20, "SPECTACLE(0, 0, 1, 1, 0, 1024, 1024, 0, 4, 0.8, 0, 0.5)");
}
void BM_TVSPECTACLE_delay_feedback(benchmark::State &state) {
    run(state, 20, "TVSPECTACLE(0, 0, 1, 1, 0, 1024, 1024, 0, 4, 0.8, 0, 0.5)");
}

BENCHMARK(BM_SPECTEQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPECTACLE_delay_feedback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TVSPECTACLE_delay_feedback)->Unit(benchmark::kMillisecond);

}  // namespace
