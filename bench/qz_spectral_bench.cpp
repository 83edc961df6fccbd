// The spectral processors on the engine's real render path: notes made from
// score text through parse_score, then timed while pullTraverse renders them
// through the scheduler, fields, buses and 16-bit output. Parsing is outside
// the timing (every case's label says so). Every note reads 1 s of white
// noise from a file this program writes at start and opens with rtinput;
// each case plays a typical one-second note (N = 1,024, overlap 4) many
// times over and reports voices sustained per core in real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice_bench.h"

namespace {

// A mono 16-bit WAVE file of 2 s of noise; its path.
std::string noiseFile() {
    static std::string path;
    if (!path.empty()) return path;
    char name[] = "/tmp/sonovar-qz-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return path;
    FILE *f = fdopen(fd, "wb");
    const uint32_t frames = 2 * voicebench::kRate, bytes = frames * 2;
    auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(voicebench::kRate);
    u32(voicebench::kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        u16(static_cast<uint16_t>(static_cast<int16_t>((seed >> 16) - 32768) / 4));
    }
    std::fclose(f);
    path = name;
    std::atexit([] { std::remove(path.c_str()); });
    return path;
}

// The input file, then the tables: EQ A and B (slots 3, 6), delays from
// 0.05 to 0.5 s and back (4, 7), feedback 0.5 and 0.3 (5, 8), and a delay
// cross-fade over the note (10).
void start() {
    const std::string open = "rtinput(\"" + noiseFile() + "\")";
    voicebench::startOnce({open.c_str(), "makegen(3, 18, 1000, 0, 0, 0.5, -6, 1, -12)",
                           "makegen(4, 18, 1000, 0, 0.05, 1, 0.5)", "makegen(5, 18, 1000, 0, 0.5, 1, 0.5)",
                           "makegen(6, 18, 1000, 0, -12, 1, 0)", "makegen(7, 18, 1000, 0, 0.5, 1, 0.05)",
                           "makegen(8, 18, 1000, 0, 0.3, 1, 0.3)", "makegen(10, 18, 100, 0, 0, 1, 1)"});
}

void run(benchmark::State &state, int voices, const char *note) {
    start();
    voicebench::measure(state, voices,
                        [note](int, char *line, size_t size) { std::snprintf(line, size, "%s", note); });
}

void BM_SPECTEQ(benchmark::State &state) {
    run(state, 20, "SPECTEQ(0, 0, 1, 1, 0, 1024, 1024, 0, 4, 0, 0.5)");
}
void BM_SPECTACLE_delay_feedback(benchmark::State &state) {
    run(state, 20, "SPECTACLE(0, 0, 1, 1, 0, 1024, 1024, 0, 4, 0.8, 0, 0.5)");
}
void BM_TVSPECTACLE_delay_feedback(benchmark::State &state) {
    run(state, 20, "TVSPECTACLE(0, 0, 1, 1, 0, 1024, 1024, 0, 4, 0.8, 0, 0.5)");
}

BENCHMARK(BM_SPECTEQ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPECTACLE_delay_feedback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TVSPECTACLE_delay_feedback)->Unit(benchmark::kMillisecond);

}  // namespace
