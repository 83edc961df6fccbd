// STRUMFB played from score text: the plain string as its special case,
// sustain through feedback, no feedback without distortion gain, refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing.h"
#include "engine_fixture.h"
#include "spectrum.h"

using namespace sonovar_test;

namespace {

constexpr double kRate = 44100.0;

double rmsDb(const std::vector<double> &x, std::size_t begin, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = begin; i < begin + n; ++i) s += x[i] * x[i];
    return 10.0 * std::log10(s / n + 1e-30);
}

class StrumFB : public ::testing::Test {
protected:
    void SetUp() override {
        startEngine();
        flush_sched();
        bus_config_reset_for_tests();
        reset_print();
    }
};

TEST_F(StrumFB, FeedbackThatFeedsNothingBackIsThePlainString) {
    // Feedback gain 0, clean level 1, distortion level 0, Nyquist decay a
    // tenth of the fundamental's.
    ASSERT_EQ(0, parse("STRUM2(0, 1, 10000, 8.09, 2, 1, 0.3)"));
    const std::vector<short> plain = pull(90);
    ASSERT_EQ(0, parse("STRUMFB(0, 1, 10000, 8.09, 7.00, 2, 1, 0.1, 3, 0, 1, 0, 0.3)"));
    const std::vector<short> fb = pull(90);
    EXPECT_EQ(plain, fb);
}

TEST_F(StrumFB, FeedbackSustainsTheString) {
    const Stereo plain = playStereo("STRUMFB(0, 3, 10000, 8.00, 8.00, 1, 1, 0.1, 5, 0, 1, 0, 0.5)", 265);
    const Stereo fed = playStereo("STRUMFB(0, 3, 10000, 8.00, 8.00, 1, 1, 0.1, 5, 0.05, 1, 0, 0.5)", 265);
    const std::size_t late = 512 + static_cast<std::size_t>(2.5 * kRate);
    // Decays of 1 s: the free string falls 20 dB a second, about 50 dB by
    // 2.5 s; fed back it keeps its level.
    EXPECT_GT(rmsDb(plain.left, 512, 4410) - rmsDb(plain.left, late, 4410), 40.0);
    EXPECT_LT(std::fabs(rmsDb(fed.left, 512, 4410) - rmsDb(fed.left, late, 4410)), 10.0);
}

TEST_F(StrumFB, NoDistortionGainMeansNoFeedback) {
    const Stereo s = playStereo("STRUMFB(0, 0.5, 10000, 8.00, 8.00, 1, 1, 0.1, 0, 5, 1, 1, 0.5)", 50);
    ASSERT_EQ(50u * 512u, s.left.size());
    EXPECT_GT(measure::peak(s.left), 100.0);
    EXPECT_LT(measure::peak(s.left), 32767.0);
}

// A feedback pitch above the rate asks for less than the shortest delay the
// line reads (two samples): the note sounds as it does when its line is ten
// seconds long (a pitch field whose range is not known), for every such
// pitch and at every rate.
TEST_F(StrumFB, AFeedbackPitchAboveTheRateSoundsAsItDoesOnALongLine) {
    const auto note = [](const std::string &fbPitch) {
        return "STRUMFB(0, 0.4, 6000, 7.00, " + fbPitch + ", 1, 1, 0.1, 5, 0.05, 1, 0.3, 0.5)";
    };
    for (int rate : {22050, 44100, 96000}) {
        ASSERT_EQ(0, maxmsp_rtsetparams(rate, 2, 512, nullptr, nullptr));
        // The note and a little more.
        const int blocks = rate / 2 / 512 + 1;
        for (int hz = 30000; hz <= 50000; hz += 2500) {
            const std::string pitch = std::to_string(hz);
            // The same pluck for both.
            const Stereo fixed = playStereo("srand(5) " + note(pitch), blocks);
            const Stereo unknown =
                playStereo("srand(5) " + note("makeconnection(\"pfbus\", 7, " + pitch + ") ** 1"), blocks);
            ASSERT_EQ(blocks * 512u, fixed.left.size()) << allMessages();
            ASSERT_EQ(fixed.left.size(), unknown.left.size()) << allMessages();
            EXPECT_GT(measure::peak(fixed.left), 100.0) << hz;
            EXPECT_EQ(fixed.left, unknown.left) << hz << " Hz at " << rate << " Hz";
        }
    }
}

TEST_F(StrumFB, AFeedbackPitchThatIsNotANumberIsRefused) {
    parse("STRUMFB(0, 1, 10000, 8.00, (-1) ** 0.5, 1, 1, 0.1, 1, 0, 1, 0, 0.5)");
    EXPECT_TRUE(said("[STRUMFB]:  Feedback pitch (p4) must be a number.")) << allMessages();
    const Stereo s = playStereo("", 4);
    EXPECT_EQ(0.0, measure::peak(s.left));
}

TEST_F(StrumFB, MoreThanTwoOutputsAreRefused) {
    ASSERT_EQ(0, parse("bus_config(\"STRUMFB\", \"aux 0-2 out\")"));
    parse("STRUMFB(0, 1, 10000, 8.00, 8.00, 1, 1, 0.1, 1, 0, 1, 0, 0.5)");
    EXPECT_TRUE(said("[STRUMFB]:  Use mono or stereo output only.")) << allMessages();
}

}  // namespace
