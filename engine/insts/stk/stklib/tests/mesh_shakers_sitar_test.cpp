// The mesh, shaker and sitar models against their closed forms at 44,100 Hz:
// when a strike reaches the mesh's output, when a shake falls silent, where
// the tuned shaker's power lies, the sitar's loop gain, glide and decay, and
// what each does with values out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Mesh2D.h"
#include "Shakers.h"
#include "Sitar.h"
#include "Toolkit.h"
#include "recorded_messages.h"
#include "spectrum.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MeshShakersSitar : public ::testing::Test {
protected:
    // The sampling rate is a shared static that other tests change, so it is set again before each
    // test. Clearing the messages means every count sees only this test's advice.
    void SetUp() override {
        Toolkit::setSampleRate(kRate);
        recorded::clear();
    }
};

std::vector<double> render(Instrmnt &model, int frames) {
    std::vector<double> y(frames);
    // Each sample comes from tick() with no input; the model's own excitation drives it.
    for (double &v : y) v = model.tick();
    return y;
}

// The first sample above 1e-30 in magnitude: the edge filters carry the
// toolkit's alternating 1e-35 guard against subnormal numbers, which
// reaches the output (at about 1e-36) before the strike does.
int firstNonZero(const std::vector<double> &y) {
    for (std::size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i]) > 1e-30) return static_cast<int>(i);
    // -1 when nothing rises above the guard level.
    return -1;
}

// ---- Mesh ----

TEST_F(MeshShakersSitar, MeshStrikeReachesTheOutputAfterTheShortestPath) {
    Mesh2D small(5, 5);
    // The strike point is the factor times (n - 1), truncated: 0.5 on a 5×5 mesh is node (2, 2),
    // and 0.2, 0.3 on 12×12 is (2, 3).
    small.setInputPosition(0.5, 0.5);
    small.noteOn(0.0, 0.7);
    const std::vector<double> y = render(small, 10);
    ASSERT_EQ(firstNonZero(y), 3);
    // The first sample to arrive carries the strike amplitude unchanged.
    EXPECT_DOUBLE_EQ(y[3], 0.7);

    Mesh2D large(12, 12);
    large.setInputPosition(0.2, 0.3);
    EXPECT_EQ(large.inputX(), 2);
    EXPECT_EQ(large.inputY(), 3);
    large.noteOn(0.0, 1.0);
    EXPECT_EQ(firstNonZero(render(large, 40)), 16);
}

TEST_F(MeshShakersSitar, MeshIsLinearInTheStrikeAmplitude) {
    auto strike = [](double amplitude) {
        Mesh2D mesh(8, 6);
        mesh.setInputPosition(0.3, 0.6);
        mesh.setDecay(0.95);
        mesh.noteOn(0.0, amplitude);
        return render(mesh, 20000);
    };
    // The zero strike must yield only guard-level values, and the half strike half the full output
    // within 1e-6 of its peak.
    const std::vector<double> full = strike(1.0), half = strike(0.5), none = strike(0.0);
    const double peak = measure::peak(full);
    ASSERT_GT(peak, 0.1);
    for (std::size_t i = 0; i < full.size(); ++i) {
        ASSERT_NEAR(half[i], 0.5 * full[i], 1e-6 * peak) << i;
        ASSERT_LT(std::fabs(none[i]), 1e-30) << i;
    }
}

TEST_F(MeshShakersSitar, MeshLimitsItsSizeDecayAndStrikePoint) {
    Mesh2D mesh(1, 20);
    // Both sizes are clamped, to 2 and 12, and each clamp gives its own advice.
    EXPECT_EQ(mesh.nx(), 2);
    EXPECT_EQ(mesh.ny(), 12);
    ASSERT_EQ(recorded::messages().size(), 2u);
    EXPECT_EQ(recorded::messages()[0], "Mesh2D: setNX(1): Minimum length is 2!");
    EXPECT_EQ(recorded::messages()[1], "Mesh2D: setNY(20): Maximum length is 12!");
    EXPECT_DOUBLE_EQ(mesh.edgeGain(), 0.99);
    // 0.1 × 2 + 0.9 = 1.1 is above 1, so the edge gain is clamped to 1.0 with advice.
    mesh.setDecay(0.1 * 2.0 + 0.9);
    EXPECT_DOUBLE_EQ(mesh.edgeGain(), 1.0);
    EXPECT_EQ(recorded::messages().back(), "Mesh2D: setDecay decayFactor value is greater than 1.0!");
    mesh.setDecay(0.9);
    EXPECT_DOUBLE_EQ(mesh.edgeGain(), 0.9);
    // NaN is refused and the gain stays 0.9.
    mesh.setDecay(kNaN);
    EXPECT_DOUBLE_EQ(mesh.edgeGain(), 0.9);
    // x 1.0 is the last node, 1; y 7 is clamped to 1 and lands at 11.
    mesh.setInputPosition(1.0, 7.0);
    EXPECT_EQ(mesh.inputX(), 1);
    EXPECT_EQ(mesh.inputY(), 11);
    EXPECT_EQ(recorded::messages().back(), "Mesh2D: setInputPosition yFactor value is greater than 1.0!");
    // -1 is clamped to 0, and a NaN y also gives node 0.
    mesh.setInputPosition(-1.0, kNaN);
    EXPECT_EQ(mesh.inputX(), 0);
    EXPECT_EQ(mesh.inputY(), 0);
}

// ---- Shakers ----

// A shaker of the kind, shaken with energy 1 at its own decay.
Shakers shaken(int kind, double objects = 0.5, double resonance = 0.5) {
    Shakers s;
    s.setShakerType(kind);
    // setEnergy(1.0) starts one shake of energy 200, the starting level used in the thresholds
    // below.
    s.setEnergy(1.0);
    s.setDecay(0.5);
    s.setNumObjects(objects);
    s.setResonance(resonance);
    return s;
}

TEST_F(MeshShakersSitar, ShakeFallsSilentWhenItsEnergyReachesTheThreshold) {
    // 200 x 0.999^t <= 0.3 from t = 6,499 on.
    Shakers maraca = shaken(0, 1.0);
    const std::vector<double> y = render(maraca, 20000);
    int lastSound = -1;
    for (int i = 0; i < 20000; ++i)
        if (y[i] != 0.0) lastSound = i;
    EXPECT_GT(lastSound, 0);
    EXPECT_LT(lastSound, 6500);

    // 200 x 0.9999^t <= 0.3 from t = 65,020 on.
    Shakers tuned = shaken(22, 1.0);
    // One tick short of the crossing, the energy must still be above the threshold.
    render(tuned, 65019);
    EXPECT_GT(tuned.shakeEnergy(), 0.3);
    const std::vector<double> rest = render(tuned, 5000);
    EXPECT_LE(tuned.shakeEnergy(), 0.3);
    // rest[0] is the tick on which the energy crosses, so silence is checked only from the next
    // tick on.
    for (std::size_t i = 1; i < rest.size(); ++i) ASSERT_EQ(rest[i], 0.0) << 65019 + i;
}

TEST_F(MeshShakersSitar, CommonAndTunedKindsStayWithinTheirLimit) {
    for (int kind : {0, 1, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14, 17, 20, 21, 22}) {
        Shakers s = shaken(kind, 1.0, 1.0);
        // Three shakes in a row let the energy build up, and the output must still stay within ±1.
        for (int shake = 0; shake < 3; ++shake) {
            s.setEnergy(1.0);
            for (int i = 0; i < 10000; ++i) ASSERT_LE(std::fabs(s.tick()), 1.0) << kind;
        }
    }
}

TEST_F(MeshShakersSitar, TunedKindSoundsAtItsSevenFrequencies) {
    const double tuned[7] = {1046.6, 1174.8, 1397, 1568, 1760, 2093.3, 2350};
    Shakers s = shaken(22, 1.0);
    // 32,768 samples give bins 44100/32768 ≈ 1.35 Hz apart; the loop covers bins 743 to 1783,
    // which is 1000 to 2400 Hz.
    constexpr int n = 1 << 15;
    const std::vector<double> y = render(s, n);
    double total = 0.0;
    for (double v : y) total += v * v;
    ASSERT_GT(total, 0.0);
    const double step = kRate / n;
    double near = 0.0;
    for (int k = static_cast<int>(1000.0 / step); k <= static_cast<int>(2400.0 / step); ++k) {
        const double hz = k * step;
        bool inBand = false;
        for (double f : tuned) inBand = inBand || std::fabs(hz - f) <= 40.0;
        // 2|X|²/n is the one-sided power in a bin, so comparing it with the total energy gives the
        // fraction that lies within 40 Hz of a tuned frequency.
        if (inBand) near += 2.0 * std::norm(measure::bin(y, hz, kRate)) / n;
    }
    EXPECT_GT(near / total, 0.5);
}

TEST_F(MeshShakersSitar, ResonanceScalesTheModeFrequencies) {
    for (int kind : {0, 2, 6, 7, 13, 22}) {
        // With resonance 1, each mode's centre sits at its tuned frequency times this factor; with
        // 0.5 it sits exactly at the tuned frequency.
        const double base = (kind == 2 || kind == 6 || kind == 7) ? 1.6652 : 2.5931;
        Shakers s = shaken(kind, 0.5, 1.0);
        for (int m = 0; m < s.modeCount(); ++m)
            EXPECT_NEAR(s.centerFrequency(m) / s.tunedFrequency(m), base, 1e-4) << kind << " " << m;
        s.setResonance(0.5);
        for (int m = 0; m < s.modeCount(); ++m) EXPECT_DOUBLE_EQ(s.centerFrequency(m), s.tunedFrequency(m));
    }
}

TEST_F(MeshShakersSitar, ModeIndicesStayInRangeForTheLargestDraw) {
    const uint32_t largest = 2147483647u;
    // 2^31 - 1 scaled in float rounds to exactly 3.0, an index one past the last of three modes;
    // pickMode must still return 2.
    EXPECT_EQ(3.0f * static_cast<float>(largest) / 2147483648.0f, 3.0f);  // why the draw is scaled in double
    EXPECT_EQ(Shakers::pickMode(largest, 3), 2);
    EXPECT_EQ(Shakers::pickMode(largest, 7), 6);
    EXPECT_EQ(Shakers::pickMode(0, 7), 0);
    // 2^30 is half the range, so with 3 modes the index is 1.5 truncated to 1.
    EXPECT_EQ(Shakers::pickMode(1073741824u, 3), 1);
}

TEST_F(MeshShakersSitar, ShakerKindsAndControlsOutOfRange) {
    Shakers s;
    // Kinds outside 0 to 22 fall back to 0.
    EXPECT_EQ(s.setupNum(25), 0);
    EXPECT_EQ(s.setupNum(-1), 0);
    EXPECT_EQ(s.setupNum(22), 22);
    s.setShakerType(5);
    s.setDecay(0.5);
    s.setNumObjects(0.5);
    EXPECT_DOUBLE_EQ(s.systemDecay(), 0.9999);
    EXPECT_DOUBLE_EQ(s.numObjects(), 1.25 + 0.3);
    s.setEnergy(50.0);  // limited to 1: one shake of 200
    EXPECT_DOUBLE_EQ(s.shakeEnergy(), 200.0);
    for (int i = 0; i < 20; ++i) s.setEnergy(1e300);
    // Twenty huge shakes in a row stop at 2000.
    EXPECT_DOUBLE_EQ(s.shakeEnergy(), 2000.0);
    s.setEnergy(kNaN);
    s.setDecay(-1e300);
    s.setNumObjects(1e300);
    s.setResonance(kNaN);
    for (int i = 0; i < 5; ++i) s.setEnergy(1.0);
    // After NaN and extreme controls, every one of the 40,000 samples must still be finite.
    for (int i = 0; i < 40000; ++i) ASSERT_TRUE(std::isfinite(s.tick()));
    for (int kind : {3, 4, 10}) {
        s.setShakerType(kind);
        s.setEnergy(1.0);
        s.setDecay(1e9);
        s.setNumObjects(-5.0);
        s.noteOn(kNaN, 1.0);
        // A NaN frequency in noteOn leaves the kind already set.
        EXPECT_EQ(s.kind(), kind);
        for (int i = 0; i < 20000; ++i) ASSERT_TRUE(std::isfinite(s.tick())) << kind;
    }
    s.noteOn(0.0, 0.5);  // frequency 0: the lowest kind number, then kind 0
    EXPECT_EQ(s.kind(), 0);
    s.noteOn(1e300, 0.5);
    // An enormous frequency must still select a valid kind.
    EXPECT_GE(s.kind(), 0);
}

// ---- Sitar ----

TEST_F(MeshShakersSitar, SitarLoopGainFollowsItsFrequency) {
    Sitar sitar(50.0);
    EXPECT_EQ(sitar.excitationGain(), 0.0);
    EXPECT_DOUBLE_EQ(sitar.loopGain(), 0.999);
    // The excitation gain is 0 until noteOn, so even full input gives silence.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(sitar.tick(1.0f), 0.0);  // not plucked yet
    sitar.noteOn(220.0, 0.8);
    EXPECT_DOUBLE_EQ(sitar.excitationGain(), 0.08);
    // 0.995 + 220 × 5e-7 = 0.99511; at 9000 Hz the same sum would be 0.9995, which is where the
    // gain stays capped, as 15000 Hz shows.
    EXPECT_DOUBLE_EQ(sitar.loopGain(), 0.995 + 220.0 * 5e-7);
    sitar.setFrequency(9000.0);
    EXPECT_DOUBLE_EQ(sitar.loopGain(), 0.9995);
    sitar.setFrequency(15000.0);
    EXPECT_DOUBLE_EQ(sitar.loopGain(), 0.9995);
}

TEST_F(MeshShakersSitar, SitarGlidesHomeFromItsDetuning) {
    Sitar sitar(50.0);
    sitar.noteOn(220.0, 1.0);
    const double target = kRate / 220.0;
    EXPECT_DOUBLE_EQ(sitar.targetDelay(), target);
    // The note starts detuned by up to 5% from rate/220 ≈ 200.45 samples.
    EXPECT_LE(std::fabs(sitar.delay() / target - 1.0), 0.05);
    // ln(1.05) / ln(1.00001) < 4,880 steps at most.
    std::vector<double> y(5200 + 20000);
    for (int i = 0; i < 5200; ++i) y[i] = sitar.tick(i < 2000 ? 1.0f : 0.0f);
    EXPECT_LE(std::fabs(sitar.delay() - target), 0.001);
    for (std::size_t i = 5200; i < y.size(); ++i) y[i] = sitar.tick(0.0f);
    // Pitch is measured over 8192 samples from 5200, searching 110 to 441 Hz, once the delay has
    // settled.
    EXPECT_NEAR(measure::pitch(y, 5200, 8192, kRate, 110.0, 441.0), 220.0, 1.0);

    // A frequency that is not a number keeps the tuning.
    sitar.setFrequency(kNaN);
    EXPECT_DOUBLE_EQ(sitar.targetDelay(), target);
    EXPECT_EQ(recorded::messages().back(), "Sitar: setFrequency parameter is not a finite number!");
    sitar.setFrequency(-3.0);
    // Negative frequencies are refused too, so the target stays rate/220.
    EXPECT_DOUBLE_EQ(sitar.targetDelay(), kRate / 220.0);
    EXPECT_EQ(recorded::messages().back(), "Sitar: setFrequency parameter is less than or equal to zero!");
}

TEST_F(MeshShakersSitar, SitarLowPartialsDecayAtTheLoopLoss) {
    Sitar sitar(50.0);
    sitar.noteOn(220.0, 1.0);
    const int stop = static_cast<int>(0.2 * kRate);
    std::vector<double> y(static_cast<std::size_t>(kRate));
    for (int i = 0; i < static_cast<int>(y.size()); ++i) y[i] = sitar.tick(i < stop ? 1.0f : 0.0f);
    const std::size_t w = 8820;
    // Windows of 8820 samples (0.2 s) starting 0.3 s and 0.7 s in, so 0.4 s apart, both after the
    // input stops at 0.2 s.
    const double early = std::abs(measure::bin(y, 220.0, kRate, 13230, 13230 + w));
    const double late = std::abs(measure::bin(y, 220.0, kRate, 30870, 30870 + w));
    const double dbPerSecond = 20.0 * std::log10(late / early) / ((30870 - 13230) / kRate);
    EXPECT_NEAR(dbPerSecond, -47.6, 3.0);
}

TEST_F(MeshShakersSitar, SitarGlideBelowTheLineAdvisesOnce) {
    Sitar sitar(50.0);
    sitar.noteOn(40.0, 1.0);  // a delay of 1,102 samples on a line of 883
    recorded::clear();
    for (int i = 0; i < 30000; ++i) ASSERT_TRUE(std::isfinite(sitar.tick(1.0f)));
    // Clamping is repeated on every tick, yet at most one message may appear.
    EXPECT_LE(recorded::messages().size(), 1u);
    sitar.setFrequency(1e300);  // a delay below half a sample
    for (int i = 0; i < 30000; ++i) ASSERT_TRUE(std::isfinite(sitar.tick(1.0f)));
    // Up to two more messages are allowed after the jump to an enormous frequency.
    EXPECT_LE(recorded::messages().size(), 3u);
}

}  // namespace
