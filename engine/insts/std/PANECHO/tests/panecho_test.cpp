// PANECHO on a click made by sox: the echo crosses to the other channel
// after each line delay and loses the feedback gain on each return.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument_fixture.h"

using namespace sonovar_test;

namespace {

class Panecho : public SoxInputTest {
protected:
    void prepare() override { open(dir.wave("click.wav", click(4410, 10000))); }
};

// The frame and value of the largest sample of x within [from, to).
std::pair<size_t, double> largest(const std::vector<double> &x, size_t from, size_t to) {
    size_t at = from;
    for (size_t n = from; n < to; ++n)
        if (std::fabs(x[n]) > std::fabs(x[at])) at = n;
    return {at, x[at]};
}

TEST_F(Panecho, ClickPingsBetweenTheChannels) {
    const Stereo s = playStereo("PANECHO(0, 0, 0.1, 1, 0.25, 0.25, 0.5, 1.2)", 120);
    const size_t d = 11025, start = 512;
    ASSERT_GE(s.left.size(), start + 5 * d);
    struct Echo {
        int delays;  // line delays after the click
        bool left;
        double level;
    } echoes[] = {{0, true, 10000}, {1, false, 10000}, {2, true, 5000}, {3, false, 5000}, {4, true, 2500}};
    for (const Echo &e : echoes) {
        const std::vector<double> &here = e.left ? s.left : s.right;
        const std::vector<double> &there = e.left ? s.right : s.left;
        const size_t expected = start + e.delays * d;
        const auto [at, value] = largest(here, expected > 100 ? expected - 100 : 0, expected + 100);
        // The interpolating line reads its whole-sample delay one sample
        // short: within a sample per trip.
        EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(at), e.delays) << e.delays;
        EXPECT_NEAR(e.level, value, e.level * 0.01) << e.delays;
        EXPECT_LT(std::fabs(there[at]), 1.0) << e.delays;
    }
}

TEST_F(Panecho, Refusals) {
    struct Case {
        const char *score, *message;
    } cases[] = {
        {"PANECHO(0, 0, 0.1, 1, 0, 0.25, 0.5, 1)", "Illegal delay times"},
        {"PANECHO(0, 0, 0.1, 1, 0.25, -1, 0.5, 1)", "Illegal delay times"},
        {"PANECHO(0, 0, 0.1, 1, 0.25, 0.25, 0.5, 1, -1)", "You asked for channel -1 of a 1-channel file."},
        // A channel that is not a number, or past any int, is a channel outside the input.
        {"PANECHO(0, 0, 0.1, 1, 0.25, 0.25, 0.5, 1, (-1) ** 0.5)",
         "You asked for channel -1 of a 1-channel file."},
        {"PANECHO(0, 0, 0.1, 1, 0.25, 0.25, 0.5, 1, 1.0e30)",
         "You asked for channel 2147483647 of a 1-channel file."},
    };
    for (const Case &c : cases) {
        reset_print();
        parse(c.score);
        EXPECT_TRUE(said(c.message)) << c.score << "\n" << allMessages();
    }
}

}  // namespace
