// Instrument voices on the engine's real render path: notes made from score
// text through parse_score, then timed while pullTraverse renders them
// through the scheduler, fields, buses and 16-bit output. Parsing the score
// text is outside the timing (every case's label says so). Cases report
// voices sustained per core in real time: voice-seconds rendered per
// CPU-second.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// A private file from mkstemp, removed at exit: its descriptor, open for
// writing, and its path in `path`; -1 when it cannot be made.
inline int privateFile(std::string &path) {
    static std::vector<std::string> made;
    char name[] = "/tmp/sonovar-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    if (made.empty())
        std::atexit([] {
            for (const std::string &m : made) std::remove(m.c_str());
        });
    made.push_back(name);
    path = name;
    return fd;
}

// A 16-bit WAVE file at kRate of `channels` channels and `frames` frames,
// sample(frame, channel) giving each value, written by hand (no outside tool
// needed) into a privateFile. Its path, or "" when it cannot be made.
template <class Sample>
std::string writeWave(int channels, uint32_t frames, Sample sample) {
    std::string name;
    const int fd = privateFile(name);
    if (fd < 0) return "";
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return "";
    }
    const uint32_t bytes = frames * 2 * static_cast<uint32_t>(channels);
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
    u16(static_cast<uint16_t>(channels));
    u32(kRate);
    u32(kRate * 2 * static_cast<uint32_t>(channels));
    u16(static_cast<uint16_t>(2 * channels));
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (uint32_t n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c) u16(static_cast<uint16_t>(static_cast<int16_t>(sample(n, c))));
    std::fclose(f);
    return name;
}

// Two seconds of quarter-scale white noise on `channels` channels, made
// once per program and channel count.
inline std::string noiseFile(int channels) {
    static std::string paths[3];
    std::string &path = paths[channels == 1 ? 1 : 2];
    if (path.empty()) {
        uint32_t seed = 12345;
        path = writeWave(channels, 2 * kRate, [&seed](uint32_t, int) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int16_t>((seed >> 16) - 32768) / 4;
        });
    }
    return path;
}

}  // namespace voicebench
