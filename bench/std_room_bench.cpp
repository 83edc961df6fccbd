// The room simulation on the engine's real render path: MOVE and PLACE
// notes (two points, and the ears of a head) made from score text through
// parse_score, then timed while pullTraverse renders them through the
// scheduler, fields, buses and 16-bit output. Parsing the score text is
// outside the timing (every case's label says so). Each case reports voices
// sustained per core in real time (voice-seconds rendered per CPU-second).
// The notes read a mono sound file written at start-up into a private
// temporary file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice_bench.h"

namespace {

using namespace voicebench;

// Two seconds of a mono sine; written once per program.
std::string writeInput() {
    return writeWave(1, 2 * kRate, [](uint32_t n, int) {
        return static_cast<int16_t>(8000 * std::sin(2 * M_PI * 220.0 * n / kRate));
    });
}

void start() {
    static const std::string path = writeInput();
    static const std::string open = "rtinput(\"" + path + "\")";
    startOnce({open.c_str(), "bus_config(\"MOVE\", \"in 0\", \"out 0-1\")",
               "bus_config(\"PLACE\", \"in 0\", \"out 0-1\")", "space(20, 15, -20, -15, 12, 3, 1)",
               "path(0, 5, 0, 1, 15, 180)"});
}

// `voices` notes of `note` (a format with one %d taking the voice number).
void run(benchmark::State &state, const char *note) {
    start();
    measure(state, static_cast<int>(state.range(0)),
            [note](int v, char *line, size_t size) { std::snprintf(line, size, note, v % 20); });
}

void BM_MOVE_two_points(benchmark::State &state) { run(state, "MOVE(0, 0, 1, 0.1, 1.%02d, 0.5)"); }
void BM_MOVE_ears(benchmark::State &state) { run(state, "MOVE(0, 0, 1, 0.1, 0.5%02d, 0.5)"); }
void BM_PLACE_two_points(benchmark::State &state) { run(state, "PLACE(0, 0, 1, 0.1, 10, 1%02d, 1, 0.5)"); }
void BM_PLACE_ears(benchmark::State &state) { run(state, "PLACE(0, 0, 1, 0.1, 10, 1%02d, 0.5, 0.5)"); }

}  // namespace

BENCHMARK(BM_MOVE_two_points)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MOVE_ears)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PLACE_two_points)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PLACE_ears)->Arg(20)->Unit(benchmark::kMillisecond);
