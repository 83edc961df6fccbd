// The reverberator, delay and grain instruments on the engine's real render
// path: notes made from score text through parse_score, then timed while
// pullTraverse renders them through the scheduler, fields, buses and 16-bit
// output. Parsing is outside the timing (every case's label says so). The
// input notes read a stereo noise file this program writes at start and
// opens with rtinput; each case plays a typical one-second note many times
// over and reports voices sustained per core in real time.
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
    voicebench::startOnce({open.c_str(), "wave = maketable(\"wave\", 1000, \"sine\")",
                           "env = maketable(\"window\", 1000, \"hanning\")"});
}

// `voices` notes of `note`, whose "%g" field takes a value from 0 to 0.019
// in steps of 0.001, so that the voices differ.
void run(benchmark::State &state, int voices, const std::string &note) {
    start();
    voicebench::measure(state, voices, [&note](int v, char *line, size_t size) {
        std::snprintf(line, size, note.c_str(), 0.001 * (v % 20));
    });
}

void BM_FREEVERB_stereo(benchmark::State &state) {
    run(state, 20, "FREEVERB(0, 0, 1, 0.5, 0.7 + %g, 0.01, 0.5, 30, 20, 80, 100)");
}
void BM_JDELAY_with_filter(benchmark::State &state) {
    run(state, 100, "JDELAY(0, 0, 1, 0.5, 0.1 + %g, 0.6, 0.5, 2000, 0.5)");
}
void BM_JCHOR_8_voices(benchmark::State &state) {
    run(state, 50, "JCHOR(0, 0, 1, 0.1 + %g, 0, 0.07, 8, 0.3, 1, 0, 0.05, 0.5, -1, 0.5, env)");
}
void BM_GRANSYNTH_hop_0(benchmark::State &state) {
    run(state, 10, "GRANSYNTH(0, 1, 300, wave, env, 0, 0, 0.05, 0.1, 0.5, 1, 8 + %g, 0, 0.1, 1)");
}

BENCHMARK(BM_FREEVERB_stereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JDELAY_with_filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JCHOR_8_voices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GRANSYNTH_hop_0)->Unit(benchmark::kMillisecond);

}  // namespace
