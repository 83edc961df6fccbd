// Shared pieces of the instrument tests: a render that holds only its own
// notes, the frames where a note sounds, and a fixture for instruments that
// read an input file made by sox at test time.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "sonovar_api.h"
#include "sox_files.h"

namespace sonovar_test {

constexpr int kFirst = 512;  // a note at time 0 sounds from the second block

// playStereo after dropping every note still pending or sounding, so
// that each render holds only its own notes.
inline Stereo render(const std::string &score, int blocks) {
    flush_sched();
    return playStereo(score, blocks);
}

// One second of the right channel of `note`, from its first frame; empty
// when the render is shorter.
inline std::vector<double> oneSecond(const std::string &note) {
    const Stereo s = render(note, 100);
    if (s.right.size() < static_cast<std::size_t>(kFirst + 44100)) return {};
    return std::vector<double>(s.right.begin() + kFirst, s.right.begin() + kFirst + 44100);
}

// The frames of `s` whose magnitude passes `floor`.
inline std::vector<int> framesAbove(const std::vector<double> &s, double floor = 0.0) {
    std::vector<int> at;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > floor) at.push_back(static_cast<int>(i));
    return at;
}

// `frames` frames of `channels` channels, silent but for `level` at the
// first sample (channel 0 of frame 0).
inline std::vector<int16_t> click(std::size_t frames, int16_t level, int channels = 1) {
    std::vector<int16_t> s(frames * static_cast<std::size_t>(channels), 0);
    s[0] = level;
    return s;
}

// The value of a score expression, as the score prints it; NaN when
// nothing is printed.
inline double scoreValue(const std::string &expr) {
    reset_print();
    EXPECT_EQ(0, parse(("print(" + expr + ")").c_str())) << expr;
    const std::vector<std::string> m = messages();
    return m.empty() ? NAN : std::atof(m.back().c_str());
}

// Opens `path` as the input of the notes that follow.
inline void openInput(const std::string &path) {
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(0, parse(("rtinput(\"" + path + "\")").c_str())) << allMessages();
}

// An instrument test reading files sox writes into `dir`: skipped where
// sox is missing; each test starts on an engine with nothing scheduled,
// runs its own `prepare` (bus configuration, input files), and then sees
// only the messages that follow.
class SoxInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox missing";
        startEngine();
        flush_sched();
        ASSERT_TRUE(dir.ok());
        prepare();
        if (HasFatalFailure()) return;
        reset_print();
    }
    // The fixture's own setup, after the engine is started.
    virtual void prepare() {}
    void open(const std::string &path) { openInput(path); }

    SoxDir dir;
};

}  // namespace sonovar_test
