// Rooms, multi-band equaliser, additive oscillator, reverberators and
// waveshaper on the engine's real render path: notes made from score text
// through parse_score, then timed while pullTraverse renders them through
// the scheduler, fields, buses and 16-bit output. Parsing is outside the
// timing (every case's label says so). The processors read 1 s of stereo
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
    const std::string open = "rtinput(\"" + voicebench::noiseFile(2) + "\")";
    voicebench::startOnce({open.c_str(), "w = maketable(\"wave\", 1000, \"sine\")",
                           "t = maketable(\"cheby\", 1001, 1, 0.5, 0.3, 0.2)"});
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

void BM_ROOM(benchmark::State &state) {
    start();
    static bool set = false;
    if (!set) {  // (prints its table once)
        voicebench::parse("roomset(40, 30, 0.3, 0.6, 0.8, 0.7, 0.8, 0.7, 1.5)");
        set = true;
    }
    run(state, 50, "ROOM(0, 0, 1, 0.5)");
}
void BM_MROOM(benchmark::State &state) {
    // Each note takes its own path: a source walking across the room.
    run(state, 20, "timeset(0, -8, 10)\ntimeset(1, 8, 4)\nMROOM(0, 0, 1, 0.5, 10, 12, 1.5, 70, 0.3)");
}
void BM_MULTEQ_8_bands(benchmark::State &state) {
    std::string note = "MULTEQ(0, 0, 1, 1, 0";
    const char *types[] = {"\"lowshelf\"",  "\"peaknotch\"", "\"peaknotch\"", "\"peaknotch\"",
                           "\"peaknotch\"", "\"peaknotch\"", "\"highshelf\"", "\"lowpass\""};
    for (int b = 0; b < 8; ++b)
        note += std::string(", ") + types[b] + ", " + std::to_string(100 * (b + 1) * (b + 1)) + ", 1, 3, 0";
    note += ")";
    run(state, 50, note);
}
void BM_MULTIWAVE_16_partials(benchmark::State &state) {
    std::string note = "MULTIWAVE(0, 1, 10000, w";
    for (int k = 1; k <= 16; ++k)
        note += ", %g * " + std::to_string(k) + ", " + std::to_string(1.0 / k) + ", 0, " +
                std::to_string(k % 2 ? 0.3 : 0.7);
    note += ")";
    start();
    voicebench::measure(state, 50, [&note](int v, char *line, size_t size) {
        const double hz = 110.0 + 11.0 * (v % 20);
        std::string text = note;
        for (std::string::size_type at; (at = text.find("%g")) != std::string::npos;)
            text.replace(at, 2, std::to_string(hz));
        std::snprintf(line, size, "%s", text.c_str());
    });
}
void BM_REV_NRev(benchmark::State &state) { run(state, 20, "REV(0, 0, 1, 0.5, 3, 1.5, 0.3, 0)"); }
void BM_REVERBIT(benchmark::State &state) { run(state, 50, "REVERBIT(0, 0, 1, 0.5, 1.5, 0.3, 0.05, 4000)"); }
void BM_SHAPE(benchmark::State &state) { run(state, 50, "SHAPE(0, 0, 1, 0.5, 0.5, 2, 0, 0, 0.5, t)"); }

BENCHMARK(BM_ROOM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MROOM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MULTEQ_8_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MULTIWAVE_16_partials)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_REV_NRev)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_REVERBIT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SHAPE)->Unit(benchmark::kMillisecond);

}  // namespace
