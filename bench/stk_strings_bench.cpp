// String voices on the engine's real render path: notes made from score text
// through parse_score, then timed while pullTraverse renders them through the
// scheduler, fields, buses and 16-bit output. Parsing the score text is
// outside the timing (every case's label says so). Each case plays a typical
// one-second note of one string instrument many times over and reports voices
// sustained per core in real time (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include "voice_bench.h"

namespace {

void run(benchmark::State &state, const char *note) {
    voicebench::startOnce({"ampenv = maketable(\"line\", 1000, 0,0, 0.1,1, 0.8,1, 1,0)",
                           "vib = maketable(\"wave\", 1000, \"sine\")"});
    voicebench::measureNote(state, note);
}

void BM_MBOWED(benchmark::State &state) {
    run(state, "MBOWED(0, 1, 1000*ampenv, %g, 4, 6, 0.01, 0.4, 0.2, 0.5, 0.5, vib)");
}
// Preset 3 (twelve modes), plucked.
void BM_MBANDEDWG(benchmark::State &state) {
    run(state, "MBANDEDWG(0, 1, 300*ampenv, %g, 0.5, 1, 1, 3, 0, 1, 0, 0.4)");
}

BENCHMARK(BM_MBOWED)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBANDEDWG)->Unit(benchmark::kMillisecond);

// The 12 x 12 mesh struck once (its frequency is not used).
void BM_MMESH2D(benchmark::State &state) {
    run(state, "MMESH2D(0, 1, 3000*ampenv, 12, 12, 0.3, 0.6, 0.8, 1, 0.4)");
}
// A maraca with one shake at the start (it has no frequency).
void BM_MSHAKERS(benchmark::State &state) {
    run(state, "MSHAKERS(0, 1, 1000*ampenv, 1, 0.5, 0.5, 0.5, 0, 0.4)");
}
// The sitar, excited throughout.
void BM_MSITAR(benchmark::State &state) { run(state, "MSITAR(0, 1, 1000*ampenv, %g, 1, 0.4)"); }

BENCHMARK(BM_MMESH2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSHAKERS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSITAR)->Unit(benchmark::kMillisecond);

}  // namespace
