// Wind voices on the engine's real render path: notes made from score text
// through parse_score, then timed while pullTraverse renders them through the
// scheduler, fields, buses and 16-bit output. Parsing the score text is
// outside the timing (every case's label says so). Each case plays a typical
// one-second note of one wind many times over and reports voices sustained
// per core in real time (voice-seconds rendered per CPU-second).
#include <benchmark/benchmark.h>

#include "voice_bench.h"

namespace {

void run(benchmark::State &state, const char *note) {
    voicebench::startOnce({"ampenv = maketable(\"line\", 1000, 0,0, 0.1,1, 0.8,1, 1,0)"});
    voicebench::measureNote(state, note);
}

void BM_MBRASS(benchmark::State &state) {
    run(state, "MBRASS(0, 1, 1000*ampenv, %g, 2*44100/%g + 3, 440, 1, 0.4, ampenv)");
}
void BM_MCLAR(benchmark::State &state) {
    run(state, "MCLAR(0, 1, 2000*ampenv, %g, 0.2, 1, 0.5, 0.4, ampenv)");
}
void BM_MBLOWBOTL(benchmark::State &state) {
    run(state, "MBLOWBOTL(0, 1, 20000*ampenv, %g, 0.2, 1, 0.4, ampenv)");
}
void BM_MBLOWHOLE(benchmark::State &state) {
    run(state, "MBLOWHOLE(0, 1, 5000*ampenv, %g, 0.2, 1, 0.5, 0.3, 0.2, 0.4, ampenv)");
}
void BM_MSAXOFONY(benchmark::State &state) {
    run(state, "MSAXOFONY(0, 1, 5000*ampenv, %g, 0.2, 1, 0.5, 0.5, 0.2, 0.4, ampenv)");
}

BENCHMARK(BM_MBRASS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MCLAR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBLOWBOTL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MBLOWHOLE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSAXOFONY)->Unit(benchmark::kMillisecond);

}  // namespace
