// The score language's scanner over large texts: the same bytes as short
// lines and as one long line of each kind the scanner skips, in bytes per
// second. Time should grow with the length of the text, whatever its lines.
#include <benchmark/benchmark.h>

#include <string>

#include "sonovar_api.h"
#include "voice_bench.h"

namespace {

// About `bytes` of text of the shape `kind`; each ends with an assignment.
std::string text(int kind, std::size_t bytes) {
    std::string s;
    switch (kind) {
    case 0:  // comment lines of 64 characters
        while (s.size() < bytes) s += "# " + std::string(60, 'c') + "\n";
        break;
    case 1:  // one comment line
        s = "#" + std::string(bytes, 'c') + "\n";
        break;
    case 2:  // one block comment
        s = "/*" + std::string(bytes, 'c') + "*/";
        break;
    default:  // one line of blanks
        s = std::string(bytes, ' ');
        break;
    }
    return s + "y = 2";
}

void BM_ParseLargeText(benchmark::State &state) {
    voicebench::startOnce({});
    const std::string t = text(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(parse_score(t.data(), static_cast<int>(t.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_ParseLargeText)
    ->ArgNames({"kind", "bytes"})
    ->ArgsProduct({{0, 1, 2, 3}, {1 << 20, 8 << 20}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
