// Sound files made by sox at test time for the instruments that read input:
// a private temporary folder and sox run from an argument vector, never
// through a shell.
#pragma once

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

// A fresh folder from mkdtemp, removed with its files when the object goes.
class SoxDir {
public:
    SoxDir() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sonovar_sox_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) _path = buf.data();
    }
    ~SoxDir() {
        for (const std::string &f : _files) std::remove(f.c_str());
        if (!_path.empty()) rmdir(_path.c_str());
    }
    SoxDir(const SoxDir &) = delete;
    SoxDir &operator=(const SoxDir &) = delete;

    bool ok() const { return !_path.empty(); }
    // The path of `name` in the folder, remembered for removal.
    std::string file(const std::string &name) {
        _files.push_back(_path + "/" + name);
        return _files.back();
    }

private:
    std::string _path;
    std::vector<std::string> _files;
};

// Runs argv[0] found on PATH with the arguments; its exit status, or -1.
inline int runTool(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveSox() { return runTool({"sox", "--version"}) == 0; }

// sox with `args`, quietly; true when it succeeded.
inline bool sox(std::vector<std::string> args) {
    args.insert(args.begin(), {"sox", "-V1"});
    return runTool(args) == 0;
}

// `samples` (16-bit, interleaved, `chans` channels, 44.1 kHz) written raw
// and wrapped by sox into the WAVE file `path`.
inline bool soxWave(SoxDir &dir, const std::string &path, const std::vector<int16_t> &samples,
                    int chans = 1) {
    const std::string raw = dir.file("samples.raw");
    FILE *f = std::fopen(raw.c_str(), "wb");
    if (!f) return false;
    for (int16_t s : samples) {
        const unsigned char b[2] = {static_cast<unsigned char>(s & 0xff),
                                    static_cast<unsigned char>((s >> 8) & 0xff)};
        std::fwrite(b, 1, 2, f);
    }
    std::fclose(f);
    return sox({"-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16", "-c", std::to_string(chans),
                "-L", raw, path});
}

}  // namespace sonovar_test
