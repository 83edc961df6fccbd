// The vocoders, the FM wavetable oscillator and the FM grains on the
// engine's real render path: notes made from score text through
// parse_score, then timed while pullTraverse renders them through the
// scheduler, fields, buses and 16-bit output. Parsing is outside the timing
// (every case's label says so). The vocoders read a stereo file this
// program writes at start (left: noise, the carrier; right: a chord, the
// modulator) and opens with rtinput; each case plays a typical one-second
// note many times over and reports voices sustained per core in real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "voice_bench.h"

namespace {

// Two seconds of stereo: noise on the left, a chord on the right; written
// once per program, its path.
const std::string &pairFile() {
    static const std::string path = [] {
        uint32_t seed = 12345;
        return voicebench::writeWave(2, 2 * voicebench::kRate, [&seed](uint32_t n, int c) {
            if (c == 0) {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<int16_t>(static_cast<int16_t>((seed >> 16) - 32768) / 4);
            }
            double chord = 0.0;
            for (double hz : {220.0, 277.2, 329.6, 1100.0})
                chord += std::sin(2.0 * M_PI * hz * n / voicebench::kRate);
            return static_cast<int16_t>(chord * 2000.0);
        });
    }();
    return path;
}

void start() {
    const std::string open = "rtinput(\"" + pairFile() + "\")";
    voicebench::startOnce({open.c_str(), "vb_sine = maketable(\"wave\", 1024, \"sine\")",
                           "vb_flat = maketable(\"line\", 100, 0,1, 1,1)",
                           "vb_env = maketable(\"window\", 1000, \"hanning\")"});
}

// `voices` notes of `note`, whose "%g" fields all take the voice's
// frequency, 100 to 290 Hz.
void run(benchmark::State &state, int voices, const std::string &note) {
    start();
    // A refused note would time silence: check one first.
    char line[4096];
    std::snprintf(line, sizeof line, note.c_str(), 100.0, 100.0);
    reset_print();
    voicebench::parse(line);
    bool refused = false;
    for (const char *m = get_print(); *m != '\0'; m += std::strlen(m) + 1)
        if (std::strstr(m, "FATAL")) refused = true;
    flush_sched();
    reset_print();
    if (refused) {
        state.SkipWithError("the note was refused");
        return;
    }
    voicebench::measure(state, voices, [&note](int v, char *line, size_t size) {
        const double hz = 100.0 + 10.0 * (v % 20);
        std::snprintf(line, size, note.c_str(), hz, hz);
    });
}

// 32 centres a sixth of an octave apart from 100 Hz, as a table.
std::string centres() {
    std::string t = "maketable(\"literal\", \"nonorm\", \"nointerp\", 32";
    for (int b = 0; b < 32; ++b) t += ", " + std::to_string(100.0 * std::pow(2.0, b / 6.0));
    return t + ")";
}

void BM_VOCODE2_32_bands(benchmark::State &state) {
    run(state, 20, "VOCODE2(0, 0, 1, 1, 32, %g, 1.1225, 0, 0.1, 0.01, 0, 5000, 0, 1, 0.5)");
}
// The same bands with a tenth of noise added to the carrier, a new draw
// every frame.
void BM_VOCODE2_32_bands_noise(benchmark::State &state) {
    run(state, 20, "VOCODE2(0, 0, 1, 1, 32, %g, 1.1225, 0, 0.1, 0.01, 0, 5000, 0.1, 1, 0.5)");
}
void BM_VOCODE3_32_bands(benchmark::State &state) {
    const std::string t = centres();
    run(state, 20, "VOCODE3(0, 0, 1, 1, " + t + ", " + t + ", 0, 0, 0, 0, 10, 10, 0.01, 0, 0.5)");
}
void BM_VOCODESYNTH_32_bands(benchmark::State &state) {
    run(state, 20,
        "VOCODESYNTH(0, 0, 1, 1, 32, %g, 1.1225, 0, 0.1, 0.01, 0.5, 0.001, 0.001, 0.01, 0, 5000, 1, 0.5, "
        "vb_sine, "
        "vb_flat)");
}
void BM_WIGGLE_FM_4_sections(benchmark::State &state) {
    run(state, 100, "WIGGLE(0, 1, 5000, %g, 2, 1, 4, 0, vb_sine, vb_sine, -1.5, 3, 2000, 0.5)");
}
void BM_QZRAN_FM(benchmark::State &state) {
    run(state, 100,
        "QZRAN(0, 1, 5000, 17, 1, 1, vb_env, vb_sine, 1.5, 2, %g, 2000, 10, 40, -20, 0, 0.9, 0.5, 0.3)");
}

BENCHMARK(BM_VOCODE2_32_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VOCODE2_32_bands_noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VOCODE3_32_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VOCODESYNTH_32_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WIGGLE_FM_4_sections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QZRAN_FM)->Unit(benchmark::kMillisecond);

}  // namespace
