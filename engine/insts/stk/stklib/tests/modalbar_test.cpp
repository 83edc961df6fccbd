// The struck bar rendered and measured: where its modes sound, how fast they
// die away, how the strike position weights them, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ModalBar.h"
#include "Toolkit.h"
#include "recorded_messages.h"
#include "spectrum.h"

namespace {

constexpr double kRate = 44100.0;

// A short noise burst, the same every time: the strike.
std::vector<double> burst(std::size_t n) {
    std::vector<double> x(n);
    std::uint32_t state = 12345;
    for (double &v : x) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
    return x;
}

// Ticks the bar with a constant amplitude of 1: the excitation, then silence.
std::vector<double> render(ModalBar &bar, std::size_t frames, const std::vector<double> &excitation = {1.0}) {
    std::vector<double> y(frames);
    for (std::size_t i = 0; i < frames; ++i)
        y[i] = bar.tick(1.0, i < excitation.size() ? excitation[i] : 0.0);
    return y;
}

struct Note {
    int preset = 0;
    double hz = 1000.0;
    double hardness = 0.7;
    double position = std::nan("");  // NaN: the preset's own
};

std::vector<double> play(const Note &note, std::size_t frames,
                         const std::vector<double> &excitation = {1.0}) {
    ModalBar bar;
    bar.setPreset(note.preset);
    bar.setStickHardness(note.hardness);
    if (!std::isnan(note.position)) bar.setStrikePosition(note.position);
    bar.noteOn(note.hz, note.hardness);
    return render(bar, frames, excitation);
}

// Ratios and radii of the presets, as the bar is documented to ring.
struct Preset {
    double ratio[4];
    double radius[4];
};
const Preset kPresets[9] = {
    {{1.0, 3.99, 10.65, -2443.0}, {0.9996, 0.9994, 0.9994, 0.999}},
    {{1.0, 2.01, 3.9, 14.37}, {0.99995, 0.99991, 0.99992, 0.9999}},
    {{1.0, 4.08, 6.669, -3725.0}, {0.999, 0.999, 0.999, 0.999}},
    {{1.0, 2.777, 7.378, 15.377}, {0.996, 0.994, 0.994, 0.99}},
    {{1.0, 2.777, 7.378, 15.377}, {0.99996, 0.99994, 0.99994, 0.9999}},
    {{1.0, 1.777, 2.378, 3.377}, {0.996, 0.994, 0.994, 0.99}},
    {{1.0, 1.004, 1.013, 2.377}, {0.9999, 0.9999, 0.9999, 0.999}},
    {{1.0, 4.0, -1320.0, -3960.0}, {0.9996, 0.999, 0.9994, 0.999}},
    {{1.0, 1.217, 1.475, 1.729}, {0.999, 0.999, 0.999, 0.999}},
};

double modeHz(const Preset &p, int i, double base) {
    return p.ratio[i] < 0.0 ? -p.ratio[i] : p.ratio[i] * base;
}

// The strongest frequency within reach of hz must be hz itself, standing
// well above the spectrum at the edges of the reach.
void expectPeakAt(const std::vector<double> &y, double hz, double reach, const std::string &what) {
    double best = 0.0, bestHz = 0.0;
    for (int s = -20; s <= 20; ++s) {
        const double f = hz + reach * s / 20.0;
        const double m = measure::magnitude(y, f, kRate);
        if (m > best) {
            best = m;
            bestHz = f;
        }
    }
    EXPECT_NEAR(bestHz, hz, std::fmax(0.1 * reach, kRate / y.size())) << what;
    EXPECT_GT(best, 2.0 * measure::magnitude(y, hz + reach, kRate)) << what;
    EXPECT_GT(best, 2.0 * measure::magnitude(y, hz - reach, kRate)) << what;
}

// Three bandwidths of the mode's resonance, and at least two DFT bins.
double reachOf(double radius, std::size_t frames) {
    return std::fmax(3.0 * (1.0 - radius) * kRate / M_PI, 2.0 * kRate / frames);
}

TEST(ModalBar, EveryPresetSoundsEachModeAtRatioTimesFrequency) {
    // One mode at a time (the others' gains at 0): a weak mode beside a strong
    // one shows in the full spectrum only as a ripple on the strong one's skirt.
    const double base = 1000.0;
    const std::size_t frames = 1 << 16;
    for (int k = 0; k < 9; ++k) {
        for (int i = 0; i < 4; ++i) {
            ModalBar bar;
            bar.setPreset(k);
            bar.noteOn(base, 0.7);
            for (int j = 0; j < 4; ++j)
                if (j != i) bar.setModeGain(j, 0.0);
            const std::vector<double> y = render(bar, frames);
            expectPeakAt(y, modeHz(kPresets[k], i, base), reachOf(kPresets[k].radius[i], frames),
                         "preset " + std::to_string(k) + " mode " + std::to_string(i));
        }
    }
}

TEST(ModalBar, WholeNotesOfTheAppPresetsPeakAtEveryMode) {
    const std::size_t frames = 1 << 16;
    const int presets[] = {0, 1, 2, 4};
    const double bases[] = {261.63, 880.0};
    for (int k : presets) {
        for (double base : bases) {
            const std::vector<double> y = play({k, base}, frames);
            for (int i = 0; i < 4; ++i) {
                const double hz = modeHz(kPresets[k], i, base);
                double gap = kRate;
                for (int j = 0; j < 4; ++j)
                    if (j != i) gap = std::fmin(gap, std::fabs(modeHz(kPresets[k], j, base) - hz));
                expectPeakAt(y, hz, std::fmin(reachOf(kPresets[k].radius[i], frames), 0.5 * gap),
                             "preset " + std::to_string(k) + " at " + std::to_string(base) + " mode " +
                                 std::to_string(i));
            }
        }
    }
}

TEST(ModalBar, ModesDieAwayAtTwentyLogRadiusTimesRate) {
    // The fundamental of presets 0, 4 and 8, far from every other mode.
    const int presets[] = {0, 4, 8};
    for (int k : presets) {
        const std::vector<double> y = play({k, 1000.0}, 44100 + 4410 + 100);
        const double first = std::abs(measure::bin(y, 1000.0, kRate, 100, 100 + 4410));
        const double later = std::abs(measure::bin(y, 1000.0, kRate, 100 + 44100, 100 + 44100 + 4410));
        const double measured = 20.0 * std::log10(later / first);  // over one second
        const double expected = 20.0 * std::log10(kPresets[k].radius[0]) * kRate;
        EXPECT_NEAR(measured, expected, 0.01 * std::fabs(expected)) << "preset " << k;
    }
}

TEST(ModalBar, StrikePositionWeightsTheModesBySines) {
    // The bar is linear: a mode's spectral peak scales with its gain, so the
    // ratio of peaks between two positions is the ratio of the gains. With
    // x = p * 180 degrees and 0.05 rad = 2.8648 degrees the gains are
    //   mode 0:  0.12 * sin(x)
    //   mode 1: -0.03 * sin(3.9 x + 2.8648)
    //   mode 2:  0.11 * sin(11 x - 2.8648)
    // worked by hand for each position:
    //   p 0.3:  x 54   sin 54 = 0.809017           -> 0.0970820
    //           210.6 + 2.8648 = 213.4648, sin -0.551424   -> 0.0165427
    //           594 - 2.8648 = 591.1352 (231.1352), sin -0.778629 -> -0.0856492
    //   p 0.5:  sin 90 = 1                         -> 0.12
    //           351 + 2.8648 = 353.8648, sin -0.106875     -> 0.0032063
    //           990 - 2.8648 = 987.1352 (267.1352), sin -0.998750 -> -0.1098625
    //   p 0.8:  sin 144 = 0.587785                 -> 0.0705342
    //           561.6 + 2.8648 = 564.4648 (204.4648), sin -0.414134 -> 0.0124240
    //           1584 - 2.8648 = 1581.1352 (141.1352), sin 0.627485 -> 0.0690233
    //   p 0.05: sin 9 = 0.156434                   -> 0.0187721
    //           35.1 + 2.8648 = 37.9648, sin 0.615177      -> -0.0184553
    //           99 - 2.8648 = 96.1352, sin 0.994272        -> 0.1093700
    //   p 1.0:  sin 180 = 0                        -> 0
    //           702 + 2.8648 = 704.8648 (344.8648), sin -0.261098 -> 0.0078329
    //           1980 - 2.8648 = 1977.1352 (177.1352), sin 0.049979 -> 0.0054977
    //   p 0:    sin 0 = 0                          -> 0
    //           sin 2.8648 = 0.049979              -> -0.0014994
    //           sin -2.8648 = -0.049979            -> -0.0054977
    struct Case {
        double position;
        double gain[3];  // of the position in force after clamping
        const char *advice;
    } cases[] = {
        {0.5, {0.12, 0.0032063, -0.1098625}, nullptr},
        {0.8, {0.0705342, 0.0124240, 0.0690233}, nullptr},
        {0.05, {0.0187721, -0.0184553, 0.1093700}, nullptr},
        {1.5, {0.0, 0.0078329, 0.0054977}, "ModalBar: setStrikePosition parameter is greater than 1.0!"},
        {-0.3, {0.0, -0.0014994, -0.0054977}, "ModalBar: setStrikePositions parameter is less than zero!"}};
    const double reference = 0.3, referenceGain[3] = {0.0970820, 0.0165427, -0.0856492};
    const std::size_t frames = 1 << 15;
    const std::vector<double> ref = play({0, 1000.0, 0.7, reference}, frames);
    const double modes[3] = {1000.0, 3990.0, 10650.0};
    for (const Case &c : cases) {
        recorded::clear();
        const std::vector<double> y = play({0, 1000.0, 0.7, c.position}, frames);
        if (c.advice) {
            ASSERT_EQ(recorded::messages().size(), 1u) << c.position;
            EXPECT_EQ(recorded::messages()[0], c.advice);
        } else {
            EXPECT_TRUE(recorded::messages().empty()) << c.position;
        }
        for (int i = 0; i < 3; ++i) {
            const std::complex<double> ratio =
                measure::bin(y, modes[i], kRate) / measure::bin(ref, modes[i], kRate);
            const double expected = c.gain[i] / referenceGain[i];
            // The other modes' skirts under each peak leave a percent or two.
            const double tolerance = 0.025 * std::fmax(1.0, std::fabs(expected));
            EXPECT_NEAR(ratio.real(), expected, tolerance) << c.position << " mode " << i;
            EXPECT_NEAR(ratio.imag(), 0.0, tolerance) << c.position << " mode " << i;
        }
    }
}

TEST(ModalBar, HardnessShapesTheStrikeThroughTheStickPole) {
    // The strike amplitude a is the stick filter's gain and 1 - a its pole:
    // |H(w)|^2 = a^2 / (1 - 2 (1 - a) cos w + (1 - a)^2). Everything after the
    // stick is linear and the same for both notes, so at each mode the ratio
    // of the hard (0.7) and soft (0.1) notes' peaks is |H_0.1| / |H_0.7|.
    // Preset 2 at 700 Hz rings at 700, 2856 (x 4.08), 4668.3 (x 6.669) and
    // 3725 Hz (fixed); with w = 2 pi f / 44100:
    //   700:    cos w 0.995031; 0.49 / 0.492982 = 0.993952, 0.01 / 0.018945 = 0.527855
    //   2856:   cos w 0.918348; 0.49 / 0.538991 = 0.909105, 0.01 / 0.156974 = 0.063705
    //   4668.3: cos w 0.786843; 0.49 / 0.617894 = 0.793016, 0.01 / 0.393683 = 0.025401
    //   3725:   cos w 0.862442; 0.49 / 0.572535 = 0.855843, 0.01 / 0.257605 = 0.038819
    // and the square roots of their quotients are the ratios below.
    struct Mode {
        double hz, ratio;
    } modes[] = {{700.0, 0.7287}, {2856.0, 0.2647}, {4668.3, 0.1790}, {3725.0, 0.2130}};
    const std::size_t frames = 1 << 15;
    const std::vector<double> hard = play({2, 700.0, 0.7}, frames);
    const std::vector<double> soft = play({2, 700.0, 0.1}, frames);
    // Both notes have died away within the window, so its edge costs nothing:
    // what is left is the ratios' rounding to four figures.
    for (const Mode &m : modes)
        EXPECT_NEAR(measure::magnitude(soft, m.hz, kRate) / measure::magnitude(hard, m.hz, kRate), m.ratio,
                    0.002 * m.ratio)
            << m.hz;
}

TEST(ModalBar, HardnessZeroKeepsTheStrikeOut) {
    const std::vector<double> y = play({0, 440.0, 0.0}, 20000, burst(256));
    // Only the stick filter's +-1e-35 guard against subnormals reaches the
    // modes: far below anything audible, and never NaN.
    EXPECT_LT(measure::peak(y), 1e-25);
    EXPECT_GT(measure::peak(play({0, 440.0, 0.1}, 20000, burst(256))), 1e-3);
}

TEST(ModalBar, IdenticalNotesGiveIdenticalSamples) {
    const Note note{4, 523.25, 0.7, 0.3};
    EXPECT_EQ(play(note, 5000, burst(256)), play(note, 5000, burst(256)));
}

TEST(ModalBar, ChoicesThatMustNotChangeTheSound) {
    const std::vector<double> excitation = burst(256);
    struct Case {
        const char *what;
        Note a, b;
    } cases[] = {
        {"preset 9 is preset 0", {9, 700.0}, {0, 700.0}},
        {"preset 13 is preset 4", {13, 700.0}, {4, 700.0}},
        {"preset -1 wraps to 8", {-1, 700.0}, {8, 700.0}},
    };
    for (const Case &c : cases) EXPECT_EQ(play(c.a, 4000, excitation), play(c.b, 4000, excitation)) << c.what;

    ModalBar soft, hard;
    soft.setStickHardness(0.0);
    hard.setStickHardness(1.0);
    soft.noteOn(700.0, 0.5);
    hard.noteOn(700.0, 0.5);
    EXPECT_EQ(render(soft, 4000, excitation), render(hard, 4000, excitation)) << "setStickHardness";
}

TEST(ModalBar, StrikeAmplitudeIsLimitedToOne) {
    ModalBar over, full;
    recorded::clear();
    over.strike(1.2);
    ASSERT_EQ(recorded::messages().size(), 1u);
    EXPECT_EQ(recorded::messages()[0], "Modal: strike amplitude is greater than 1.0!");
    full.strike(1.0);
    EXPECT_EQ(render(over, 3000, burst(256)), render(full, 3000, burst(256)));

    ModalBar under;
    recorded::clear();
    under.strike(-0.5);
    ASSERT_EQ(recorded::messages().size(), 1u);
    EXPECT_EQ(recorded::messages()[0], "Modal: strike amplitude is less than zero!");
    EXPECT_LT(measure::peak(render(under, 3000, burst(256))), 1e-25);
}

TEST(ModalBar, ModeAboveNyquistIsTunedNowAndAnOctaveDownLater) {
    // At 2093 Hz, preset 0's third mode (x 10.65) lands at 22290.45 Hz and
    // folds to 21809.55 Hz; a later retune uses the halved ratio, 11145.225 Hz.
    const std::size_t frames = 1 << 15;
    ModalBar first;
    first.noteOn(2093.0, 0.7);
    const std::vector<double> y1 = render(first, frames);
    ModalBar retuned;
    retuned.noteOn(2093.0, 0.7);
    retuned.setFrequency(2093.0);
    const std::vector<double> y2 = render(retuned, frames);

    const double folded = kRate - 22290.45, halved = 11145.225;
    EXPECT_GT(measure::magnitude(y1, folded, kRate), 10.0 * measure::magnitude(y1, folded + 60.0, kRate));
    EXPECT_GT(measure::magnitude(y1, folded, kRate), 10.0 * measure::magnitude(y1, halved, kRate));
    EXPECT_GT(measure::magnitude(y2, halved, kRate), 10.0 * measure::magnitude(y2, halved + 60.0, kRate));
    EXPECT_GT(measure::magnitude(y2, halved, kRate), 10.0 * measure::magnitude(y2, folded, kRate));
}

TEST(ModalBar, FixedFrequencyModeIgnoresTheBase) {
    const double bases[] = {110.0, 440.0, 1500.0};
    const std::size_t frames = 1 << 15;
    for (double base : bases) {
        ModalBar bar;
        bar.noteOn(base, 0.7);
        for (int j = 0; j < 3; ++j) bar.setModeGain(j, 0.0);
        expectPeakAt(render(bar, frames), 2443.0, reachOf(0.999, frames), "base " + std::to_string(base));
    }
}

TEST(ModalBar, UnusableFrequencyKeepsThePreviousTuning) {
    const double inf = std::numeric_limits<double>::infinity();
    const double refused[] = {std::nan(""), inf, -inf, 1e308};
    const std::vector<double> tuned = play({0, 1000.0}, 3000);
    for (double hz : refused) {
        ModalBar bar;
        bar.noteOn(1000.0, 0.7);
        recorded::clear();
        bar.setFrequency(hz);
        EXPECT_EQ(recorded::messages().size(), 1u) << hz;
        EXPECT_EQ(render(bar, 3000), tuned) << hz;

        // A strike with an unusable frequency still strikes, at the bar's
        // previous tuning (440 Hz for a new bar).
        ModalBar fresh;
        fresh.noteOn(hz, 0.7);
        EXPECT_EQ(render(fresh, 3000), play({0, 440.0}, 3000)) << hz;
    }
}

TEST(ModalBar, AbsurdButFiniteInputsStayFinite) {
    ModalBar huge;
    huge.noteOn(1e300, 0.7);  // every ratio is halved far below Nyquist, and returns
    for (double v : render(huge, 2000)) ASSERT_TRUE(std::isfinite(v));

    ModalBar nanStrike;
    nanStrike.strike(std::nan(""));
    EXPECT_LT(measure::peak(render(nanStrike, 2000)), 1e-25);

    ModalBar nanPosition, kept;
    nanPosition.setStrikePosition(0.3);
    kept.setStrikePosition(0.3);
    nanPosition.setStrikePosition(std::nan(""));
    nanPosition.noteOn(500.0, 0.7);
    kept.noteOn(500.0, 0.7);
    EXPECT_EQ(render(nanPosition, 2000), render(kept, 2000));
}

TEST(ModalBar, FollowsTheToolkitRate) {
    // The same note at 22050 Hz sounds its modes at the same frequencies.
    Toolkit::setSampleRate(22050.0);
    const std::vector<double> y = play({0, 1000.0}, 1 << 15);
    Toolkit::setSampleRate(44100.0);
    EXPECT_GT(measure::magnitude(y, 3990.0, 22050.0), 5.0 * measure::magnitude(y, 3990.0 + 30.0, 22050.0));
    EXPECT_GT(measure::magnitude(y, 1000.0, 22050.0), 5.0 * measure::magnitude(y, 1000.0 + 15.0, 22050.0));
}

}  // namespace

namespace {

TEST(ModalBar, ModeIndexOutsideTheBankIsAdvisedAndIgnored) {
    struct Case {
        void (*call)(ModalBar &);
        const char *advice;
    } cases[] = {
        {[](ModalBar &b) { b.setRatioAndRadius(-1, 2.0, 0.9); },
         "Modal: setRatioAndRadius modeIndex parameter is less than zero!"},
        {[](ModalBar &b) { b.setRatioAndRadius(4, 2.0, 0.9); },
         "Modal: setRatioAndRadius modeIndex parameter is greater than the number of operators!"},
        {[](ModalBar &b) { b.setModeGain(-1, 1.0); },
         "Modal: setModeGain modeIndex parameter is less than zero!"},
        {[](ModalBar &b) { b.setModeGain(4, 1.0); },
         "Modal: setModeGain modeIndex parameter is greater than the number of operators!"},
    };
    ModalBar untouched;
    untouched.noteOn(600.0, 0.7);
    const std::vector<double> expected = render(untouched, 2000);
    for (const Case &c : cases) {
        ModalBar bar;
        recorded::clear();
        c.call(bar);
        ASSERT_EQ(recorded::messages().size(), 1u) << c.advice;
        EXPECT_EQ(recorded::messages()[0], c.advice);
        bar.noteOn(600.0, 0.7);
        EXPECT_EQ(render(bar, 2000), expected) << c.advice;
    }
}

}  // namespace
