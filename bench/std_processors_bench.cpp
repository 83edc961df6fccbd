// The input processors and the resonator bank on the engine's real render
// path: notes made from score text through parse_score, then timed while
// pullTraverse renders them through the scheduler, fields, buses and 16-bit
// output. Parsing the score text is outside the timing (every case's label
// says so). Each case reports voices sustained per core in real time
// (voice-seconds rendered per CPU-second). The processors read a sound file
// written at start-up into a private temporary file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice_bench.h"

namespace {

using namespace voicebench;

// Two seconds of stereo, two detuned sines; written once per program.
std::string writeInput() {
    return writeWave(2, 2 * kRate, [](uint32_t n, int c) {
        return static_cast<int16_t>(8000 * std::sin(2 * M_PI * (c == 0 ? 220.0 : 331.0) * n / kRate));
    });
}

void start() {
    static const std::string path = writeInput();
    static const std::string open = "rtinput(\"" + path + "\")";
    startOnce({open.c_str(), "bus_config(\"HOLO\", \"in 0-1\", \"out 0-1\")", "setup(440, 20, 1)"});
}

// `voices` notes of `note` (a format with one %d taking the voice number).
void run(benchmark::State &state, const char *note) {
    start();
    measure(state, static_cast<int>(state.range(0)),
            [note](int v, char *line, size_t size) { std::snprintf(line, size, note, v % 20); });
}

void BM_COMBIT(benchmark::State &state) { run(state, "COMBIT(0, 0, 1, 0.1, 2%02d, 0.5, 0, 0.5, 0.5)"); }
void BM_DEL1(benchmark::State &state) { run(state, "DEL1(0, 0, 1, 0.1, 0.1%02d, 0.5, 0, 0.5)"); }
void BM_DELAY(benchmark::State &state) { run(state, "DELAY(0, 0, 1, 0.1, 0.1%02d, 0.5, 0.5, 0, 0.5)"); }
// A chorus: each voice's delay swept by an LFO between 10 and 20 ms.
void BM_DELAY_LFO(benchmark::State &state) {
    run(state, "DELAY(0, 0, 1, 0.1, makeLFO(\"sine\", 0.5%02d, 0.01, 0.02), 0.2, 0.5, 0, 0.5)");
}
void BM_FIR(benchmark::State &state) {
    run(state,
        "FIR(0, 0, 1, 0.1, 16, 0, 0.%02d, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, "
        "0.1, 0.1, 0.1)");
}
void BM_HOLO(benchmark::State &state) { run(state, "HOLO(0, 0, 1, 0.1, 0.%02d)"); }
void BM_LOOP(benchmark::State &state) { run(state, "LOOP(0, 0, 1, 0.1, 0.%02d, 1000, 20000, 0, 0.5)"); }
void BM_INPUTSIG(benchmark::State &state) { run(state, "INPUTSIG(0, 0, 1, 0.1, 0, 0.%02d)"); }
void BM_BUZZ(benchmark::State &state) { run(state, "BUZZ(0, 1, 100, 2%02d, 0.5)"); }
void BM_PULSE(benchmark::State &state) { run(state, "PULSE(0, 1, 100, 2%02d, 0.5)"); }
void BM_IINOISE64(benchmark::State &state) {
    start();
    // Sixty-four filters, a harmonic series on 110 Hz.
    static bool described = false;
    if (!described) {
        std::string call = "setup(";
        for (int k = 1; k <= 64; ++k) call += (k > 1 ? ", " : "") + std::to_string(110 * k) + ", 10, 1";
        call += ")";
        char buf[4096];
        std::snprintf(buf, sizeof buf, "%s", call.c_str());
        parse_score(buf, static_cast<int>(std::strlen(buf)));
        described = true;
    }
    measure(state, static_cast<int>(state.range(0)), [](int v, char *line, size_t size) {
        std::snprintf(line, size, "IINOISE(0, 1, 100, 0.%02d)", v % 20);
    });
}

BENCHMARK(BM_COMBIT)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DEL1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DELAY)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DELAY_LFO)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FIR)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HOLO)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LOOP)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_INPUTSIG)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BUZZ)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PULSE)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IINOISE64)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
