// The test fixture of the signal-processing instruments: input sound files
// made by sox at test time, the same input filtered by sox as a reference,
// a processor note rendered through score text, and the measures the tests
// compare (gain at a frequency, RMS, peak, level in dB, power spectrum).
//
// A typical test:
//
//   class Butter : public qztest::ProcessorTest {};
//   TEST_F(Butter, ...) {
//       const std::string in = sine(1000, 10000, 1.0);       // a file
//       const qztest::Signal out = process(in, "BUTTER(0, 0, 1, 1, 1, 1, 0, 0, 0.5, 0, 1000)");
//       EXPECT_NEAR(-3.01, qztest::db(qztest::gainAt(out.left, 1000), 10000 * 0.5), 0.05);
//   }
//
// process() opens the file with rtinput, plays the score and returns the
// output from the note's first frame on (the note starts one block after
// the score arrives; that block is dropped). Amplitudes are in 16-bit units.
// Every file lives in a temporary folder removed with the fixture; tests
// skip when sox is missing.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "spectrum.h"

extern char **environ;

namespace qztest {

using Args = std::vector<std::string>;

// Runs argv without a shell, standard output and error to /dev/null; the
// exit status, or -1 when it could not run.
inline int runTool(const Args &argv) {
    std::vector<char *> av;
    for (const std::string &a : argv) av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int made = posix_spawnp(&pid, av[0], &actions, nullptr, av.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (made != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) == -1)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveSox() {
    static const int status = runTool({"sox", "--version"});
    return status == 0;
}

// One channel of a rendered note, or of a file, as numbers.
using Signal = std::vector<double>;

// ---- Measures ----------------------------------------------------------

// Amplitude of the component at hz in x[begin, end) (the DFT bin scaled so
// that a sine of amplitude a reads a); best over whole cycles.
inline double gainAt(const Signal &x, double hz, std::size_t begin = 0, std::size_t end = 0,
                     double sr = 44100) {
    if (end == 0 || end > x.size()) end = x.size();
    if (end <= begin) return 0.0;
    return 2.0 * std::abs(measure::bin(x, hz, sr, begin, end)) / static_cast<double>(end - begin);
}
// The mean of x[begin, end): the DC component.
inline double mean(const Signal &x, std::size_t begin = 0, std::size_t end = 0) {
    if (end == 0 || end > x.size()) end = x.size();
    double s = 0.0;
    for (std::size_t i = begin; i < end; ++i) s += x[i];
    return end > begin ? s / static_cast<double>(end - begin) : 0.0;
}
inline double rms(const Signal &x, std::size_t begin = 0, std::size_t end = 0) {
    if (end == 0 || end > x.size()) end = x.size();
    double s = 0.0;
    for (std::size_t i = begin; i < end; ++i) s += x[i] * x[i];
    return end > begin ? std::sqrt(s / static_cast<double>(end - begin)) : 0.0;
}
inline double peak(const Signal &x, std::size_t begin = 0, std::size_t end = 0) {
    if (end == 0 || end > x.size()) end = x.size();
    double m = 0.0;
    for (std::size_t i = begin; i < end; ++i) m = std::fmax(m, std::fabs(x[i]));
    return m;
}
inline double db(double a, double reference) { return 20.0 * std::log10(a / reference); }

// The power spectrum |X(k)|^2, k = 0 .. n/2, of x[begin, begin + n) (n a
// power of two; samples past the end read 0) by a radix-2 FFT. Bin k is at
// k x sr / n Hz.
inline std::vector<double> powerSpectrum(const Signal &x, std::size_t begin, std::size_t n) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = begin + i < x.size() ? x[begin + i] : 0.0;
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w(std::cos(2.0 * M_PI / len), -std::sin(2.0 * M_PI / len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
    std::vector<double> p(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) p[k] = std::norm(a[k]);
    return p;
}
// The share of a power spectrum's energy between lowHz and highHz.
inline double energyShare(const std::vector<double> &power, double lowHz, double highHz, double sr = 44100) {
    const double hzPerBin = sr / (2.0 * (power.size() - 1));
    double in = 0.0, all = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        all += power[k];
        if (k * hzPerBin >= lowHz && k * hzPerBin <= highHz) in += power[k];
    }
    return all > 0.0 ? in / all : 0.0;
}

// ---- The fixture ---------------------------------------------------------

struct Stereo {
    Signal left, right;
};

class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox missing";
        char pattern[] = "/tmp/sonovar-qz-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        _dir = pattern;
        sonovar_test::startEngine();
        reset_print();
    }
    void TearDown() override {
        if (!_dir.empty()) runTool({"rm", "-rf", _dir});
    }

    std::string file(const std::string &name) const { return _dir + "/" + name; }

    // ---- Inputs, 16-bit at 44,100 Hz ------------------------------------

    // Any sound sox synthesises: `synth` holds synth's arguments after the
    // length (e.g. {"sine", "1000"}); `gain` is applied by sox's vol.
    std::string synth(const std::string &name, double seconds, const Args &synth, double gain = 1.0,
                      int channels = 1) {
        const std::string path = file(name);
        // -R: the same noise every run.
        Args argv = {"sox",   "-R",    "-r",
                     "44100", "-n",    "-b",
                     "16",    "-c",    std::to_string(channels),
                     path,    "synth", std::to_string(seconds)};
        argv.insert(argv.end(), synth.begin(), synth.end());
        argv.push_back("vol");
        argv.push_back(std::to_string(gain));
        EXPECT_EQ(0, runTool(argv)) << name;
        return path;
    }
    std::string whiteNoise(double seconds, double gain = 0.5) {
        return synth("noise.wav", seconds, {"whitenoise"}, gain);
    }
    // Exact samples (16-bit units, rounded, `channels` interleaved), written
    // raw and given a header by sox: sines of a known amplitude, a click, a
    // constant, a ramp.
    std::string samples(const std::string &name, const Signal &values, int channels = 1) {
        const std::string raw = file(name + ".raw"), path = file(name);
        {
            std::ofstream out(raw, std::ios::binary);
            for (double v : values) {
                const long r = std::lround(std::fmax(-32768.0, std::fmin(32767.0, v)));
                const unsigned char b[2] = {static_cast<unsigned char>(r & 0xff),
                                            static_cast<unsigned char>((r >> 8) & 0xff)};
                out.write(reinterpret_cast<const char *>(b), 2);
            }
        }
        EXPECT_EQ(0, runTool({"sox", "-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16", "-c",
                              std::to_string(channels), "-L", raw, path}))
            << name;
        return path;
    }
    std::string sine(double hz, double amplitude, double seconds) {
        Signal v(static_cast<std::size_t>(seconds * 44100));
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0);
        return samples("sine.wav", v);
    }
    // One sample of `amplitude` at frame 0, then silence: a flat spectrum.
    std::string click(double amplitude, double seconds) {
        Signal v(static_cast<std::size_t>(seconds * 44100), 0.0);
        v[0] = amplitude;
        return samples("click.wav", v);
    }
    std::string constant(double value, double seconds) {
        return samples("constant.wav", Signal(static_cast<std::size_t>(seconds * 44100), value));
    }

    // Channel `channel` of a 16-bit file, decoded by sox.
    Signal read(const std::string &path, int channel = 0, int channels = 1) {
        const std::string raw = path + ".read.raw";
        EXPECT_EQ(0, runTool({"sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw}));
        std::ifstream in(raw, std::ios::binary);
        Signal out;
        unsigned char b[2];
        for (long i = 0; in.read(reinterpret_cast<char *>(b), 2); ++i)
            if (i % channels == channel) out.push_back(static_cast<short>(b[0] | (b[1] << 8)));
        return out;
    }
    // `in` through sox's `effect` (e.g. {"lowpass", "-2", "1000", "0.707107q"})
    // without dither: the reference output of the same filter.
    Signal soxReference(const std::string &in, const Args &effect) {
        const std::string out = in + ".ref.wav";
        Args argv = {"sox", "-D", in, out};
        argv.insert(argv.end(), effect.begin(), effect.end());
        EXPECT_EQ(0, runTool(argv));
        return read(out);
    }

    // ---- Rendering -----------------------------------------------------

    // Opens `input` (when not empty) with rtinput, plays `score` for
    // `seconds` and returns both channels from the note's first frame.
    Stereo process(const std::string &input, const std::string &score, double seconds = 1.2) {
        if (!input.empty()) {
            EXPECT_EQ(0, sonovar_test::parse(("rtinput(\"" + input + "\")").c_str()));
        }
        const int blocks = 1 + static_cast<int>(std::ceil(seconds * 44100 / 512.0));
        const sonovar_test::Stereo s = sonovar_test::playStereo(score, blocks);
        Stereo out;
        if (s.left.size() > 512) {
            out.left.assign(s.left.begin() + 512, s.left.end());
            out.right.assign(s.right.begin() + 512, s.right.end());
        }
        return out;
    }

    std::string _dir;
};

}  // namespace qztest
