// Input transformers and generators on the engine's real render path: notes
// made from score text through parse_score, then timed while pullTraverse
// renders them through the scheduler, input files, buses and 16-bit output.
// Parsing the score text is outside the timing (every case's label says
// so). Each case is a typical 1 s note; reports voices sustained per core in
// real time (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice_bench.h"

namespace {

using namespace voicebench;

// A 4 s stereo 16-bit file of two sines, written once per program.
const std::string &inputFile() {
    static const std::string path = writeWave(2, 4 * kRate, [](uint32_t n, int c) {
        return static_cast<int16_t>(16000 * std::sin(2 * M_PI * (c == 0 ? 440 : 660) * n / kRate));
    });
    return path;
}

void start() {
    static const std::string open = "rtinput(\"" + inputFile() + "\")";
    startOnce({open.c_str(), "wave = maketable(\"wave\", 1024, \"sine\")",
               "t3 = maketable(\"cheby\", 1024, 1, 0, 0, 1)", "makegen(2, 10, 1024, 1)",
               "makegen(-3, 2, 4, 220, 330, 440, 550)", "makegen(-4, 2, 4, -60, -66, -60, -72)",
               "makegen(-5, 24, 1000, 0, 0, 1, 0.5)"});
}

// 100 voices of `note` (a printf format of one %d, the voice's index).
void run(benchmark::State &state, const char *note) {
    start();
    measure(state, 100, [note](int v, char *line, size_t size) { std::snprintf(line, size, note, v % 2); });
}

void BM_TRANS(benchmark::State &s) { run(s, "TRANS(0, 0.5, 1, 0.3, 0.07, %d, 0.5)"); }
void BM_TRANS3(benchmark::State &s) { run(s, "TRANS3(0, 0.5, 1, 0.3, 0.07, %d, 0.5)"); }
void BM_TRANSBEND(benchmark::State &s) { run(s, "TRANSBEND(0, 0.5, 1, 0.3, 5, %d, 0.5)"); }
void BM_MOCKBEND(benchmark::State &s) { run(s, "MOCKBEND(0, 0.5, 1, 0.3, 5, %d, 0.5)"); }
void BM_REVMIX(benchmark::State &s) { run(s, "REVMIX(0, 2, 1, 0.3, %d, 0.5)"); }
void BM_SCRUB(benchmark::State &s) { run(s, "SCRUB(0, 1.5, 1, 0.3, 1, 4, 20, %d, 0.5)"); }
void BM_SCRUB_speed4(benchmark::State &s) { run(s, "SCRUB(0, 1.5, 1, 0.3, 4, 4, 20, %d, 0.5)"); }
void BM_MULTICOMB(benchmark::State &s) { run(s, "MULTICOMB(0, 0, 0.5, 0.1, 200, 300, 0.5, %d)"); }
void BM_PANECHO(benchmark::State &s) { run(s, "PANECHO(0, 0, 0.5, 0.3, 0.2, 0.3, 0.5, 0.5, %d)"); }
void BM_STEREO(benchmark::State &s) { run(s, "STEREO(0, 0, 1, 0.3, 0.%d, 0.7)"); }
void BM_NOISE(benchmark::State &s) { run(s, "NOISE(0, 1, 300, 0.%d)"); }
void BM_SCULPT(benchmark::State &s) { run(s, "SCULPT(0, 0.25, 300, 4, 0.%d)"); }
void BM_WAVESHAPE(benchmark::State &s) { run(s, "WAVESHAPE(0, 1, 8.0%d, 0, 1, 300, 0.5, wave, t3, 1)"); }

}  // namespace

BENCHMARK(BM_TRANS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TRANS3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TRANSBEND)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MOCKBEND)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_REVMIX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCRUB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCRUB_speed4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MULTICOMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PANECHO)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_STEREO)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NOISE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SCULPT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WAVESHAPE)->Unit(benchmark::kMillisecond);
