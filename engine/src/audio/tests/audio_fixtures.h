// Sound files for the tests of the support layer and the engine's
// sound-file input, written at test time: raw samples laid down here and
// wrapped in headers by sox, and the values sox and soxi report about them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sfl_test_util.h"

namespace audiotest {

using Args = std::vector<std::string>;

#define AUDIOTEST_NEED_SOX()                                                                          \
    do {                                                                                              \
        if (!sfltest::have_tool("sox") || !sfltest::have_tool("soxi")) GTEST_SKIP() << "sox missing"; \
    } while (0)

// Little-endian 16-bit samples as raw bytes.
inline std::vector<uint8_t> le16(const std::vector<int> &samples) {
    std::vector<uint8_t> b;
    for (int s : samples) {
        b.push_back(uint8_t(s & 0xff));
        b.push_back(uint8_t((s >> 8) & 0xff));
    }
    return b;
}

// The stereo test signal: 44,100 frames, left 1000, right +16384 on even
// frames and -16384 on odd ones.
inline std::vector<int> stereoPattern(int frames = 44100) {
    std::vector<int> s;
    for (int f = 0; f < frames; ++f) {
        s.push_back(1000);
        s.push_back(f % 2 == 0 ? 16384 : -16384);
    }
    return s;
}

// Wraps raw signed little-endian samples (`bits` 16 or 24, `chans`
// channels, 44.1 kHz) into `out` with sox's output options `outArgs`.
inline bool soxWrap(const sfltest::TempDir &dir, const std::vector<uint8_t> &raw, int bits, int chans,
                    const std::string &out, const Args &outArgs = {}) {
    const std::string in = dir.file("in.raw");
    if (!sfltest::write_file(in, raw)) return false;
    Args argv = {"sox", "-V1",
                 "-t",  "raw",
                 "-r",  "44100",
                 "-e",  "signed-integer",
                 "-b",  std::to_string(bits),
                 "-c",  std::to_string(chans),
                 "-L",  in};
    argv.insert(argv.end(), outArgs.begin(), outArgs.end());
    argv.push_back(out);
    return sfltest::run(argv) == 0;
}

// The stereo pattern as a file `name` in `dir` with sox's options.
inline std::string patternFile(const sfltest::TempDir &dir, const std::string &name,
                               const Args &outArgs = {}) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(soxWrap(dir, le16(stereoPattern()), 16, 2, path, outArgs)) << name;
    return path;
}

// soxi's answer (one of -D, -c, -r, -s, -t) for `path`.
inline std::string soxi(const std::string &flag, const std::string &path) {
    std::string out;
    sfltest::run({"soxi", flag, path}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// One figure of `sox path -n [remix c] stat` (sox writes it to standard
// error), e.g. "Maximum amplitude"; NaN when absent.
inline double soxStat(const std::string &path, const std::string &label, int channel = -1) {
    std::string text;
    const std::string cmd = channel < 0 ? "sox \"$0\" -n stat 2>&1"
                                        : "sox \"$0\" -n remix " + std::to_string(channel + 1) + " stat 2>&1";
    sfltest::run({"sh", "-c", cmd, path}, &text);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, label.size(), label) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return std::strtod(line.c_str() + colon + 1, nullptr);
        }
    return std::nan("");
}

// sox's decoding of `path` as numbers in -1 .. 1, interleaved.
inline std::vector<double> soxDat(const std::string &path) {
    std::string text;
    sfltest::run({"sox", "-V1", path, "-t", "dat", "-"}, &text);
    std::vector<double> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ';') continue;
        std::istringstream fields(line);
        double t, v;
        fields >> t;
        while (fields >> v) values.push_back(v);
    }
    return values;
}

}  // namespace audiotest
