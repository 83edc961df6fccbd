// Plucked-string voices on the engine's real render path: notes made from
// score text through parse_score, then timed while pullTraverse renders them
// through the scheduler, fields, buses and 16-bit output. Parsing the score
// text is outside the timing (every case's label says so). Each case plays a
// typical one-second note of one instrument 100 times over and reports voices
// sustained per core in real time (voice-seconds rendered per CPU-second).
// The continuing notes (FRET, BEND and kin) play on the string and feedback
// line of the last starting note parsed, as in a score.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "voice_bench.h"

namespace {

// `note` holds one "%.2f" for the voice's pitch, 7.07 to 8.02.
void run(benchmark::State &state, const char *note) {
    voicebench::startOnce({"makegen(1, 24, 1000, 0,0, 0.05,1, 0.8,1, 1,0)", "makegen(2, 10, 1000, 1)",
                           "makegen(3, 24, 1000, 0,0, 0.3,1, 1,1)", "makegen(4, 24, 1000, 0,0, 1,1)",
                           "START1(0, 0.01, 8.00, 1, 0.1, 1, 1, 7.00, 1, 0.2, 1000, 1, 0.5)"});
    voicebench::measure(state, 100, [note](int v, char *line, size_t size) {
        std::snprintf(line, size, note, 7.07 + 0.01 * (v % 20));
    });
}

void BM_START(benchmark::State &state) { run(state, "START(0, 1, %.2f, 1, 0.1, 1000, 1, 0.5)"); }
void BM_START1(benchmark::State &state) {
    run(state, "START1(0, 1, %.2f, 1, 0.1, 2, 1, 7.00, 1, 0.2, 1000, 1, 0.5)");
}
void BM_VSTART1(benchmark::State &state) {
    run(state, "VSTART1(0, 1, %.2f, 1, 0.1, 2, 1, 7.00, 1, 0.2, 1000, 1, 5, 7, 3, 1, 0, 0.5)");
}
void BM_FRET(benchmark::State &state) { run(state, "FRET(0, 1, %.2f, 1, 0.1, 0.5)"); }
void BM_FRET1(benchmark::State &state) {
    run(state, "FRET1(0, 1, %.2f, 1, 0.1, 2, 1, 7.00, 1, 0.2, 1000, 0.5)");
}
void BM_VFRET1(benchmark::State &state) {
    run(state, "VFRET1(0, 1, %.2f, 1, 0.1, 2, 1, 7.00, 1, 0.2, 1000, 5, 7, 3, 0, 0.5)");
}
// Retuned every 100 samples along slot 4.
void BM_BEND(benchmark::State &state) { run(state, "BEND(0, 1, %.2f, 9.00, 4, 1, 0.1, 0, 0.5)"); }
void BM_BEND1(benchmark::State &state) {
    run(state, "BEND1(0, 1, %.2f, 9.00, 4, 1, 0.1, 2, 1, 7.00, 1, 0.2, 1000, 0, 0.5)");
}
void BM_STRUM2(benchmark::State &state) { run(state, "STRUM2(0, 1, 1000, %.2f, 1, 1, 0.5)"); }
void BM_STRUMFB(benchmark::State &state) {
    run(state, "STRUMFB(0, 1, 1000, %.2f, 7.00, 1, 1, 0.1, 2, 0.05, 1, 0.2, 0.5)");
}

BENCHMARK(BM_START)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_START1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VSTART1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FRET)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FRET1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VFRET1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BEND)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BEND1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_STRUM2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_STRUMFB)->Unit(benchmark::kMillisecond);

}  // namespace
