// Dynamics and modulation processors on the engine's real render path: notes
// made from score text through parse_score, then timed while pullTraverse
// renders them through the scheduler, fields, buses and 16-bit output.
// Parsing is outside the timing (every case's label says so). Every note
// reads a stereo file this program writes at start and opens with rtinput:
// white noise on the left (the carrier), the same noise under a 3 Hz
// swell on the right (the modulator, so the followers' envelopes move).
// Each case plays a typical one-second note many times over and reports
// voices sustained per core in real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice_bench.h"

namespace {

// Two seconds of stereo: the noise on the left, the same noise under the
// swell on the right; written once per program, its path.
const std::string &inputFile() {
    static const std::string path = [] {
        uint32_t seed = 12345;
        int noise = 0;
        return voicebench::writeWave(2, 2 * voicebench::kRate, [&seed, &noise](uint32_t n, int c) {
            if (c == 1) {
                const double swell = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * n / voicebench::kRate);
                return static_cast<int16_t>(noise * swell);
            }
            seed = seed * 1664525u + 1013904223u;
            noise = static_cast<int16_t>((seed >> 16) - 32768) / 3;
            return static_cast<int16_t>(noise);
        });
    }();
    return path;
}

// `voices` notes of `note`, whose "%g" fields all take a number from 0.002
// to 0.0059 (a time or a delay) that varies by voice.
void run(benchmark::State &state, int voices, const char *note) {
    const std::string open = "rtinput(\"" + inputFile() + "\")";
    voicebench::startOnce({open.c_str()});
    voicebench::measure(state, voices, [note](int v, char *line, size_t size) {
        const double t = 0.002 + 0.0002 * (v % 20);
        std::snprintf(line, size, note, t, t);
    });
}

void BM_COMPLIMIT_lookahead(benchmark::State &state) {
    // Peak detection per 128 frames, look-ahead equal to the attack.
    run(state, 100, "COMPLIMIT(0, 0, 1, 0, 0, %g, 0.05, -20, 4, %g, 128, 0, 0, 0, 0.5)");
}
void BM_FOLLOWER(benchmark::State &state) { run(state, 100, "FOLLOWER(0, 0, 1, 1, 1, 1, 0.5, 0.5)"); }
void BM_FOLLOWBUTTER_30_sections(benchmark::State &state) {
    // The swell moves the cutoff, so the sections are redesigned often.
    run(state, 20, "FOLLOWBUTTER(0, 0, 1, 1, 4, 1, 0, \"lowpass\", 200, 5000, 30, 0.5)");
}
void BM_FOLLOWGATE(benchmark::State &state) {
    run(state, 100, "FOLLOWGATE(0, 0, 1, 1, 2, 1, 0, %g, 0.05, 0.5, 0.1, 0)");
}
void BM_FLANGE(benchmark::State &state) {
    run(state, 100, "FLANGE(0, 0, 1, 1, 0.2, %g, 80, 0.5, 0.5, \"IIR\", 0, 0.5)");
}

BENCHMARK(BM_COMPLIMIT_lookahead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FOLLOWER)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FOLLOWBUTTER_30_sections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FOLLOWGATE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FLANGE)->Unit(benchmark::kMillisecond);

}  // namespace
