// The second spectral processors and the small processors (MOOGVCF, PAN,
// SPLITTER) on the engine's real render path: notes made from score text
// through parse_score, then timed while pullTraverse renders them through
// the scheduler, fields, buses and 16-bit output. Parsing is outside the timing
// (every case's label says so). Every note reads 1 s of white noise from a
// file this program writes at start and opens with rtinput; each case plays
// a typical one-second note many times over and reports voices sustained per
// core in real time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "voice_bench.h"

namespace {

void start() {
    const std::string open = "rtinput(\"" + voicebench::noiseFile(1) + "\")";
    voicebench::startOnce({open.c_str()});
}

void run(benchmark::State &state, int voices, const char *note) {
    start();
    voicebench::measure(state, voices,
                        [note](int, char *line, size_t size) { std::snprintf(line, size, "%s", note); });
}

// N = 1,024, overlap 4: a 16-entry EQ table over 100 Hz to the Nyquist
// frequency, and for SPECTACLE2 16-entry delay (0.05 to 0.5 s) and feedback
// tables over the whole range, 80% wet.
#define EQ_TABLE "maketable(\"line\", \"nonorm\", 16, 0, 0, 0.5, -6, 1, -12)"

void BM_SPECTACLE2(benchmark::State &state) {
    run(state, 20,
        "SPECTACLE2(0, 0, 1, 1, 1, 0.5, 1024, 1024, 0, 4, " EQ_TABLE
        ", maketable(\"line\", \"nonorm\", 16, 0, 0.05, 1, 0.5), maketable(\"line\", \"nonorm\", 16, 0, 0.5, "
        "1, "
        "0.5), 100, 0, 0, 0, 0, 0.8, 0, 0.5)");
}
void BM_SPECTEQ2(benchmark::State &state) {
    run(state, 20, "SPECTEQ2(0, 0, 1, 1, 1024, 1024, 0, 4, " EQ_TABLE ", 100, 0, 0, 0, 0, 0.5)");
}
// The small processors: a ladder filter at 1.2 kHz with resonance, a pan,
// and one channel split to both outputs.
void BM_MOOGVCF(benchmark::State &state) { run(state, 100, "MOOGVCF(0, 0, 1, 1, 0, 0.5, 0, 1200, 0.6)"); }
void BM_PAN(benchmark::State &state) { run(state, 100, "PAN(0, 0, 1, 1, 0, 0, 0.3)"); }
void BM_SPLITTER_two_outputs(benchmark::State &state) { run(state, 100, "SPLITTER(0, 0, 1, 1, 0, 1, -0.5)"); }

BENCHMARK(BM_SPECTACLE2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPECTEQ2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MOOGVCF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PAN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPLITTER_two_outputs)->Unit(benchmark::kMillisecond);

}  // namespace
