// MIX through score text, on sound files written by sox: each input
// channel lands on its mapped output at the amplitude, as sox itself
// decodes the file; channels mapped together are summed; a map past the
// outputs is refused; a negative duration is an end time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Option.h"
#include "engine_fixture.h"
#include "sonovar_api.h"
#include "testing.h"

extern char **environ;

using namespace sonovar_test;

namespace {

constexpr int kFirst = 512;  // a note at time 0 sounds from the second block

// playStereo after dropping every note still pending or sounding, so
// that each render holds only its own notes.
Stereo render(const std::string &score, int blocks) {
    flush_sched();
    return playStereo(score, blocks);
}

// Runs argv (no shell); its standard output into *out. True on exit 0.
bool run(const std::vector<std::string> &args, std::string *out = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int made = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[4096];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        if (out) out->append(buf, static_cast<size_t>(got));
    close(fds[0]);
    if (made != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private folder for the test's files, removed with them.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/sonovar_mix_XXXXXX";
        if (mkdtemp(t)) path = t;
    }
    ~TempDir() {
        if (!path.empty()) run({"rm", "-rf", path});
    }
    std::string file(const char *name) const { return path + "/" + name; }
};

// The file's samples as sox decodes them to signed 16-bit, interleaved.
std::vector<short> soxSamples(const std::string &path) {
    std::string raw;
    run({"sox", "-V1", path, "-t", "s16", "-"}, &raw);
    std::vector<short> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

class Mix : public ::testing::Test {
protected:
    void SetUp() override {
        if (!run({"sox", "--version"})) GTEST_SKIP() << "sox missing";
        startEngine();
        Option::print(2);
        bus_config_reset_for_tests();
        get_print();
        reset_print();
    }
    int rtinput(const std::string &path) { return parse(("rtinput(\"" + path + "\")").c_str()); }
    TempDir dir;
};

TEST_F(Mix, MonoInputAtHalfAmplitudeLandsOnTheMappedChannel) {
    const std::string f = dir.file("f.wav");
    ASSERT_TRUE(run({"sox", "-V1", "-n", "-r", "44100", "-b", "16", "-c", "1", f, "synth", "0.2", "sine",
                     "300", "sine", "1234", "vol", "0.9"}));
    const std::vector<short> in = soxSamples(f);
    ASSERT_EQ(8820u, in.size());
    ASSERT_EQ(0, rtinput(f));
    const Stereo s = render("MIX(0, 0, 0.2, 0.5, 1)", 20);
    ASSERT_GT(s.right.size(), static_cast<size_t>(kFirst + 8820));
    int odd = 0;
    for (size_t k = 0; k < in.size(); ++k) {
        ASSERT_EQ(std::trunc(0.5 * in[k]), s.right[kFirst + k]) << k;
        ASSERT_EQ(0, s.left[kFirst + k]) << k;
        odd += in[k] % 2 != 0;
    }
    EXPECT_GT(odd, 1000);  // halves that truncate are really tested
}

TEST_F(Mix, ChannelsMappedTogetherAreSummedAndAMapPastTheOutputsIsRefused) {
    const std::string f = dir.file("st.wav");
    ASSERT_TRUE(run({"sox", "-V1", "-n", "-r", "44100", "-b", "16", "-c", "2", f, "synth", "0.1", "sine",
                     "300", "sine", "700", "vol", "0.45"}));
    const std::vector<short> in = soxSamples(f);
    ASSERT_EQ(2u * 4410, in.size());
    ASSERT_EQ(0, rtinput(f));
    Stereo s = render("MIX(0, 0, 0.1, 1, 0, 0)", 12);
    for (size_t k = 0; k < 4410; ++k) {
        ASSERT_EQ(in[2 * k] + in[2 * k + 1], s.left[kFirst + k]) << k;
        ASSERT_EQ(0, s.right[kFirst + k]) << k;
    }
    // Crossed over; a negative map sends the channel nowhere.
    s = render("MIX(0, 0, 0.1, 1, 1, -1)", 12);
    for (size_t k = 0; k < 4410; k += 7) {
        ASSERT_EQ(0, s.left[kFirst + k]) << k;
        ASSERT_EQ(in[2 * k], s.right[kFirst + k]) << k;
    }

    parse("MIX(0, 0, 0.1, 1, 0, 2)");
    EXPECT_TRUE(
        said("*** FATAL ERROR [MIX]:  You wanted output channel 2, but have only specified 2 output "
             "channels\n"));
}

TEST_F(Mix, NegativeDurationIsAnEndTimeInTheInput) {
    const std::string f = dir.file("long.wav");
    ASSERT_TRUE(run({"sox", "-V1", "-n", "-r", "44100", "-b", "16", "-c", "1", f, "synth", "4", "sine", "300",
                     "vol", "0.5"}));
    ASSERT_EQ(0, rtinput(f));
    // From 1 s into the file to its 3 s mark: 2 seconds.
    const Stereo s = render("MIX(0, 1, -3, 1, 0)", 180);
    ASSERT_GT(s.left.size(), static_cast<size_t>(kFirst + 88200 + 1000));
    const std::vector<double> last(s.left.begin() + kFirst + 88200 - 200, s.left.begin() + kFirst + 88200);
    const std::vector<double> after(s.left.begin() + kFirst + 88200, s.left.end());
    double lastPeak = 0, afterPeak = 0;
    for (double v : last) lastPeak = std::fmax(lastPeak, std::fabs(v));
    for (double v : after) afterPeak = std::fmax(afterPeak, std::fabs(v));
    EXPECT_GT(lastPeak, 10000);
    EXPECT_EQ(0, afterPeak);
}

}  // namespace
