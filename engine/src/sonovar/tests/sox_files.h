// Input files for instrument tests, written at test time by sox into a
// fresh temporary folder, and sox's own reading of a file's samples.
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

// Runs argv (no shell) with its standard output to *out when given; the
// exit status, or -1 when it could not run.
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
    char buf[4096];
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

// A folder from mkdtemp, removed with its files.
class SoxDir {
public:
    SoxDir() {
        const char *tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/sonovar_test_XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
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
    std::string file(const std::string &leaf) const { return _path + "/" + leaf; }

    // A 44,100 Hz 16-bit WAVE file `leaf` of the interleaved `samples`,
    // converted by sox from raw bytes; its path, or "" on failure.
    std::string wave(const std::string &leaf, const std::vector<int16_t> &samples, int channels = 1) const {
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
        if (runTool({"sox", "-V1", "-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16", "-L", "-c",
                     std::to_string(channels), raw, out}) != 0)
            return "";
        return out;
    }

    // A file `leaf` made by sox from its own arguments (e.g. "-n", ...,
    // "synth", ...); the output path goes where `leaf` stands in `args`.
    std::string make(const std::string &leaf, std::vector<std::string> args) const {
        const std::string out = file(leaf);
        std::vector<std::string> argv = {"sox", "-V1"};
        for (std::string &a : args) argv.push_back(a == leaf ? out : a);
        return runTool(argv) == 0 ? out : "";
    }

private:
    std::string _path;
};

// The interleaved 16-bit samples of `path` as sox decodes them.
inline std::vector<int16_t> soxSamples(const std::string &path) {
    std::string raw;
    if (runTool({"sox", "-V1", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"}, &raw) != 0)
        return {};
    std::vector<int16_t> s(raw.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                    (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    return s;
}

}  // namespace sonovar_test
