// The delay lines against impulse algebra and the responses their
// interpolations define.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DelayA.h"
#include "DelayL.h"
#include "recorded_messages.h"
#include "spectrum.h"

namespace {

constexpr double kRate = 44100.0;

// Element i is the line's output i ticks after a unit impulse, so an integer delay d puts 1.0 at
// index d.
template <class Line>
std::vector<double> impulseResponse(Line &line, std::size_t n) {
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = line.tick(i == 0 ? 1.0 : 0.0);
    return y;
}

// Uniform white noise, the same every time.
std::vector<double> whiteNoise(std::size_t n) {
    std::vector<double> x(n);
    // Xorshift with shifts 13, 17 and 5 from a fixed seed, so every call yields the same sequence;
    // dividing by 2^31 and subtracting 1 maps the 32-bit state into [-1, 1).
    uint32_t state = 2463534242u;
    for (double &v : x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = static_cast<double>(state) / 2147483648.0 - 1.0;
    }
    return x;
}

double rms(const std::vector<double> &x, std::size_t begin) {
    double sum = 0.0;
    for (std::size_t i = begin; i < x.size(); ++i) sum += x[i] * x[i];
    // The mean runs only over the samples from begin on, so the start-up transient does not dilute
    // it.
    return std::sqrt(sum / static_cast<double>(x.size() - begin));
}

TEST(DelayL, ImpulseComesOutAtTheDelay) {
    struct Case {
        double delay;
        std::vector<double> response;
    } cases[] = {
        {0.0, {1, 0, 0, 0, 0}},
        {2.5, {0, 0, 0.5, 0.5, 0}},
        {3.0, {0, 0, 0, 1, 0}},
        {1.25, {0, 0.75, 0.25, 0, 0}},
    };
    // Linear interpolation splits the impulse between the two taps around the delay by its
    // fraction: 1.25 gives 0.75 at tick 1 and 0.25 at tick 2, and 2.5 gives equal halves.
    for (const Case &c : cases) {
        DelayL line(c.delay, 10);
        EXPECT_EQ(line.getDelay(), c.delay);
        EXPECT_EQ(impulseResponse(line, 5), c.response) << c.delay;
    }
}

TEST(DelayA, BelowHalfASampleAdvisesAndRunsAtHalf) {
    recorded::clear();
    DelayA line(0.3, 10);
    ASSERT_EQ(recorded::messages().size(), 1u);
    EXPECT_EQ(recorded::messages()[0], "DelayA: setDelay (0.300000) less than 0.5 not possible!");
    // Allpass coefficient (1 - 0.5) / (1 + 0.5) = 1/3: h = 1/3, 8/9, -8/27,
    // 8/81, ...
    const std::vector<double> h = impulseResponse(line, 4);
    // Rounded to four places, hence the 1e-4 tolerance.
    const double expected[] = {0.3333, 0.8889, -0.2963, 0.0988};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(h[i], expected[i], 1e-4) << i;
}

TEST(DelayA, IntegerDelayIsAPureDelay) {
    for (int d : {1, 2, 7, 40}) {
        DelayA line(d, 50);
        const std::vector<double> h = impulseResponse(line, 60);
        for (int i = 0; i < 60; ++i) EXPECT_EQ(h[i], i == d ? 1.0 : 0.0) << d << " tick " << i;
    }
}

TEST(DelayA, PassesWhiteNoiseAtEqualPower) {
    const std::vector<double> x = whiteNoise(200000);
    const double in = rms(x, 1000);
    // An allpass has unit gain at every frequency, so output power equals input power for any
    // fraction; the first 1000 samples, where the line fills, are skipped on both sides.
    for (double d : {10.1, 10.5, 10.9}) {
        DelayA line(d, 100);
        std::vector<double> y(x);
        // The block tick overwrites y in place.
        line.tick(y.data(), static_cast<unsigned>(y.size()));
        EXPECT_NEAR(rms(y, 1000) / in, 1.0, 0.001) << d;
    }
}

// The phase delay in samples of a line at hz, from a sine through it.
template <class Line>
double phaseDelay(Line &line, double hz) {
    const std::size_t n = 44100;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::sin(2.0 * M_PI * hz * i / kRate);
        y[i] = line.tick(x[i]);
    }
    // The sum starts at sample 4410, past the start-up. arg(X/Y) is how far y lags x in radians;
    // at 100 Hz one sample is 2π·100/44100 ≈ 0.01425 rad, so 10.3 samples is about 0.147 rad.
    const double lag = std::arg(measure::bin(x, hz, kRate, 4410, n) / measure::bin(y, hz, kRate, 4410, n));
    return lag / (2.0 * M_PI * hz / kRate);
}

TEST(DelayLines, PhaseDelayEqualsAFractionalDelay) {
    DelayL linear(10.3, 100);
    DelayA allpass(10.3, 100);
    EXPECT_NEAR(phaseDelay(linear, 100.0), 10.3, 0.01);
    EXPECT_NEAR(phaseDelay(allpass, 100.0), 10.3, 0.01);
}

TEST(DelayL, HalfwayInterpolationCancelsNyquist) {
    DelayL line(4.5, 10);
    for (int i = 0; i < 40; ++i) {
        // With delay 4.5, y[n] = 0.5 x[n-4] + 0.5 x[n-5]: tick 4 gives 0.5, and from tick 5 on
        // every pair of alternating ±1 sums to zero.
        const double y = line.tick(i % 2 ? -1.0 : 1.0);
        if (i > 5) {
            EXPECT_EQ(y, 0.0) << i;
        }
    }
}

// A line of maximum 99 told 150 at each of its write positions: advice,
// then a delay of exactly 99, reading only inside its 100 samples.
template <class Line>
void tooLongAtEveryWritePosition(const std::string &name) {
    for (int position = 0; position < 100; ++position) {
        Line line(5.0, 99);
        // Ticking zeros first moves the write index, so over the loop the clamp is exercised from
        // every one of the 100 buffer slots.
        for (int i = 0; i < position; ++i) line.tick(0.0);
        recorded::clear();
        // 150 exceeds the maximum of 99, so the line runs at 99: one 1.0 at tick 99 and nothing
        // else, even after the buffer wraps.
        line.setDelay(150.0);
        ASSERT_EQ(recorded::messages().size(), 1u);
        EXPECT_EQ(recorded::messages()[0], name + ": setDelay (150.000000) too big!");
        const std::vector<double> h = impulseResponse(line, 250);
        for (int i = 0; i < 250; ++i)
            ASSERT_EQ(h[i], i == 99 ? 1.0 : 0.0) << name << " at " << position << " tick " << i;
    }
}

TEST(DelayLines, TooLongRunsAtTheLongestDelayFromAnyWritePosition) {
    tooLongAtEveryWritePosition<DelayL>("DelayL");
    tooLongAtEveryWritePosition<DelayA>("DelayA");
}

TEST(DelayL, TooLongAtConstructionAdvisesWithTheRequest) {
    recorded::clear();
    DelayL line(100.0, 99);
    ASSERT_EQ(recorded::messages().size(), 1u);
    // The advice quotes the requested 100, not the 99 the line runs at.
    EXPECT_EQ(recorded::messages()[0], "DelayL: setDelay (100.000000) too big!");
    EXPECT_EQ(line.getDelay(), 99.0);
}

TEST(DelayL, NegativeDelayAdvisesAndRunsAtZero) {
    recorded::clear();
    DelayL line(-2.0, 10);
    EXPECT_EQ(recorded::messages().size(), 1u);
    EXPECT_EQ(line.getDelay(), 0.0);
    // Clamped to zero, the input comes straight out on the same tick.
    EXPECT_EQ(line.tick(0.75), 0.75);
}

TEST(DelayLines, NotANumberChangesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DelayL linear(3.0, 10);
    DelayA allpass(3.0, 10);
    recorded::clear();
    // Both NaN requests are ignored, so both lines keep delay 3 and the impulse still comes out at
    // tick 3.
    linear.setDelay(nan);
    allpass.setDelay(nan);
    EXPECT_EQ(linear.getDelay(), 3.0);
    const std::vector<double> expected = {0, 0, 0, 1, 0};
    EXPECT_EQ(impulseResponse(linear, 5), expected);
    EXPECT_EQ(impulseResponse(allpass, 5), expected);
}

TEST(DelayLines, ClearSilencesTheLineAndTheAllpass) {
    DelayA allpass(2.7, 10);
    DelayL linear(2.7, 10);
    for (int i = 0; i < 5; ++i) {
        allpass.tick(1.0);
        linear.tick(1.0);
    }
    // Delay 2.7 has a fractional part, so the allpass holds internal state of its own; clear must
    // zero it as well, or it would keep ringing into the silent ticks.
    allpass.clear();
    linear.clear();
    EXPECT_EQ(allpass.lastOut(), 0.0);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(allpass.tick(0.0), 0.0) << i;
        EXPECT_EQ(linear.tick(0.0), 0.0) << i;
    }
}

TEST(DelayLines, LongLinesHoldTheirWholeDelay) {
    // Longer than the 4096 samples every line starts with.
    DelayL linear(5000.0, 6000);
    DelayA allpass(5000.0, 6000);
    const std::vector<double> a = impulseResponse(linear, 5002), b = impulseResponse(allpass, 5002);
    // 5000 is an integer delay, so the impulse comes out whole, with no interpolation.
    EXPECT_EQ(a[5000], 1.0);
    EXPECT_EQ(b[5000], 1.0);
    EXPECT_EQ(measure::peak(std::vector<double>(a.begin(), a.begin() + 5000)), 0.0);
}

}  // namespace
