// Plucked string: pitch, decay and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Ostrum.h"
#include "measure.h"
#include "message.h"

namespace {

constexpr float kRate = 44100.0f;

std::vector<float> pluck(float hz, int squish, float t0, float tn, int count) {
    Ostrum s(kRate, hz, squish, t0, tn);
    std::vector<float> y(count);
    for (float &v : y) v = s.next(0.0f);
    return y;
}

double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

double rms(const std::vector<float> &y, size_t from, size_t count) {
    double s = 0.0;
    for (size_t i = from; i < from + count; ++i) s += static_cast<double>(y[i]) * y[i];
    return std::sqrt(s / count);
}

// The tolerance documented with Ostrum: within 3 cents up to 500 Hz, sharp
// by at most 16 cents up to 4 kHz.
TEST(Ostrum, PitchWithinTolerance) {
    const struct {
        float hz;
        double low, high;  // cents
    } cases[] = {{55.0f, -3, 3},   {110.0f, -3, 3},  {261.6f, -3, 3}, {440.0f, -3, 3},
                 {1000.0f, 0, 16}, {2000.0f, 0, 16}, {4000.0f, 0, 16}};
    for (const auto &c : cases) {
        std::vector<float> y = pluck(c.hz, 1, 2.0f, 1.0f, 22050);
        // Skip the attack, while the noise settles into the loop.
        std::vector<float> tail(y.begin() + 4410, y.end());
        const double ct = cents(measure::autocorrfreq(tail, kRate, c.hz), c.hz);
        EXPECT_GE(ct, c.low) << c.hz;
        EXPECT_LE(ct, c.high) << c.hz;
    }
}

TEST(Ostrum, FundamentalFallsTwentyDecibelsOverItsDecayTime) {
    // A low string with a long Nyquist decay as well, so that the level is the
    // fundamental's: compare 100 ms windows one decay time apart.
    const float t0 = 0.5f;
    std::vector<float> y = pluck(110.0f, 4, t0, t0, 44100);
    const double early = rms(y, 4410, 4410);
    const double late = rms(y, 4410 + static_cast<size_t>(t0 * kRate), 4410);
    EXPECT_NEAR(measure::db(late / early), -20.0, 1.5);
}

TEST(Ostrum, RepeatableAndClamped) {
    EXPECT_EQ(pluck(440.0f, 2, 1.0f, 0.5f, 2000), pluck(440.0f, 2, 1.0f, 0.5f, 2000));
    // Frequencies outside 20 Hz .. rate / 3 and zero or odd decay times give a
    // finite, bounded string.
    const struct {
        float hz, t0, tn;
    } cases[] = {{10.0f, 1, 1},  {20000.0f, 1, 1}, {NAN, 1, 1},      {440.0f, 0, 0},
                 {440.0f, 0, 1}, {440.0f, 1, 0},   {440.0f, -1, -1}, {440.0f, NAN, NAN}};
    for (const auto &c : cases) {
        for (float v : pluck(c.hz, 1, c.t0, c.tn, 10000))
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10.0f) << c.hz << " " << c.t0 << " " << c.tn;
    }
    // With no decay time at either end the string stops after the pluck.
    std::vector<float> dead = pluck(440.0f, 0, 0.0f, 0.0f, 2000);
    EXPECT_LT(rms(dead, 1000, 1000), 1e-3);
}

TEST(Ostrum, SmoothingPassesAreHeldAtAThousand) {
    // Any count past the cap smooths as the cap does, and returns at once.
    std::vector<float> line(200), capped;
    for (int i = 0; i < 200; ++i) line[i] = static_cast<float>(std::sin(0.37 * i * i));
    capped = line;
    Ostrum::squish(capped.data(), 200, 1000);
    for (int passes : {1001, 5000000, INT_MAX}) {
        std::vector<float> more = line;
        Ostrum::squish(more.data(), 200, passes);
        EXPECT_EQ(capped, more) << passes;
    }
    EXPECT_EQ(pluck(110.0f, 1000, 1.0f, 0.5f, 4410), pluck(110.0f, INT_MAX, 1.0f, 0.5f, 4410));

    // A p-field's passes: whole passes, none for 0 or less, the cap for more;
    // a value that is not a finite number is refused, naming the field.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int passes;
    } cases[] = {{0.0, 0},     {-5.0, 0},  {2.7, 2},  {999.9, 999}, {1000.0, 1000},
                 {1e30, 1000}, {-1e30, 0}, {inf, -1}, {-inf, -1},   {std::nan(""), -1}};
    for (const auto &c : cases) {
        reset_print();
        EXPECT_EQ(c.passes, Ostrum::squishField("STRUM2", 4, c.v)) << c.v;
        const bool refused = std::strstr(get_print(), "Smoothing passes (p4) must be a finite number.");
        EXPECT_EQ(c.passes == -1, refused) << c.v;
    }
}

TEST(Ostrum, RetuningKeepsSounding) {
    Ostrum s(kRate, 220.0f, 1, 2.0f, 1.0f);
    for (int n = 0; n < 4410; ++n) s.next(0.0f);
    s.sset(440.0f, s.fundDecayTime, s.nyqDecayTime);
    std::vector<float> y(22050);
    for (float &v : y) v = s.next(0.0f);
    std::vector<float> tail(y.begin() + 4410, y.end());
    EXPECT_NEAR(cents(measure::autocorrfreq(tail, kRate, 440.0), 440.0), 0.0, 3.0);
}

}  // namespace

TEST(Ostrum, BlocksPlayWhatOneSampleAtATimePlays) {
    // 20 Hz fills the whole buffer with the loop; blocks of changing sizes
    // run across a retune.
    for (float hz : {20.0f, 55.0f, 440.0f, 4000.0f}) {
        Ostrum one(kRate, hz, 1, 1.0f, 0.5f), block(kRate, hz, 1, 1.0f, 0.5f);
        std::vector<float> want(6000), got(6000);
        for (int i = 0; i < 6000; ++i) {
            if (i == 3000) one.sset(hz * 1.5f, 1.0f, 0.5f);
            want[i] = one.next(0.0f);
        }
        for (int i = 0, size = 1; i < 6000; i += size, size = size * 3 % 257 + 1) {
            if (i < 3000 && i + size > 3000) size = 3000 - i;
            if (i == 3000) block.sset(hz * 1.5f, 1.0f, 0.5f);
            block.next(got.data() + i, std::min(size, 6000 - i));
        }
        EXPECT_EQ(0, std::memcmp(want.data(), got.data(), sizeof(float) * want.size())) << hz;
    }
    // And the block sounds the string's pitch.
    Ostrum s(kRate, 440.0f, 1, 2.0f, 1.0f);
    std::vector<float> y(22050);
    s.next(y.data(), 22050);
    std::vector<float> tail(y.begin() + 4410, y.end());
    EXPECT_NEAR(0.0, cents(measure::autocorrfreq(tail, kRate, 440.0), 440.0), 3.0);
}
