// Field makers from score text to sound: a struck bar whose amplitude follows
// a decibel curve, and one whose pitch follows a seeded random stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine_fixture.h"

namespace {

using sonovar_test::parse;
using sonovar_test::pull;

double rms(const std::vector<short> &s, int channel, std::size_t from, std::size_t frames) {
    double acc = 0;
    for (std::size_t i = from; i < from + frames; ++i) acc += double(s[2 * i + channel]) * s[2 * i + channel];
    return std::sqrt(acc / frames);
}

TEST(FieldScore, AmplitudeFollowsTheDecibelCurve) {
    sonovar_test::startEngine();
    // The same bar twice at once: channel 0 at a constant amplitude, channel
    // 1 scaled by a curve rising from -30 dB to 0 dB; their ratio is the
    // curve's amplitude.
    ASSERT_EQ(0, parse("db = maketable(\"line\", \"nonorm\", 1000, 0,-30, 1,0)\n"
                       "MMODALBAR(0, 1, 20000, 440, 0.5, 0.5, 1, 1)\n"
                       "MMODALBAR(0, 1, 20000*makeconverter(db, \"ampdb\"), 440, 0.5, 0.5, 1, 0)\n"));
    const std::vector<short> s = pull(100);
    const std::size_t start = 512;  // one block after the call
    for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const std::size_t at = start + static_cast<std::size_t>(t * 44100);
        const double ratio = rms(s, 1, at - 110, 220) / rms(s, 0, at - 110, 220);
        const double db = -30 + 30 * t;
        EXPECT_NEAR(std::pow(10.0, db / 20), ratio, 0.03 * std::pow(10.0, db / 20) + 0.002) << t;
    }
}

TEST(FieldScore, SeededRandomPitchRepeats) {
    sonovar_test::startEngine();
    auto render = [](const char *seed) {
        std::string score = "MMODALBAR(0, 0.5, 20000, makerandom(\"linear\", 10, 200, 800, ";
        score += seed;
        score += "), 0.5, 0.5, 1)\n";
        EXPECT_EQ(0, parse(score.c_str()));
        std::vector<short> s = pull(60);  // past the note's end
        return s;
    };
    const std::vector<short> a = render("1"), b = render("1"), c = render("2");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_GT(rms(a, 0, 512, 20000), 10);
}

}  // namespace
