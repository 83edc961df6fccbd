// Instrument voices on the engine's real render path: notes made from score
// text through parse_score, then timed while pullTraverse renders them
// through the scheduler, fields, buses and 16-bit output. Parsing the score
// text is outside the timing (every case's label says so). Cases report
// voices sustained per core in real time: voice-seconds rendered per
// CPU-second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "sonovar_api.h"

namespace voicebench {

constexpr int kFrames = 512;
constexpr int kRate = 44100;
constexpr int kBlocksPerSecond = (kRate + kFrames - 1) / kFrames;  // 87

// Through a writable copy, so this header also builds against engines whose
// parse_score takes a plain char pointer (bench/compare.sh builds old ones).
inline void parse(const char *text) {
    std::vector<char> buf(text, text + std::strlen(text) + 1);
    parse_score(buf.data(), static_cast<int>(buf.size() - 1));
}

// Starts the engine once per program, then runs each line of `setup`.
inline void startOnce(std::initializer_list<const char *> setup) {
    static bool started = false;
    if (started) return;
    sonovarmain();
    maxmsp_rtsetparams(kRate, 2, kFrames, nullptr, nullptr);
    for (const char *line : setup) parse(line);
    started = true;
}

// `voices` notes sounding at once for about one second, each written by
// write(v, line, size), rendered once per iteration.
template <class WriteNote>
void measure(benchmark::State &state, int voices, WriteNote write) {
    short block[kFrames * 2];
    long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flush_sched();
        for (int v = 0; v < voices; ++v) {
            char line[2048];  // room for a note of many fields (a filter bank)
            write(v, line, sizeof line);
            parse(line);
        }
        pullTraverse(nullptr, block);  // the notes start one block later
        reset_print();
        state.ResumeTiming();
        for (int b = 0; b < 86; ++b) {  // about one second of sound
            pullTraverse(nullptr, block);
            ++blocks;
        }
        benchmark::DoNotOptimize(block[0]);
    }
    const double voiceSeconds = double(blocks) * kFrames / kRate * voices;
    state.counters["voices_per_core"] = benchmark::Counter(voiceSeconds, benchmark::Counter::kIsRate);
    state.SetLabel("parse outside timing");
}

// 100 voices of one note whose "%g" fields all take the voice's frequency,
// 196 to 329 Hz.
inline void measureNote(benchmark::State &state, const char *note) {
    measure(state, 100, [note](int v, char *line, size_t size) {
        const double hz = 196.0 + 7.0 * (v % 20);
        std::snprintf(line, size, note, hz, hz);
    });
}

}  // namespace voicebench
