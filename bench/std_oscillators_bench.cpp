// Wavetable, modulation and oscillator-variant voices on the engine's real
// render path: notes made from score text through parse_score, then timed
// while pullTraverse renders them through the scheduler, fields, buses and
// 16-bit output. Parsing the score text is outside the timing (every case's
// label says so). Cases report voices sustained per core in real time:
// voice-seconds rendered per CPU-second. MIX and AM read an aux bus that
// one WAVETABLE note feeds; that note is inside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "voice_bench.h"

namespace {

using namespace voicebench;

void start() {
    startOnce({"ampenv = maketable(\"line\", 1000, 0,0, 1,1, 9,1, 10,0)",
               "sine = maketable(\"wave\", 1000, 1)", "up = maketable(\"wave3\", 1000, 0.5, 1, 0)",
               "down = maketable(\"wave3\", 1000, 0.5, -1, 0)", "guide = maketable(\"line\", 1000, 0,1, 1,0)",
               "sweep = maketable(\"line\", \"nonorm\", 1000, 0,0, 1,1)", "w1 = maketable(\"wave\", 1000, 1)",
               "w2 = maketable(\"wave\", 1000, 1, 0.5)", "w3 = maketable(\"wave\", 1000, 1, 0.5, 0.33)",
               "w4 = maketable(\"wave\", 1000, 1, 0, 0.33)", "w5 = maketable(\"wave\", 1000, 0, 1)",
               "w6 = maketable(\"wave\", 1000, 0, 1, 0, 0.25)", "w7 = maketable(\"wave\", 1000, 1, 1, 1, 1)",
               "w8 = maketable(\"wave\", 1000, 0, 0, 1)"});
}

// The instrument's own outputs on the two output channels, or the aux-bus
// routing of the input-reading cases.
void route(bool auxInput) {
    parse(auxInput ? "bus_config(\"WAVETABLE\", \"aux 0 out\")" : "bus_config(\"WAVETABLE\", \"out 0-1\")");
    parse("bus_config(\"MIX\", \"aux 0 in\", \"out 0-1\")");
    parse("bus_config(\"AM\", \"aux 0 in\", \"out 0-1\")");
}

void BM_WAVETABLE(benchmark::State &state) {
    start();
    route(false);
    measureNote(state, "WAVETABLE(0, 1, 100 * ampenv, %g, 0.5, sine)");
}
BENCHMARK(BM_WAVETABLE)->Unit(benchmark::kMillisecond);

void BM_AMINST(benchmark::State &state) {
    start();
    measureNote(state, "AMINST(0, 1, 100 * ampenv, %g, %g / 7, 0.5, 0.8, sine, sine)");
}
BENCHMARK(BM_AMINST)->Unit(benchmark::kMillisecond);

void BM_FMINST(benchmark::State &state) {
    start();
    measureNote(state, "FMINST(0, 1, 100 * ampenv, %g, %g * 1.4, 0, 4, 0.5, sine, guide)");
}
BENCHMARK(BM_FMINST)->Unit(benchmark::kMillisecond);

void BM_HALFWAVE(benchmark::State &state) {
    start();
    measureNote(state, "HALFWAVE(0, 1, %g, 100 * ampenv, up, down, 0.3, 0.5)");
}
BENCHMARK(BM_HALFWAVE)->Unit(benchmark::kMillisecond);

void BM_SYNC(benchmark::State &state) {
    start();
    measureNote(state, "SYNC(0, 1, %g, 100 * ampenv, %g * 2.3, sine, 0.5)");
}
BENCHMARK(BM_SYNC)->Unit(benchmark::kMillisecond);

// Eight tables swept through over the note.
void BM_VWAVE8(benchmark::State &state) {
    start();
    measureNote(state, "VWAVE(0, 1, %g, 100 * ampenv, sweep, 0.5, w1, w2, w3, w4, w5, w6, w7, w8)");
}
BENCHMARK(BM_VWAVE8)->Unit(benchmark::kMillisecond);

// 100 MIX voices of one aux bus; the first line also starts its feeder.
void BM_MIX(benchmark::State &state) {
    start();
    route(true);
    measure(state, 100, [](int v, char *line, size_t size) {
        std::snprintf(line, size, "%sMIX(0, 0, 1, 0.01 * ampenv, %d)",
                      v == 0 ? "WAVETABLE(0, 1.1, 10000, 440, 0, sine) " : "", v % 2);
    });
    route(false);
}
BENCHMARK(BM_MIX)->Unit(benchmark::kMillisecond);

void BM_AM(benchmark::State &state) {
    start();
    route(true);
    measure(state, 100, [](int v, char *line, size_t size) {
        std::snprintf(line, size, "%sAM(0, 0, 1, 0.01 * ampenv, %g, 0, 0.5, sine)",
                      v == 0 ? "WAVETABLE(0, 1.1, 10000, 440, 0, sine) " : "", 30.0 + v);
    });
    route(false);
}
BENCHMARK(BM_AM)->Unit(benchmark::kMillisecond);

}  // namespace
