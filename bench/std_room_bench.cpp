// The room simulation on the engine's real render path: MOVE and PLACE
// notes (two points, and the ears of a head) made from score text through
// parse_score, then timed while pullTraverse renders them through the
// scheduler, fields, buses and 16-bit output. Parsing the score text is
// outside the timing (every case's label says so). Each case reports voices
// sustained per core in real time (voice-seconds rendered per CPU-second).
// The notes read a mono sound file written at start-up into a fresh
// temporary folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "voice_bench.h"

namespace {

using namespace voicebench;

std::string g_folder;

void removeInput() {
    if (g_folder.empty()) return;
    unlink((g_folder + "/input.wav").c_str());
    rmdir(g_folder.c_str());
}

// Two seconds of a mono 16-bit WAVE file of a sine, written by hand: no
// outside tool needed to run the benchmark.
std::string writeInput() {
    char templ[] = "/tmp/sonovar_bench_XXXXXX";
    if (!mkdtemp(templ)) return "";
    g_folder = templ;
    std::atexit(removeInput);
    const std::string path = g_folder + "/input.wav";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    const uint32_t frames = 2 * kRate, bytes = frames * 2;
    auto u32 = [f](uint32_t v) {
        const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [f](uint16_t v) {
        const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 220.0 * i / kRate))));
    std::fclose(f);
    return path;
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
