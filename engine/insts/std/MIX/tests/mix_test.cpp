// MIX through score text, on sound files written by sox: each input
// channel lands on its mapped output at the amplitude, as sox itself
// decodes the file; channels mapped together are summed; a map past the
// outputs is refused; a negative duration is an end time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Option.h"
#include "instrument_fixture.h"
#include "sonovar_api.h"
#include "testing.h"

using namespace sonovar_test;

namespace {

class Mix : public SoxInputTest {
protected:
    void prepare() override {
        Option::print(2);
        bus_config_reset_for_tests();
    }
    int rtinput(const std::string &path) { return parse(("rtinput(\"" + path + "\")").c_str()); }
};

TEST_F(Mix, MonoInputAtHalfAmplitudeLandsOnTheMappedChannel) {
    const std::string f = dir.file("f.wav");
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-b", "16", "-c", "1", f, "synth", "0.2", "sine", "300", "sine",
                     "1234", "vol", "0.9"}));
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
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-b", "16", "-c", "2", f, "synth", "0.1", "sine", "300", "sine",
                     "700", "vol", "0.45"}));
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
    ASSERT_TRUE(
        sox({"-n", "-r", "44100", "-b", "16", "-c", "1", f, "synth", "4", "sine", "300", "vol", "0.5"}));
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
