// Every instrument played at the ends of what the engine takes: blocks of 1,
// 2 and 8,192 frames, and the lowest and highest sampling rates. Each family
// score (which together call every instrument of the table) is rendered for
// its 5 s; the checks that matter most are those of the sanitizers, under
// which the suite also runs. Afterwards a plain sine note shows the engine
// still playing at the pitch asked of it.
//
// The engine's block size is fixed once per process, so each case needs a
// process of its own, which is how ctest runs them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "Sonovar.h"
#include "engine_fixture.h"
#include "family_scores.h"

using namespace sonovar_test::families;

namespace {

constexpr int kSeconds = 5;
constexpr int kFamilyCount = static_cast<int>(sizeof kFamilies / sizeof kFamilies[0]);

struct Setting {
    const char *name;
    float rate;
    int frames;
};

const Setting kSettings[] = {
    {"block1", 44100, 1},    {"block2", 44100, 2},        {"block8192", 44100, 8192},
    {"rate1000", 1000, 512}, {"rate768000", 768000, 512},
};

struct Case {
    int family;
    int setting;
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (int f = 0; f < kFamilyCount; ++f)
        for (int s = 0; s < static_cast<int>(sizeof kSettings / sizeof kSettings[0]); ++s)
            cases.push_back({f, s});
    return cases;
}

std::string describe(const Case &c) {
    std::string n = kFamilies[c.family].name;
    for (char &ch : n)
        if (ch == ' ') ch = '_';
    return n + "_" + kSettings[c.setting].name;
}
void PrintTo(const Case &c, std::ostream *os) { *os << describe(c); }
std::string caseName(const ::testing::TestParamInfo<Case> &info) { return describe(info.param); }

// Pulls `frames` frames of stereo in blocks of `block`; the left channel.
std::vector<short> pullLeft(long frames, int block) {
    std::vector<short> left;
    std::vector<short> buffer(static_cast<size_t>(2 * block));
    for (long done = 0; done < frames; done += block) {
        pullTraverse(nullptr, buffer.data());
        for (int f = 0; f < block; ++f) left.push_back(buffer[2 * f]);
    }
    return left;
}

class EveryInstrument : public ::testing::TestWithParam<Case> {};

TEST_P(EveryInstrument, PlaysAndLeavesTheEnginePlaying) {
    const Case &c = GetParam();
    const Setting &setting = kSettings[c.setting];
    const FamilyFiles files;
    ASSERT_TRUE(files.ok());
    sonovarmain();
    ASSERT_EQ(0, maxmsp_rtsetparams(setting.rate, 2, setting.frames, nullptr, nullptr));
    reset_print();

    const std::string score = scoreOf(kFamilies[c.family], 2, files.in, files.lpc);
    EXPECT_EQ(0, sonovar_test::parse(score.c_str())) << sonovar_test::allMessages();
    const std::vector<short> out = pullLeft(static_cast<long>(kSeconds * setting.rate), setting.frames);
    // At the usual rate every note of the family is taken and sounds,
    // whatever the block size. At the ends of the rate range a note may
    // fall silent (a filter tuned above the Nyquist frequency, a room model
    // made for usual rates, whose output stops being a number); there what
    // counts is that nothing reads or writes outside its memory and that
    // the engine plays on.
    if (setting.rate == kRate) {
        bool sounded = false;
        for (short s : out) sounded = sounded || s != 0;
        EXPECT_TRUE(sounded);
        for (const std::string &m : sonovar_test::messages())
            EXPECT_EQ(std::string::npos, m.find("ERROR")) << m;
    }
    check_bang();

    // 110 Hz for 0.5 s: 55 cycles, each one rise through 0.
    flush_sched();
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"WAVETABLE\", \"out 0-1\") "
                                     "WAVETABLE(0, 0.5, 10000, 110, 1, maketable(\"wave\", 1000, 1))"));
    const std::vector<short> probe = pullLeft(static_cast<long>(0.6 * setting.rate), setting.frames);
    int rises = 0;
    for (size_t i = 1; i < probe.size(); ++i) rises += probe[i - 1] <= 0 && probe[i] > 0;
    EXPECT_NEAR(55, rises, 1);
}

INSTANTIATE_TEST_SUITE_P(Families, EveryInstrument, ::testing::ValuesIn(allCases()), caseName);

// The family scores call every instrument that has a factory, so that the
// settings above reach them all.
TEST(EveryInstrumentTable, EachInstrumentIsInAFamilyScore) {
    sonovar_test::startEngine();
    std::string all;
    for (const Family &family : kFamilies) all += scoreOf(family, 2, "in.wav", "voice.lpc");
    const auto called = [&all](const std::string &name) {
        for (size_t at = all.find(name + "("); at != std::string::npos; at = all.find(name + "(", at + 1)) {
            const char before = at > 0 ? all[at - 1] : ' ';
            if (!std::isalnum(static_cast<unsigned char>(before)) && before != '_') return true;
        }
        return false;
    };
    int instruments = 0;
    for (rt_item *item = Sonovar::rt_list; item; item = item->next) {
        if (!item->rt_ptr) continue;
        ++instruments;
        EXPECT_TRUE(called(item->rt_name)) << item->rt_name;
    }
    EXPECT_EQ(106, instruments);
}

}  // namespace
