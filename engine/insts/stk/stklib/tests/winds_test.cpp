// The wind models' tunings against their closed forms at 44,100 Hz, their
// silence without breath and what they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BlowBotl.h"
#include "BlowHole.h"
#include "Brass.h"
#include "Clarinet.h"
#include "Saxofony.h"
#include "Toolkit.h"
#include "recorded_messages.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Winds : public ::testing::Test {
protected:
    void SetUp() override {
        Toolkit::setSampleRate(44100.0);
        recorded::clear();
    }
};

// Ticks the model frames times at one constant breath and returns every sample for exact
// comparison.
template <class Model>
std::vector<double> render(Model &model, float breath, int frames) {
    std::vector<double> y(frames);
    for (double &v : y) v = model.tick(breath);
    return y;
}

TEST_F(Winds, ClarinetBoreIsHalfThePeriodLessOneAndAHalf) {
    Clarinet clarinet(50.0);
    clarinet.setFrequency(220.0);
    // 44100 / 220 / 2 - 1.5
    EXPECT_NEAR(clarinet.boreDelay(), 98.7272727, 1e-6);
    // A zero frequency advises and leaves the 220 Hz bore untouched.
    clarinet.setFrequency(0.0);
    EXPECT_EQ(recorded::messages().back(), "Clarinet: setFrequency parameter is less than or equal to zero!");
    EXPECT_NEAR(clarinet.boreDelay(), 98.7272727, 1e-6);
    // 10 Hz would call for 44100 / 10 / 2 - 1.5 = 2203.5 samples; the bore instead stays at 883.
    clarinet.setFrequency(10.0);  // below 25 Hz the bore stays at its line's length
    EXPECT_EQ(clarinet.boreDelay(), 883.0);
}

TEST_F(Winds, ToneholeAndVentBranches) {
    BlowHole blowhole(50.0);
    // These values are read before any setFrequency, so they depend only on construction at this
    // rate.
    EXPECT_NEAR(blowhole.toneholeCoefficient(), 0.0323408, 1e-7);
    EXPECT_NEAR(blowhole.ventCoefficient(), -0.9277224, 1e-7);
    EXPECT_NEAR(blowhole.ventGain(), -0.0361388, 1e-7);
    blowhole.setFrequency(220.0);
    // 44100 / 220 / 2 - 3.5, less the 10- and 8-sample reed and end sections
    EXPECT_NEAR(blowhole.middleDelay(), 78.7272727, 1e-6);
}

TEST_F(Winds, SaxophoneSectionsShareTheBoreByPosition) {
    Saxofony sax(50.0);
    // 441 samples at first, split 0.8 / 0.2
    EXPECT_NEAR(sax.firstDelay(), 352.8, 1e-9);
    EXPECT_NEAR(sax.secondDelay(), 88.2, 1e-9);
    sax.setFrequency(220.0);  // 44100 / 220 - 3 = 197.4545...
    // 197.4545 × 0.8 = 157.9636 and × 0.2 = 39.4909.
    EXPECT_NEAR(sax.firstDelay(), 157.9636364, 1e-6);
    EXPECT_NEAR(sax.secondDelay(), 39.4909091, 1e-6);
    sax.setBlowPosition(1.5);  // limited to 1: the whole bore in the second section
    EXPECT_EQ(sax.firstDelay(), 0.0);
    EXPECT_NEAR(sax.secondDelay(), 197.4545455, 1e-6);
    // A NaN position keeps the previous split, with all 197.4545 samples in the second section.
    sax.setBlowPosition(kNaN);
    EXPECT_NEAR(sax.secondDelay(), 197.4545455, 1e-6);
}

// Every model is set up to make sound (noise at 1, vent open), yet zero breath must give exact
// zeros. The comparison is exact, so any tiny residue fails.
TEST_F(Winds, NoBreathIsExactSilence) {
    Brass brass(50.0);
    brass.setLip(440.0);
    brass.startBlowing(1.0, 0.0);
    Clarinet clarinet(50.0);
    clarinet.noteOn(220.0, 1.0);
    clarinet.setNoise(1.0);
    BlowBotl bottle;
    bottle.noteOn(220.0, 1.0);
    bottle.setNoise(1.0);
    BlowHole blowhole(50.0);
    blowhole.noteOn(220.0, 1.0);
    blowhole.setNoise(1.0);
    blowhole.setVent(1.0);
    Saxofony sax(50.0);
    sax.noteOn(220.0, 1.0);
    sax.setNoise(1.0);
    const std::vector<double> silence(4000, 0.0);
    EXPECT_EQ(render(brass, 0.0f, 4000), silence);
    EXPECT_EQ(render(clarinet, 0.0f, 4000), silence);
    EXPECT_EQ(render(bottle, 0.0f, 4000), silence);
    EXPECT_EQ(render(blowhole, 0.0f, 4000), silence);
    EXPECT_EQ(render(sax, 0.0f, 4000), silence);
    // Brass without pressure is silent whatever the breath.
    Brass unblown(50.0);
    unblown.setLip(440.0);
    EXPECT_EQ(render(unblown, 1.0f, 4000), silence);
}

TEST_F(Winds, NotANumberLeavesTheTuning) {
    // Each pair: a model told NaN between its set-up and its note, and one
    // that was not; they must sound alike to the bit.
    struct Case {
        std::string advice;
        // play builds a new model on every call, so both runs start from the same state. Its flag
        // decides whether the non-finite value is sent.
        std::function<std::vector<double>(bool)> play;
    } cases[] = {
        {"Brass: setFrequency parameter is not a finite number!",
         [](bool nan) {
             Brass m(50.0);
             m.setFrequency(300.0);
             m.setLip(600.0);
             // The NaN arrives after both tunings but before blowing starts, so any state it
             // touched would show in the output.
             if (nan) m.setFrequency(kNaN);
             m.startBlowing(1.0, 0.0);
             return render(m, 1.0f, 3000);
         }},
        {"Brass: setLip parameter is not a finite number!",
         [](bool nan) {
             Brass m(50.0);
             m.setLip(600.0);
             if (nan) m.setLip(kNaN);
             m.startBlowing(1.0, 0.0);
             return render(m, 1.0f, 3000);
         }},
        {"Clarinet: setFrequency parameter is not a finite number!",
         [](bool nan) {
             Clarinet m(50.0);
             m.setNoise(0.0);
             m.noteOn(300.0, 0.8);
             if (nan) m.setFrequency(kNaN);
             return render(m, 1.0f, 3000);
         }},
        {"BlowBotl: setFrequency parameter is not a finite number!",
         [](bool nan) {
             BlowBotl m;
             m.setNoise(0.0);
             m.noteOn(300.0, 0.8);
             // This case sends infinity instead of NaN; the same not-a-finite advice is expected.
             if (nan) m.setFrequency(std::numeric_limits<double>::infinity());
             return render(m, 1.0f, 3000);
         }},
        {"BlowHole: setFrequency parameter is not a finite number!",
         [](bool nan) {
             BlowHole m(50.0);
             m.setNoise(0.0);
             m.noteOn(300.0, 0.8);
             if (nan) m.setFrequency(kNaN);
             return render(m, 1.0f, 3000);
         }},
        {"Saxofony: setFrequency parameter is not a finite number!",
         [](bool nan) {
             Saxofony m(50.0);
             m.setNoise(0.0);
             m.noteOn(300.0, 0.8);
             if (nan) m.setFrequency(kNaN);
             return render(m, 1.0f, 3000);
         }},
    };
    for (const Case &c : cases) {
        const std::vector<double> plain = c.play(false);
        // The log is cleared between the two runs, so exactly the refused run's one advisory is
        // checked.
        recorded::clear();
        const std::vector<double> refused = c.play(true);
        ASSERT_EQ(recorded::messages().size(), 1u) << c.advice;
        EXPECT_EQ(recorded::messages()[0], c.advice);
        // Equality is bit for bit, so refusing the value must leave everything that shapes the
        // output untouched.
        EXPECT_EQ(refused, plain) << c.advice;
    }
}

TEST_F(Winds, ZeroFrequenciesAdviseAndUse220) {
    Brass brass(50.0);
    brass.setFrequency(-1.0);
    brass.setLip(0.0);
    BlowBotl bottle;
    bottle.setFrequency(0.0);
    Saxofony sax(50.0);
    sax.setFrequency(0.0);
    BlowHole blowhole(50.0);
    blowhole.setFrequency(-5.0);
    const std::vector<std::string> expected = {
        "Brass: setFrequency parameter is less than or equal to zero!",
        "Brass: setLip parameter is less than or equal to zero!",
        "BlowBotl: setFrequency parameter is less than or equal to zero!",
        "Saxofony: setFrequency parameter is less than or equal to zero!",
        "BlowHole: setFrequency parameter is less than or equal to zero!",
    };
    // One message per refused call, in the order of the calls. setLip's zero is reported under its
    // own name.
    EXPECT_EQ(recorded::messages(), expected);
    // A refused frequency tunes as if 220 Hz were asked: the saxophone's starting 441-sample bore
    // becomes 44100 / 220 - 3 = 197.4545.
    EXPECT_NEAR(sax.firstDelay() + sax.secondDelay(), 197.4545455, 1e-6);
    EXPECT_NEAR(blowhole.middleDelay(), 78.7272727, 1e-6);
}

TEST_F(Winds, SlideBelowHalfASampleAdvises) {
    Brass brass(50.0);
    recorded::clear();
    // A slide of 0 reaches DelayA as a delay of 0, under its 0.5 minimum. The advice carries
    // DelayA's name, not Brass's.
    brass.setSlide(0);
    ASSERT_EQ(recorded::messages().size(), 1u);
    EXPECT_EQ(recorded::messages()[0], "DelayA: setDelay (0.000000) less than 0.5 not possible!");
}

TEST_F(Winds, ControlChangesAreOnlyChecked) {
    Brass brass(50.0);
    Clarinet clarinet(50.0);
    BlowBotl bottle;
    BlowHole blowhole(50.0);
    Saxofony sax(50.0);
    // Calling through Instrmnt pointers exercises each model's override of the virtual
    // controlChange.
    const std::vector<std::pair<Instrmnt *, std::string>> models = {{&brass, "Brass"},
                                                                    {&clarinet, "Clarinet"},
                                                                    {&bottle, "BlowBotl"},
                                                                    {&blowhole, "BlowHole"},
                                                                    {&sax, "Saxofony"}};
    for (const auto &m : models) {
        recorded::clear();
        // 128 is in range and records nothing, so exactly two advisories are expected per model:
        // one for each out-of-range value.
        m.first->controlChange(2, 128.0);
        m.first->controlChange(2, 128.5);
        m.first->controlChange(2, -1.0);
        const std::vector<std::string> expected = {m.second + ": Control value greater than 128.0!",
                                                   m.second + ": Control value less than zero!"};
        EXPECT_EQ(recorded::messages(), expected);
    }
}

}  // namespace
