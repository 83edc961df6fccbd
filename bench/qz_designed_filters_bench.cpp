// The designed and transform filters on the engine's real render path:
// notes made from score text through parse_score, then timed while
// pullTraverse renders them through the scheduler, fields, buses and 16-bit
// output. Parsing (and with it each note's design and impulse spectrum) is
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
    voicebench::startOnce({open.c_str(),
                           // 8 sections: the bandpass with its stop edge below the band.
                           "ellset(1000, 2000, 800, 1, 60)",
                           // A 1 s impulse decaying to 0.
                           "impulse = maketable(\"line\", \"nonorm\", 44100, 0,1, 1,0)",
                           "response = maketable(\"line\", \"nonorm\", 1000, 0,1, 0.2,1, 0.25,0, 1,0)"});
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

void BM_ELL_8_sections(benchmark::State &state) { run(state, 100, "ELL(0, 0, 1, 1, 0.1, 0, 0.5)"); }
void BM_CONVOLVE1_1s_impulse(benchmark::State &state) {
    run(state, 10, "CONVOLVE1(0, 0, 1, 1, impulse, 0, 1, 1, 0, 0.5, 0, 0.5)");
}
void BM_JFIR_400_taps(benchmark::State &state) {
    run(state, 20, "JFIR(0, 0, 1, 1, 400, 0, 0.5, 0, response)");
}

BENCHMARK(BM_ELL_8_sections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CONVOLVE1_1s_impulse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JFIR_400_taps)->Unit(benchmark::kMillisecond);

}  // namespace
