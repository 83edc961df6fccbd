// Linear-prediction voices on the engine's real render path: notes made from
// score text through parse_score, then timed while pullTraverse renders them
// through the scheduler, fields, buses and 16-bit output. Parsing the score
// text is outside the timing. Reports voices sustained per core in real time
// (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "voice_bench.h"

namespace {

using namespace voicebench;

constexpr int kPoles = 24;
constexpr int kFramesInFile = 200;

void putBig(std::vector<unsigned char> &out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(u >> s));
}

// A 24-pole analysis file of a vowel-like filter (twelve resonances inside
// the unit circle), pitch gliding around 120 Hz, partly unvoiced.
std::string writeAnalysis() {
    std::vector<std::complex<double>> poly(kPoles + 1, 0.0);
    poly[0] = 1.0;
    int degree = 0;
    for (int r = 0; r < kPoles / 2; ++r) {
        const std::complex<double> z = std::polar(0.93, M_PI * (r + 0.5) / (kPoles / 2) * 0.9);
        for (const std::complex<double> root : {z, std::conj(z)}) {
            ++degree;
            for (int i = degree; i >= 1; --i) poly[i] -= poly[i - 1] * root;
        }
    }
    std::vector<unsigned char> bytes;
    for (int f = 0; f < kFramesInFile; ++f) {
        putBig(bytes, 0.05f);                                                 // amplitude
        putBig(bytes, 1.0f);                                                  // level
        putBig(bytes, (f % 10) < 7 ? 0.0f : 0.5f);                            // error
        putBig(bytes, static_cast<float>(120.0 + 10.0 * std::sin(f * 0.1)));  // pitch
        for (int k = 0; k < kPoles; ++k) putBig(bytes, static_cast<float>(-poly[kPoles - k].real()));
    }
    std::string path;
    const int fd = privateFile(path);
    if (fd < 0) return "";
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok ? path : "";
}

void startLPC() {
    static std::string path;
    if (path.empty()) path = writeAnalysis();
    static char open[256];
    std::snprintf(open, sizeof open, "dataset(\"%s\", %d)", path.c_str(), kPoles);
    startOnce({open, "lpcstuff(0.1, 0.2, 0, 0.01, 0.05)", "bus_config(\"LPCPLAY\", \"out 0\")",
               "bus_config(\"LPCIN\", \"aux 0 in\", \"out 0\")"});
}

// One-second notes over the whole file, a fifth up.
void BM_LPCPLAYVoices(benchmark::State &state) {
    startLPC();
    measure(state, static_cast<int>(state.range(0)), [](int, char *line, size_t size) {
        std::snprintf(line, size, "LPCPLAY(0, 1.0, 2000, 0.07, 0, %d)", kFramesInFile - 1);
    });
}
BENCHMARK(BM_LPCPLAYVoices)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The same notes through the warped filter, moved to 200 Hz.
void BM_LPCPLAYWarpedVoices(benchmark::State &state) {
    startLPC();
    measure(state, static_cast<int>(state.range(0)), [](int, char *line, size_t size) {
        std::snprintf(line, size, "LPCPLAY(0, 1.0, 2000, 200, 0, %d, 2)", kFramesInFile - 1);
    });
}
BENCHMARK(BM_LPCPLAYWarpedVoices)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// LPCIN filtering an aux bus (silent here: the filter's cost does not depend
// on the signal).
void BM_LPCINVoices(benchmark::State &state) {
    startLPC();
    measure(state, static_cast<int>(state.range(0)), [](int, char *line, size_t size) {
        std::snprintf(line, size, "LPCIN(0, 0, 1.0, 5000, 0, %d)", kFramesInFile - 1);
    });
}
BENCHMARK(BM_LPCINVoices)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
