// The filter family against the responses its difference equations define.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BiQuad.h"
#include "Filter.h"
#include "OnePole.h"
#include "OneZero.h"
#include "PoleZero.h"
#include "spectrum.h"

namespace {

// Matches the toolkit's initial rate of 44100, which setResonance reads when it turns hertz into
// pole angles.
constexpr double kRate = 44100.0;

// Exposes Filter's protected setCoefficients, so tests can give a plain Filter arbitrary b and a
// arrays.
struct General : Filter {
    using Filter::setCoefficients;
};

template <class F>
std::vector<double> impulseResponse(F &filter, std::size_t n) {
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = filter.tick(i == 0 ? 1.0 : 0.0);
    return y;
}

TEST(Filter, LeadingCoefficientIsDividedOut) {
    // (2 + z^-1) / (2 - z^-1) is (1 + 0.5 z^-1) / (1 - 0.5 z^-1): h[0] = 1,
    // h[n] = 2 * 0.5^n after.
    General f;
    const double b[2] = {2.0, 1.0}, a[2] = {2.0, -1.0};
    // Arguments are the count of b, b, the count of a, then a; dividing every coefficient by a[0]
    // = 2 gives the equivalent filter named above.
    f.setCoefficients(2, b, 2, a);
    const std::vector<double> h = impulseResponse(f, 12);
    EXPECT_DOUBLE_EQ(h[0], 1.0);
    for (int n = 1; n < 12; ++n) EXPECT_DOUBLE_EQ(h[n], 2.0 * std::pow(0.5, n)) << n;
}

TEST(Filter, NewCountsStartFromSilenceSameCountsKeepHistory) {
    // b = {0, 1} over a = {1} is a pure one-sample delay, so what went in last tick comes out next
    // tick.
    const double delay[2] = {0.0, 1.0}, one[1] = {1.0};
    General kept, renewed;
    kept.setCoefficients(2, delay, 1, one);
    renewed.setCoefficients(2, delay, 1, one);
    kept.tick(1.0);
    renewed.tick(1.0);

    kept.setCoefficients(2, delay, 1, one);
    // Same counts keep the input history, so the 1.0 fed before the reset still comes out.
    EXPECT_EQ(kept.tick(0.0), 1.0);  // the pending sample comes out

    const double longer[3] = {0.0, 1.0, 0.0};
    // A longer b resizes the history and starts it from zeros, so the pending 1.0 is lost.
    renewed.setCoefficients(3, longer, 1, one);
    EXPECT_EQ(renewed.tick(0.0), 0.0);
}

// Fresh filters have b0 = 1 and no other terms, so each passes its input unchanged.
TEST(Filter, FreshFiltersPassTheirInput) {
    BiQuad biquad;
    PoleZero polezero;
    General general;
    const double x[] = {0.25, -1.0, 0.5, 3.0};
    for (double v : x) {
        EXPECT_EQ(biquad.tick(v), v);
        EXPECT_EQ(polezero.tick(v), v);
        EXPECT_EQ(general.tick(v), v);
    }
}

TEST(Filter, VectorTickEqualsSampleTicks) {
    BiQuad a, b;
    a.setResonance(1000.0, 0.99, true);
    // Both filters get identical coefficients, so the in-place block tick must match per-sample
    // ticking bit for bit.
    b.setResonance(1000.0, 0.99, true);
    std::vector<double> v(64, 0.0);
    v[0] = 1.0;
    const std::vector<double> h = impulseResponse(a, 64);
    b.tick(v.data(), 64);
    EXPECT_EQ(v, h);
}

TEST(OnePole, ImpulseResponseIsGeometricInThePole) {
    struct Case {
        double pole;
    } cases[] = {{0.5}, {-0.5}, {0.9}};
    for (const Case &c : cases) {
        OnePole f(c.pole);
        // OnePole scales its input by 1 - |pole| so that its peak gain is 1; with pole 0.5 the
        // response is 0.5, 0.25, 0.125, and so on.
        const double b0 = 1.0 - std::fabs(c.pole);
        const std::vector<double> h = impulseResponse(f, 20);
        for (int n = 0; n < 20; ++n) EXPECT_NEAR(h[n], b0 * std::pow(c.pole, n), 1e-15) << c.pole << " " << n;
    }
    OnePole moved;
    moved.setPole(-0.5);
    // setPole recomputes that gain: pole -0.5 gives 0.5, then -0.25. The 1e-30 tolerance leaves
    // room for the toolkit's ±1e-35 guard against subnormals.
    EXPECT_NEAR(moved.tick(1.0), 0.5, 1e-30);
    EXPECT_NEAR(moved.tick(0.0), -0.25, 1e-30);
}

TEST(OnePole, SilenceNeverDecaysIntoSubnormals) {
    OnePole f(0.9);
    f.tick(1.0);
    f.clear();
    EXPECT_EQ(f.tick(0.0), 0.0);
    bool nonzero = false;
    for (int i = 0; i < 100000; ++i) {
        const double y = f.tick(0.0);
        // Each output stays far below audibility, but is either exactly zero or well above the
        // subnormal range. The nonzero flag shows that the guard value really circulates.
        ASSERT_LT(std::fabs(y), 1e-34);
        ASSERT_TRUE(y == 0.0 || std::fabs(y) > 1e-300);
        nonzero = nonzero || y != 0.0;
    }
    EXPECT_TRUE(nonzero);
}

TEST(OneZero, UnityGainWhereTheGainIsGreatest) {
    OneZero lowpass, highpass;
    lowpass.setZero(-1.0);  // greatest gain at 0 Hz
    highpass.setZero(1.0);  // greatest gain at Nyquist
    // The gain is normalised so that the peak is 1: zero -1 gives b0 = b1 = 0.5, and zero +1 gives
    // 0.5 and -0.5.
    EXPECT_EQ(impulseResponse(lowpass, 3), (std::vector<double>{0.5, 0.5, 0.0}));
    EXPECT_EQ(impulseResponse(highpass, 3), (std::vector<double>{0.5, -0.5, 0.0}));
}

TEST(PoleZero, BlockZeroRemovesAConstant) {
    PoleZero f;
    // (1 - z^-1) / (1 - 0.99 z^-1): a step in gives 0.99^n out, 1 at first and 0.99^3000 ≈ 8e-14
    // after the loop, always positive.
    f.setBlockZero(0.99);
    EXPECT_EQ(f.tick(1.0), 1.0);
    double y = 1.0;
    for (int i = 0; i < 3000; ++i) y = f.tick(1.0);
    EXPECT_LT(std::fabs(y), 1e-12);
    EXPECT_GT(y, 0.0);  // approached from above, no overshoot
}

// A normalised resonator: its peak gain is 1, found at its pole frequency,
// and it rings down at 20 log10(R) x rate dB per second.
struct Resonance {
    double hz, radius;
};
const Resonance kResonances[] = {
    {1000.0, 0.99}, {440.0, 0.999}, {5000.0, 0.9}, {15000.0, 0.95}, {100.0, 0.9995}};

TEST(BiQuad, NormalisedResonanceHasUnitPeakGainAtItsFrequency) {
    for (const Resonance &r : kResonances) {
        BiQuad f;
        f.setResonance(r.hz, r.radius, true);
        // Long enough to ring out below 1e-12, so the DFT is the response.
        const std::size_t n = static_cast<std::size_t>(std::log(1e-12) / std::log(r.radius)) + 1;
        const std::vector<double> h = impulseResponse(f, n);
        // The approximate -3 dB width in Hz; R 0.99 gives 0.01·44100/π ≈ 140 Hz. The search spans
        // two widths on each side, in steps of 1/50 of a width.
        const double bandwidth = (1.0 - r.radius) * kRate / M_PI;
        double best = 0.0, bestHz = 0.0;
        for (int k = -100; k <= 100; ++k) {
            const double hz = r.hz + bandwidth * k / 50.0;
            const double g = measure::magnitude(h, hz, kRate);
            if (g > best) {
                best = g;
                bestHz = hz;
            }
        }
        EXPECT_NEAR(best, 1.0, 1e-3) << r.hz << " Hz, R " << r.radius;
        // The search steps by a fiftieth of a bandwidth, so the peak must land within two or three
        // steps of the pole frequency; the 1e-9 covers rounding.
        EXPECT_NEAR(bestHz, r.hz, 0.05 * bandwidth + 1e-9) << r.hz << " Hz, R " << r.radius;
    }
}

TEST(BiQuad, RingsDownAtTwentyLogRadiusTimesRateDecibelsPerSecond) {
    for (const Resonance &r : kResonances) {
        if (r.radius < 0.95) continue;  // gone within a few periods: no window can follow it
        BiQuad f;
        f.setResonance(r.hz, r.radius, true);
        // Two windows of whole periods, a known distance apart.
        const std::size_t window = static_cast<std::size_t>(std::lround(kRate / r.hz * 10));
        // Ticks for the envelope to fall by 80 dB: about 916 for R 0.99. The first window starts
        // at 100, after the onset.
        const std::size_t gap = static_cast<std::size_t>(std::log(1e-4) / std::log(r.radius));
        const std::vector<double> h = impulseResponse(f, 100 + gap + window);
        const double first = std::abs(measure::bin(h, r.hz, kRate, 100, 100 + window));
        const double later = std::abs(measure::bin(h, r.hz, kRate, 100 + gap, 100 + gap + window));
        // The level change between the windows in dB, divided by their separation in seconds.
        const double measured = 20.0 * std::log10(later / first) / (gap / kRate);
        const double expected = 20.0 * std::log10(r.radius) * kRate;
        EXPECT_NEAR(measured, expected, 0.01 * std::fabs(expected)) << r.hz << " Hz, R " << r.radius;
    }
}

TEST(BiQuad, EqualGainZeroesKeepThePoles) {
    // Replacing the normalised zeroes by {1, 0, -1} scales the response by
    // 1 / b0 and changes nothing else.
    const double radius = 0.995;
    BiQuad normalised, equal;
    normalised.setResonance(2000.0, radius, true);
    equal.setResonance(2000.0, radius, true);
    equal.setEqualGainZeroes();
    // The normalised resonance's b0 is (1 - R²)/2: 0.0049875 for R 0.995.
    const double b0 = 0.5 - 0.5 * radius * radius;
    const std::vector<double> hn = impulseResponse(normalised, 500), he = impulseResponse(equal, 500);
    for (int i = 0; i < 500; ++i) EXPECT_NEAR(he[i] * b0, hn[i], 1e-15) << i;
}

}  // namespace
