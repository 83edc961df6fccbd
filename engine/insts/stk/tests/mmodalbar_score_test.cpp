// The whole road: score text in, a struck bar out of the pulled blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "engine_fixture.h"

namespace {

using sonovar_test::parse;
using sonovar_test::pull;

double rms(const std::vector<short> &s, std::size_t from, std::size_t frames) {
    double acc = 0;
    for (std::size_t i = from; i < from + frames; ++i) acc += double(s[2 * i]) * s[2 * i];
    return std::sqrt(acc / frames);
}

TEST(MModalBarScore, TheApplicationsNoteSoundsAndFadesWithItsTable) {
    sonovar_test::startEngine();
    ASSERT_EQ(parse("ampenv = maketable(\"line\", 1000, 0,1, 1,0)"), 0);
    ASSERT_EQ(parse("MMODALBAR(0, 0.5, 7500*ampenv, cpsmidi(64), 0.1, 0.5, 0, 0.5)"), 0);
    const std::vector<short> s = pull(50);  // 0.58 s

    for (std::size_t i = 0; i < s.size(); i += 2) ASSERT_EQ(s[i], s[i + 1]) << i;
    const double early = rms(s, 512, 4410), late = rms(s, 512 + 17640, 4410);
    EXPECT_GT(early, 20);
    EXPECT_LT(late, early / 4);  // the line table takes the level down to 0
    // Silent once the note is over (0.5 s after the first block).
    EXPECT_EQ(rms(s, 512 + 22050 + 10, 2000), 0);

    // Pitch: MIDI 64 is 329.63 Hz; the spectrum of the ringing peaks there.
    std::vector<double> x;
    for (std::size_t i = 512 + 1024; i < 512 + 1024 + 8192; ++i) x.push_back(s[2 * i]);
    auto mag = [&](double f) {
        std::complex<double> acc = 0;
        for (std::size_t n = 0; n < x.size(); ++n) acc += x[n] * std::polar(1.0, -2 * M_PI * f * n / 44100);
        return std::abs(acc);
    };
    const double at = mag(440 * std::pow(2.0, (64 - 69) / 12.0));
    EXPECT_GT(at, 4 * mag(300));
    EXPECT_GT(at, 4 * mag(360));
}

}  // namespace
