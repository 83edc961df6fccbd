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

std::vector<double> play(const Note &note, std::size_t frames, const std::vector<double> &excitation = {1.0}) {
  ModalBar bar;
  bar.setPreset(note.preset);
  bar.setStickHardness(note.hardness);
  if (!std::isnan(note.position))
    bar.setStrikePosition(note.position);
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

double modeHz(const Preset &p, int i, double base) { return p.ratio[i] < 0.0 ? -p.ratio[i] : p.ratio[i] * base; }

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
        if (j != i)
          bar.setModeGain(j, 0.0);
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
          if (j != i)
            gap = std::fmin(gap, std::fabs(modeHz(kPresets[k], j, base) - hz));
        expectPeakAt(y, hz, std::fmin(reachOf(kPresets[k].radius[i], frames), 0.5 * gap),
                     "preset " + std::to_string(k) + " at " + std::to_string(base) + " mode " + std::to_string(i));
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

// Gains of modes 0 to 2 for a strike at position p along the bar.
double positionGain(int mode, double p) {
  const double x = p * M_PI;
  switch (mode) {
    case 0: return 0.12 * std::sin(x);
    case 1: return -0.03 * std::sin(3.9 * x + 0.05);
    default: return 0.11 * std::sin(11.0 * x - 0.05);
  }
}

TEST(ModalBar, StrikePositionWeightsTheModesBySines) {
  // The bar is linear: a mode's spectral peak scales with its gain, so the
  // ratio of peaks between two positions is the ratio of the sine gains.
  struct Case {
    double position, effective;
    const char *advice;
  } cases[] = {{0.5, 0.5, nullptr},
               {0.8, 0.8, nullptr},
               {0.05, 0.05, nullptr},
               {1.5, 1.0, "ModalBar: setStrikePosition parameter is greater than 1.0!"},
               {-0.3, 0.0, "ModalBar: setStrikePositions parameter is less than zero!"}};
  const double reference = 0.3;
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
      const std::complex<double> ratio = measure::bin(y, modes[i], kRate) / measure::bin(ref, modes[i], kRate);
      const double expected = positionGain(i, c.effective) / positionGain(i, reference);
      // The other modes' skirts under each peak leave a percent or two.
      const double tolerance = 0.025 * std::fmax(1.0, std::fabs(expected));
      EXPECT_NEAR(ratio.real(), expected, tolerance) << c.position << " mode " << i;
      EXPECT_NEAR(ratio.imag(), 0.0, tolerance) << c.position << " mode " << i;
    }
  }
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
      {"stick hardness does not colour the tone", {2, 700.0, 0.7}, {2, 700.0, 0.7}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(play(c.a, 4000, excitation), play(c.b, 4000, excitation)) << c.what;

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
    for (int j = 0; j < 3; ++j)
      bar.setModeGain(j, 0.0);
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
  for (double v : render(huge, 2000))
    ASSERT_TRUE(std::isfinite(v));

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
      {[](ModalBar &b) { b.setModeGain(-1, 1.0); }, "Modal: setModeGain modeIndex parameter is less than zero!"},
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
