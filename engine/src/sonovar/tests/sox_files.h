// Sound files made by sox at test time for the instruments that read input,
// and sox's own decoding of files as the truth output is compared with: a
// private temporary folder, and sox run from an argument vector, never
// through a shell. Header-only, so any test program can use it.
#pragma once

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace sonovar_test {

// Runs argv[0] found on PATH with the arguments (no shell), standard input
// from /dev/null and standard output to *out when given; the exit status,
// or -1 when it could not run.
inline int runTool(const std::vector<std::string> &args, std::string *out = nullptr) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[65536];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        if (out) out->append(buf, static_cast<size_t>(got));
    close(fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline bool haveSox() { return runTool({"sox", "--version"}) == 0; }

// sox with `args`, quietly; true when it succeeded.
inline bool sox(std::vector<std::string> args) {
    args.insert(args.begin(), {"sox", "-V1"});
    return runTool(args) == 0;
}

// A fresh folder from mkdtemp, removed with everything in it when the
// object goes.
class SoxDir {
public:
    SoxDir() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sonovar_sox_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) _path = name.data();
    }
    ~SoxDir() {
        if (_path.empty()) return;
        if (DIR *d = opendir(_path.c_str())) {
            while (dirent *e = readdir(d)) {
                const std::string leaf = e->d_name;
                if (leaf != "." && leaf != "..") unlink((_path + "/" + leaf).c_str());
            }
            closedir(d);
        }
        rmdir(_path.c_str());
    }
    SoxDir(const SoxDir &) = delete;
    SoxDir &operator=(const SoxDir &) = delete;

    bool ok() const { return !_path.empty(); }
    // The path of `leaf` in the folder.
    std::string file(const std::string &leaf) const { return _path + "/" + leaf; }

    // A 16-bit WAVE file `leaf` of the interleaved `samples` at `rate` Hz,
    // converted by sox from raw bytes; its path, or "" on failure.
    std::string wave(const std::string &leaf, const std::vector<int16_t> &samples, int channels = 1,
                     int rate = 44100) const {
        const std::string raw = file(leaf + ".raw");
        FILE *f = std::fopen(raw.c_str(), "wb");
        if (!f) return "";
        for (int16_t s : samples) {
            const unsigned char b[2] = {static_cast<unsigned char>(s & 0xff),
                                        static_cast<unsigned char>((s >> 8) & 0xff)};
            std::fwrite(b, 1, 2, f);
        }
        std::fclose(f);
        const std::string out = file(leaf);
        if (!sox({"-t", "raw", "-r", std::to_string(rate), "-e", "signed-integer", "-b", "16", "-L", "-c",
                  std::to_string(channels), raw, out}))
            return "";
        return out;
    }

    // A file `leaf` made by sox from its own arguments (e.g. "-n", ...,
    // "synth", ...); the output path goes where `leaf` stands in `args`.
    std::string make(const std::string &leaf, std::vector<std::string> args) const {
        const std::string out = file(leaf);
        for (std::string &a : args)
            if (a == leaf) a = out;
        return sox(args) ? out : "";
    }

private:
    std::string _path;
};

// `samples` (16-bit, interleaved, `chans` channels, 44.1 kHz) wrapped by
// sox into the WAVE file `path`.
inline bool soxWave(SoxDir &dir, const std::string &path, const std::vector<int16_t> &samples,
                    int chans = 1) {
    const std::string made = dir.wave("samples.wav", samples, chans);
    return !made.empty() && std::rename(made.c_str(), path.c_str()) == 0;
}

// The interleaved 16-bit samples of `path` as sox decodes them, after the
// effects `effects` when given.
inline std::vector<int16_t> soxSamples(const std::string &path,
                                       const std::vector<std::string> &effects = {}) {
    std::vector<std::string> argv = {"sox", "-V1", path, "-t", "raw", "-e", "signed-integer",
                                     "-b",  "16",  "-L", "-"};
    argv.insert(argv.end(), effects.begin(), effects.end());
    std::string raw;
    if (runTool(argv, &raw) != 0) return {};
    std::vector<int16_t> s(raw.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                    (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    return s;
}

}  // namespace sonovar_test

// The same services under the names some instrument tests use.
namespace soxfiles {

inline int run(const std::vector<std::string> &argv, std::string *out = nullptr) {
    return sonovar_test::runTool(argv, out);
}
inline bool haveSox() { return sonovar_test::haveSox(); }
using TempDir = sonovar_test::SoxDir;

// sox's synthesis into `path` at 44.1 kHz, 16 bits: `args` follow the
// output file name (e.g. {"synth", "1", "sine", "440"}).
inline bool synth(const std::string &path, int channels, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"-r", "44100", "-n", "-b", "16", "-c", std::to_string(channels), path};
    argv.insert(argv.end(), args.begin(), args.end());
    return sonovar_test::sox(argv);
}

// `samples` (interleaved, `channels` channels) as a 44.1 kHz 16-bit file at
// `path`, wrapped by sox.
inline bool fromSamples(const std::string &path, int channels, const std::vector<short> &samples) {
    const std::string raw = path + ".raw";
    FILE *f = std::fopen(raw.c_str(), "wb");
    if (!f) return false;
    for (short v : samples) {
        const unsigned char b[2] = {static_cast<unsigned char>(v & 0xff),
                                    static_cast<unsigned char>((v >> 8) & 0xff)};
        std::fwrite(b, 1, 2, f);
    }
    std::fclose(f);
    return sonovar_test::sox({"-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16", "-c",
                              std::to_string(channels), "-L", raw, path});
}

// sox's decoding of `path` (after the effects `effects`) as signed 16-bit
// samples, interleaved.
inline std::vector<short> samples(const std::string &path, const std::vector<std::string> &effects = {}) {
    const std::vector<int16_t> s = sonovar_test::soxSamples(path, effects);
    return std::vector<short>(s.begin(), s.end());
}

// One channel of interleaved samples.
inline std::vector<double> channel(const std::vector<short> &s, int channels, int c) {
    std::vector<double> out;
    for (size_t i = static_cast<size_t>(c); i < s.size(); i += static_cast<size_t>(channels))
        out.push_back(s[i]);
    return out;
}

}  // namespace soxfiles
