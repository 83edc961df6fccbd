// FREEVERB against hand-worked impulse arrivals (the first comb lengths, the
// allpass signs and gains), the Schroeder decay of its combs, its pre-delay
// in frames, and its refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Freeverb : public ProcessorTest {
protected:
    void SetUp() override {
        ProcessorTest::SetUp();
        Option::print(4);  // advisories too
    }
};

// The first non-zero frame of x at or after `from`, or -1.
long firstSound(const Signal &x, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0) return static_cast<long>(i);
    return -1;
}

// The time for the Schroeder backward integral of h^2 to fall from -5 to
// -25 dB, times 3: T60.
double schroederT60(const Signal &h) {
    std::vector<double> edc(h.size() + 1, 0.0);
    for (std::size_t i = h.size(); i-- > 0;) edc[i] = edc[i + 1] + h[i] * h[i];
    long at5 = -1, at25 = -1;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const double d = 10.0 * std::log10(edc[i] / edc[0]);
        if (at5 < 0 && d <= -5.0) at5 = static_cast<long>(i);
        if (at25 < 0 && d <= -25.0) at25 = static_cast<long>(i);
    }
    return 3.0 * (at25 - at5) / 44100.0;
}

TEST_F(Freeverb, AnImpulseArrivesAtTheFirstCombLengthOfEachChannel) {
    const std::string in = click(10000, 0.1);
    // Input gain 0.015 on both input slots (mono feeds both), four allpasses
    // each inverting the first arrival, wet gain 3 at full width.
    const double expected = 10000 * 2 * 0.015 * 3;
    struct Case {
        const char *predelay;
        long shift;
    } cases[] = {{"0", 0}, {"0.01", 441}};
    for (const Case &c : cases) {
        const Stereo out = process(
            in, std::string("FREEVERB(0, 0, 0.05, 1, 1.0, ") + c.predelay + ", 0.05, 0, 0, 100, 100)", 0.2);
        ASSERT_GT(out.left.size(), 2000u);
        EXPECT_EQ(1116 + c.shift, firstSound(out.left)) << c.predelay;
        EXPECT_EQ(1139 + c.shift, firstSound(out.right)) << c.predelay;
        EXPECT_EQ(expected, out.left[1116 + c.shift]);
        EXPECT_EQ(expected, out.right[1139 + c.shift]);
    }
}

TEST_F(Freeverb, RoomHalfDecaysWithinTheCombsReverbTimes) {
    // Feedback 0.5 x 0.28 + 0.7 = 0.84: a comb of L samples falls 60 dB in
    // L x 3 / -log10(0.84) samples, 1.003 s for 1116 and 1.453 s for 1617.
    EXPECT_NEAR(1.0026, 1116 * 3.0 / -std::log10(0.84) / 44100.0, 0.001);
    EXPECT_NEAR(1.4527, 1617 * 3.0 / -std::log10(0.84) / 44100.0, 0.001);
    const std::string in = click(30000, 0.05);
    const Stereo out = process(in, "FREEVERB(0, 0, 0.05, 1, 0.5, 0, 2.9, 0, 0, 100, 100)", 3.0);
    const double t60 = schroederT60(out.left);
    EXPECT_GT(t60, 1.0);
    EXPECT_LT(t60, 1.5);
}

TEST_F(Freeverb, ARoomTooLargePlaysAtFeedbackOneAfterItsAdvisory) {
    const std::string in = click(10000, 0.05);
    const Stereo out = process(in, "FREEVERB(0, 0, 0.05, 1, 1.5, 0, 2, 0, 0, 100, 100)", 2.0);
    EXPECT_TRUE(sonovar_test::said("Room size cannot be greater than 1.07143. Adjusting..."))
        << sonovar_test::allMessages();
    // The combs neither decay nor (within a second) grow.
    const double early = rms(out.left, 11025, 33075), late = rms(out.left, 55125, 77175);
    EXPECT_GT(early, 50.0);
    EXPECT_GT(late / early, 0.9);
    EXPECT_LT(late / early, 2.0);
}

TEST_F(Freeverb, RefusesOutOfRangeSettingsInItsOrder) {
    const std::string in = click(10000, 0.1);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields, *message;
    } cases[] = {
        {"1, -0.1, 0, 0.1, 0, 0, 100, 100)", "Room size must be between 0 and 1.07143."},
        {"1, 1, 0.50002268, 0.1, 0, 0, 100, 100)", "Pre-delay must be between 0 and 0.5 seconds."},
        {"1, 1, 0.5, 0.1, 101, 0, 100, 100)", "Damp must be between 0 and 100%."},
        {"1, 1, 0, 0.1, 0, -1, 100, 100)", "Dry signal level must be between 0 and 100%."},
        {"1, 1, 0, 0.1, 0, 0, 100.5, 100)", "Wet signal level must be between 0 and 100%."},
        {"1, 1, 0, 0.1, 0, 0, 100, 101)", "Width must be between 0 and 100%."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("FREEVERB(0, 0, 0.1, ") + c.fields).c_str());
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
    }
    sonovar_test::pull(4);
}

TEST_F(Freeverb, APreDelayShortenedDuringTheNoteComesBackIntoItsLine) {
    // Clicks at frames 0 and 35,280; the pre-delay falls from 0.3 s to
    // 0.01 s at 0.6 s, while the line's index is far above 441.
    Signal v(44100, 0.0);
    v[0] = 10000;
    v[35280] = 10000;
    const std::string in = samples("clicks.wav", v);
    const Stereo out =
        process(in,
                "FREEVERB(0, 0, 1, 1, 0, maketable(\"line\", \"nonorm\", 1000, 0,0.3, 0.5,0.3, 0.5,0.01, "
                "1.2,0.01), 0.2, 0, 0, 100, 100)",
                1.2);
    ASSERT_GT(out.left.size(), 40000u);
    EXPECT_EQ(1116 + 13230, firstSound(out.left));
    // Room 0 (feedback 0.7): the first click's tail is near silence by
    // then, and the second arrives 441 frames after its first comb.
    EXPECT_NEAR(900, out.left[35280 + 1116 + 441], 10);
    EXPECT_LT(std::fabs(out.left[35280 + 1116 + 440]), 10);
    EXPECT_FALSE(sonovar_test::said("FATAL")) << sonovar_test::allMessages();
}

TEST_F(Freeverb, ADryLevelMovingDuringTheNoteStepsAtEveryUpdate) {
    // Dry only, the level rising from 0 to 50% over the note: the output
    // is the input times twice the level, so 10,000 rises by about 0.38 a
    // frame. Set at each update (every 44 frames), it climbs in steps of
    // about 17; held over a whole block of 512 frames, it would jump by
    // about 190.
    const std::string in = constant(10000, 0.6);
    const Stereo out = process(
        in,
        "FREEVERB(0, 0, 0.5, 1, 0.5, 0, 0.1, 0, maketable(\"line\", \"nonorm\", 1000, 0,0, 1,50), 0, 100)",
        0.6);
    ASSERT_GT(out.left.size(), 20000u);
    double largest = 0.0;
    for (std::size_t i = 1; i < 20000; ++i) {
        const double step = out.left[i] - out.left[i - 1];
        EXPECT_GE(step, 0.0) << i;
        if (step > largest) largest = step;
    }
    EXPECT_GT(largest, 10.0);
    EXPECT_LT(largest, 30.0);
}

}  // namespace
