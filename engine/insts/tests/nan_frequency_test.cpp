// A frequency that is not a number leaves a note silent. Each instrument
// that falls silent so says why, once per note, under its own name, whether
// the frequency is NaN from the start or only from some update on (what it
// sounds like then depends on the instrument: a carrier held still under a
// moving modulator still sounds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Option.h"
#include "engine_fixture.h"

using namespace sonovar_test;

namespace {

// The call, with @ where the field goes; `before` sets up what the note
// needs and `after` undoes any routing it changed.
const struct Case {
    const char *inst;
    int field;
    const char *what;
    const char *before, *call, *after;
} kCases[] = {
    {"WAVETABLE", 3, "frequency", "", "WAVETABLE(0, 0.5, 8000, @, 0.5, sine)", ""},
    {"FMINST", 3, "carrier frequency", "", "FMINST(0, 0.5, 8000, @, 220, 0, 2, 0.5, sine, 1)", ""},
    {"FMINST", 4, "modulator frequency", "", "FMINST(0, 0.5, 8000, 440, @, 0, 2, 0.5, sine, 1)", ""},
    {"AMINST", 3, "carrier frequency", "", "AMINST(0, 0.5, 8000, @, 110, 0.5, 0.5, sine, sine)", ""},
    {"AM", 4, "modulator frequency",
     "bus_config(\"WAVETABLE\", \"aux 0 out\") bus_config(\"AM\", \"aux 0 in\", \"out 0-1\") "
     "WAVETABLE(0, 0.5, 8000, 440, 0, sine)",
     "AM(0, 0, 0.5, 1, @, 0.5, 0.5, sine)", "bus_config(\"WAVETABLE\", \"out 0-1\")"},
    {"SYNC", 4, "oscillator frequency", "", "SYNC(0, 0.5, 110, 8000, @, sine, 0.5)", ""},
    {"VWAVE", 2, "frequency", "", "VWAVE(0, 0.5, @, 6000, 0.5, 0.5, sine, sine)", ""},
    {"HALFWAVE", 2, "frequency", "", "HALFWAVE(0, 0.5, @, 8000, sine, sine, 0.5, 0.5)", ""},
    {"PULSE", 3, "pulse frequency", "setup(700, 80, 1, 1220, 90, 0.5)", "PULSE(0, 0.5, 3000, @, 0.5)", ""},
    {"QZRAN", 8, "modulator frequency", "",
     "QZRAN(0, 0.5, 8000, 17, 1, 1, hann, sine, @, 2, 200, 800, 10, 30, -12, 0, 0.9, 0.5, 0.4)", ""},
    {"WIGGLE", 3, "carrier frequency", "",
     "WIGGLE(0, 0.5, 8000, @, 2, 1, 4, 0, sine, sine, -1.5, 3, 2000, 0.5)", ""},
    {"WIGGLE", 10, "modulator frequency", "",
     "WIGGLE(0, 0.5, 8000, 220, 2, 1, 4, 0, sine, sine, @, 3, 2000, 0.5)", ""},
    {"WIGGLE", 12, "cutoff frequency", "",
     "WIGGLE(0, 0.5, 8000, 220, 2, 1, 4, 0, sine, sine, -1.5, 3, @, 0.5)", ""},
    {"MULTEQ", 11, "band frequency",
     "bus_config(\"WAVETABLE\", \"aux 0-1 out\") bus_config(\"MULTEQ\", \"aux 0-1 in\", \"out 0-1\") "
     "WAVETABLE(0, 0.5, 8000, 440, 0.5, sine)",
     "MULTEQ(0, 0, 0.5, 1, 0, 0, 300, 0.7, -9, 0, 4, @, 1.5, 6, 0)",
     "bus_config(\"WAVETABLE\", \"out 0-1\")"},
    {"MSHAKERS", 3, "energy", "", "MSHAKERS(0, 0.5, 8000, @, 0.5, 0.5, 0.5, 1, 0.5)", ""},
};

// The notes sound for 0.5 s from the second block.
constexpr int kBlocks = 50;
constexpr size_t kFirst = 512, kEnd = 512 + 22050;

class NanFrequency : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        ASSERT_EQ(0,
                  parse("sine = maketable(\"wave\", 1000, 1) hann = maketable(\"window\", 1000, \"hanning\") "
                        "nan = (-1) ** 0.5 "
                        // A number at the start, NaN from the first update after it.
                        "late = 440 + (maketable(\"line\", \"nonorm\", 1000, 0,0, 1,1) * -1) ** 0.5"));
        Option::print(4);
        reset_print();
    }
    void TearDown() override {
        Option::print(2);
        flush_sched();
    }

    // Plays `c` with `value` in its field; the number of times the notice
    // came and how far the output moves from the note's first frame to its
    // end (0: no sound, at most an oscillator held at one value).
    std::pair<int, double> play(const Case &c, const std::string &value) {
        std::string call = c.call;
        call.replace(call.find('@'), 1, value);
        if (*c.before) {
            EXPECT_EQ(0, parse(c.before)) << c.before;
        }
        reset_print();
        const Stereo s = playStereo(call, kBlocks);
        const std::string notice =
            std::string(c.inst) + ":  " + c.what + " (p" + std::to_string(c.field) + ") is not a number.";
        int count = 0;
        for (const std::string &m : messages()) count += m.find(notice) != std::string::npos;
        double swing = 0.0;
        for (size_t i = kFirst + 1; i < kEnd && i < s.left.size(); ++i)
            swing = std::max(
                {swing, std::fabs(s.left[i] - s.left[kFirst]), std::fabs(s.right[i] - s.right[kFirst])});
        if (*c.after) {
            EXPECT_EQ(0, parse(c.after)) << c.after;
        }
        flush_sched();
        return {count, swing};
    }
};

TEST_F(NanFrequency, ANaNFromTheStartIsSaidOnceAndTheNoteMakesNoSound) {
    for (const Case &c : kCases) {
        const auto [count, swing] = play(c, "nan");
        EXPECT_EQ(1, count) << c.call << "\n" << allMessages();
        EXPECT_EQ(0.0, swing) << c.call;
        // The same note with a number sounds.
        EXPECT_GT(play(c, "440").second, 0.0) << c.call;
    }
}

TEST_F(NanFrequency, ANaNAtALaterUpdateIsSaidOnce) {
    for (const Case &c : kCases) {
        // Energy that is NaN later leaves the shaker as it was: it sounds on.
        if (std::string(c.inst) == "MSHAKERS") continue;
        EXPECT_EQ(1, play(c, "late").first) << c.call << "\n" << allMessages();
    }
}

}  // namespace
