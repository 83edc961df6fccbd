// Phase-vocoder voices on the engine's real render path: notes made from
// score text through parse_score, then timed while pullTraverse renders them
// (parsing outside the timing). The input is a 2 s sawtooth made by sox;
// each case reports voices sustained per core in real time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "voice_bench.h"

namespace {

// Makes the input once; false when sox is missing.
bool openInput() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state != 0) return state == 1;
    char pattern[] = "/tmp/pvoc-bench-XXXXXX";
    const char *dir = mkdtemp(pattern);
    state = -1;
    if (!dir) return false;
    const std::string path = std::string(dir) + "/saw.wav";
    const std::string make = "sox -V1 -r 44100 -n -b 16 -c 1 '" + path + "' synth 2 sawtooth 220 vol 0.5";
    if (std::system(make.c_str()) != 0) return false;
    voicebench::startOnce({"bus_config(\"PVOC\", \"in 0\", \"out 0\")"});
    voicebench::parse(("rtinput(\"" + path + "\")").c_str());
    state = 1;
    return true;
}

void run(benchmark::State &state, const char *note) {
    if (!openInput()) {
        state.SkipWithError("sox is needed to make the input");
        return;
    }
    voicebench::measure(state, 10,
                        [note](int, char *line, size_t size) { std::snprintf(line, size, "%s", note); });
}

void BM_PVOC_OverlapAdd(benchmark::State &state) { run(state, "PVOC(0, 0, 1, 1, 0, 1024, 1024, 256, 256)"); }
void BM_PVOC_OscillatorBank(benchmark::State &state) {
    run(state, "PVOC(0, 0, 1, 1, 0, 1024, 1024, 256, 256, 2)");
}

BENCHMARK(BM_PVOC_OverlapAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PVOC_OscillatorBank)->Unit(benchmark::kMillisecond);

}  // namespace
