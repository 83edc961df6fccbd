// The fixture the legacy disk tests share: units on sound files that sox
// writes into a fresh folder, the outside tools that read them back, and
// the unit table closed after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "diskunits.h"
#include "sfl_test_util.h"
#include "table_test_support.h"

using Argv = std::vector<std::string>;

#define NEED_SOX()                                                                                    \
    do {                                                                                              \
        if (!sfltest::have_tool("sox") || !sfltest::have_tool("soxi")) GTEST_SKIP() << "sox missing"; \
    } while (0)

class LegacyDisk : public table_test::Fixture {
protected:
    void TearDown() override { closesf_noexit(); }

    // Runs sox with `args`; true when it succeeded.
    static bool sox(const Argv &args) {
        Argv argv = {"sox", "-V1"};
        argv.insert(argv.end(), args.begin(), args.end());
        return sfltest::run(argv) == 0;
    }
    // What `tool args` prints.
    static std::string output(const Argv &argv) {
        std::string out;
        EXPECT_EQ(sfltest::run(argv, &out), 0) << argv[0];
        return out;
    }
    // The samples of `path` (with sox effects `effects`) as signed 16-bit values.
    static std::vector<int16_t> samples16(const std::string &path, const Argv &effects = {}) {
        Argv argv = {"sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"};
        argv.insert(argv.end(), effects.begin(), effects.end());
        const std::string raw = output(argv);
        std::vector<int16_t> s(raw.size() / 2);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
        return s;
    }
    // The raw sample bytes of `path` in its own encoding, with `effects`.
    static std::string rawBytes(const std::string &path, const Argv &effects = {}) {
        Argv argv = {"sox", path, "-t", "raw", "-"};
        argv.insert(argv.end(), effects.begin(), effects.end());
        return output(argv);
    }
    // The values sox's dat writer shows for `frames` frames from `first`.
    static std::vector<std::vector<double>> dat(const std::string &path, int first, int frames) {
        std::istringstream in(output({"sox", path, "-t", "dat", "-", "trim", std::to_string(first) + "s",
                                      std::to_string(frames) + "s"}));
        std::vector<std::vector<double>> rows;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == ';') continue;
            std::istringstream fields(line);
            double t, v;
            fields >> t;
            std::vector<double> row;
            while (fields >> v) row.push_back(v);
            rows.push_back(row);
        }
        return rows;
    }
    static std::string soxi(const std::string &opt, const std::string &path) {
        std::string s = output({"soxi", opt, path});
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    // The stereo 16-bit NeXT fixture, left and right different.
    std::string stereo(const std::string &name) {
        const std::string p = dir.file(name);
        EXPECT_TRUE(
            sox({"-n", "-r", "44100", "-c", "2", "-b", "16", p, "synth", "1", "sine", "440", "sine", "660"}));
        return p;
    }

    // A file as recorders write them, with something after its sound: 400
    // frames of 16-bit stereo at 8000 Hz written by sox (`name` chooses the
    // header), then `after` appended inside its form, whose size follows; a
    // NeXT/Sun name gets a header whose data size counts 20 samples and 1600
    // bytes of data after it. Empty when it cannot be made.
    std::string withTrailer(const std::string &name, const sfltest::Bytes &after) {
        const std::string p = dir.file(name);
        sfltest::Bytes file;
        if (name.find(".au") != std::string::npos) {
            file.s(".snd").be32(28).be32(40).be32(3).be32(8000).be32(2).zeros(4);
            for (int i = 0; i < 1600; ++i) file.u8(unsigned(i * 7));
        } else {
            if (!sox({"-r", "8000", "-n", "-c", "2", "-b", "16", p, "synth", "400s", "sine", "440", "sine",
                      "660"}))
                return "";
            file.b = sfltest::read_file(p);
            file.raw(after.b.data(), after.size());
            const uint32_t form = uint32_t(file.size() - 8);
            if (name.find(".wav") != std::string::npos)
                file.set_le32(4, form);
            else
                file.set_be32(4, form);
        }
        return sfltest::write_file(p, file.b) ? p : "";
    }

    sfltest::TempDir dir;
};

// What sndfile-info finds wrong in `path`: its lines that say a size is not
// what it should be, a chunk is unknown or runs past the file, or an error.
inline std::vector<std::string> complaints(const std::string &path) {
    std::string out;
    sfltest::run({"sndfile-info", path}, &out);
    std::istringstream in(out);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        for (const char *word : {"should", "nknown", "> file", "rror", "arning"})
            if (line.find(word) != std::string::npos) {
                lines.push_back(line);
                break;
            }
    return lines;
}

// Captures what `fn` writes on standard output and standard error.
template <class F>
std::string capture(F fn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fn();
    std::string out = testing::internal::GetCapturedStdout();
    out += testing::internal::GetCapturedStderr();
    return out;
}
