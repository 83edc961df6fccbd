// A host that ignores a refused maxmsp_rtsetparams and goes on to send
// scores: an engine that never had parameters refuses every note with one
// message per text, and one that had good parameters keeps them and plays
// at them. Every family score (together every instrument) is parsed after
// each refused call; under the sanitizers what counts most is that nothing
// reads or writes outside its memory or overflows.
//
// Each case needs an engine that never had parameters, or had only the
// good ones, so each runs in a process of its own, which is how ctest runs
// them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "family_scores.h"

using namespace sonovar_test::families;

namespace {

const char *kNoParameters =
    "No audio parameters are set (maxmsp_rtsetparams has not succeeded): every note is refused until they "
    "are (this is reported once per text).";
const char *kRateRange = "Sampling rate must be from 1000 to 768000 Hz.";
const char *kRatePositive = "Sampling rate must be greater than 0.";

struct Refusal {
    const char *name;
    float rate;
    int chans, frames;
    const char *text;
};

const Refusal kRefusals[] = {
    {"rate1", 1, 2, 512, kRateRange},
    {"rate999", 999, 2, 512, kRateRange},
    {"rate768001", 768001, 2, 512, kRateRange},
    {"rate1e9", 1e9f, 2, 512, kRateRange},
    {"rate1e_30", 1e-30f, 2, 512, kRateRange},
    {"rate3e38", 3e38f, 2, 512, kRateRange},
    {"rate0", 0, 2, 512, kRatePositive},
    {"rateNaN", std::numeric_limits<float>::quiet_NaN(), 2, 512, kRatePositive},
    {"rateInf", std::numeric_limits<float>::infinity(), 2, 512, kRatePositive},
    {"rateNegative", -44100, 2, 512, kRatePositive},
    {"chans0", 44100, 0, 512, "You must have at least 1 output channel."},
    {"chans65", 44100, 65, 512, "You can only have up to 64 output channels."},
    {"block0", 44100, 2, 0, "Block size must be at least 1."},
    {"block8193", 44100, 2, 8193, "Block size must be at most 8192 frames."},
};

constexpr int kFrames = 512;

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }
std::string refusalName(const ::testing::TestParamInfo<Refusal> &info) { return info.param.name; }

// Sends the refused call; true when it gave -1 and its own message.
bool refused(const Refusal &r) {
    reset_print();
    const int result = maxmsp_rtsetparams(r.rate, r.chans, r.frames, nullptr, nullptr);
    return result == -1 && sonovar_test::said(r.text);
}

// The left channel of `seconds` of 512-frame stereo blocks, from a buffer
// that starts silent (an engine without parameters leaves it as it is).
std::vector<short> pullLeft(double seconds) {
    std::vector<short> left;
    short block[2 * kFrames];
    for (long done = 0; done < long(seconds * kRate); done += kFrames) {
        for (short &s : block) s = 0;
        pullTraverse(nullptr, block);
        for (int f = 0; f < kFrames; ++f) left.push_back(block[2 * f]);
    }
    return left;
}

bool silent(const std::vector<short> &samples) {
    for (short s : samples)
        if (s != 0) return false;
    return true;
}

// 110 Hz for 0.5 s at 44.1 kHz: 55 rises through 0, as many as the
// engine's rate puts in the frames pulled.
int probeRises() {
    flush_sched();
    if (sonovar_test::parse("bus_config(\"WAVETABLE\", \"out 0-1\") "
                            "WAVETABLE(0, 0.5, 10000, 110, 1, maketable(\"wave\", 1000, 1))") != 0)
        return -1;
    const std::vector<short> probe = pullLeft(0.6);
    int rises = 0;
    for (size_t i = 1; i < probe.size(); ++i) rises += probe[i - 1] <= 0 && probe[i] > 0;
    return rises;
}

class RefusedParameters : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedParameters, AnEngineWithoutParametersRefusesEveryNote) {
    const FamilyFiles files;
    ASSERT_TRUE(files.ok());
    sonovarmain();
    ASSERT_TRUE(refused(GetParam())) << sonovar_test::allMessages();
    for (const Family &family : kFamilies) {
        reset_print();
        sonovar_test::parse(scoreOf(family, 2, files.in, files.lpc).c_str());
        const std::vector<std::string> said = sonovar_test::messages();
        int refusals = 0;
        for (const std::string &m : said) refusals += m.find(kNoParameters) != std::string::npos;
        EXPECT_EQ(1, refusals) << family.name << ": " << sonovar_test::allMessages();
        EXPECT_TRUE(silent(pullLeft(1))) << family.name;
        EXPECT_EQ(0, check_bang()) << family.name;
    }
    // The note-making score functions refuse too.
    reset_print();
    sonovar_test::parse(
        "h = makeinstrument(\"WAVETABLE\", 0, 1, 1000, 440) "
        "g = iwrap(\"WAVETABLE\", 0, 1, 1000, 440)");
    EXPECT_TRUE(sonovar_test::said(kNoParameters)) << sonovar_test::allMessages();

    // A good call afterwards sets the engine going.
    ASSERT_EQ(0, maxmsp_rtsetparams(kRate, 2, kFrames, nullptr, nullptr));
    reset_print();
    EXPECT_NEAR(55, probeRises(), 1);
    EXPECT_FALSE(sonovar_test::said(kNoParameters));
}

// An output file asked for before the parameters are set is refused like
// any failed one, and a good call of maxmsp_rtsetparams afterwards does not
// undo that: notes stay silent, refused for want of an output, until a file
// is opened.
TEST(RefusedOutput, AnOutputRefusedBeforeParametersRefusesNotesUntilOneOpens) {
    char folder[] = "/tmp/sonovar_output_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string take = std::string(folder) + "/take.wav";
    const std::string open = "rtoutput(\"" + take + "\")";
    sonovarmain();
    reset_print();
    sonovar_test::parse(open.c_str());
    EXPECT_TRUE(sonovar_test::said("You must call rtsetparams before rtoutput."))
        << sonovar_test::allMessages();
    ASSERT_EQ(0, maxmsp_rtsetparams(kRate, 2, kFrames, nullptr, nullptr));
    reset_print();
    EXPECT_EQ(0, probeRises());
    EXPECT_TRUE(sonovar_test::said("rtsetoutput: No output open for this instrument (rtoutput failed?)!"))
        << sonovar_test::allMessages();

    reset_print();
    EXPECT_EQ(0, sonovar_test::parse(open.c_str())) << sonovar_test::allMessages();
    EXPECT_NEAR(55, probeRises(), 1);
    std::remove(take.c_str());
    rmdir(folder);
}

// One family per process: the families' scores are made to start from a
// fresh engine (legacy table slots, bus configurations), so each plays its
// own score again after every refused call.
class KeptParameters : public ::testing::TestWithParam<int> {};

std::string familyName(const ::testing::TestParamInfo<int> &info) {
    std::string n = kFamilies[info.param].name;
    for (char &ch : n)
        if (ch == ' ') ch = '_';
    return n;
}

TEST_P(KeptParameters, AnEngineWithGoodParametersPlaysOnAtThem) {
    const Family &family = kFamilies[GetParam()];
    const FamilyFiles files;
    ASSERT_TRUE(files.ok());
    sonovarmain();
    ASSERT_EQ(0, maxmsp_rtsetparams(kRate, 2, kFrames, nullptr, nullptr));
    const std::string score = scoreOf(family, 2, files.in, files.lpc);
    for (const Refusal &r : kRefusals) {
        ASSERT_TRUE(refused(r)) << r.name << ": " << sonovar_test::allMessages();
        flush_sched();
        reset_print();
        EXPECT_EQ(0, sonovar_test::parse(score.c_str())) << r.name << ": " << sonovar_test::allMessages();
        // Every note is taken and sounds, at the rate the instruments were
        // made for; a block of the refused size or channel count would have
        // been written past the host's buffer.
        EXPECT_FALSE(silent(pullLeft(5))) << r.name;
        for (const std::string &m : sonovar_test::messages())
            EXPECT_EQ(std::string::npos, m.find("ERROR")) << r.name << ": " << m;
        EXPECT_EQ(family.bangs, check_bang() == 1) << r.name;
        EXPECT_NEAR(55, probeRises(), 1) << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusedParameters, ::testing::ValuesIn(kRefusals), refusalName);
INSTANTIATE_TEST_SUITE_P(Families, KeptParameters,
                         ::testing::Range(0, static_cast<int>(sizeof kFamilies / sizeof kFamilies[0])),
                         familyName);

}  // namespace
