// VOCODE3: band frequencies from octaves and Hz under transposition, the
// band map, hold, and its refusals.
#include <cmath>
#include <cstdint>
#include <string>

#include "Option.h"
#include "processor_fixture.h"

using namespace qztest;

namespace {

// TearDown restores the print level to 2, because some tests raise it to 4 to capture init's
// table.
class Vocode3 : public ProcessorTest {
protected:
    void TearDown() override {
        Option::print(2);
        ProcessorTest::TearDown();
    }
    // Left: white noise of amplitude 10,000 (a fixed generator); right: equal
    // sines of amplitude `amp` at each of `hz` for `on` seconds, then silence.
    std::string carrierAndModulator(const std::vector<double> &hz, double amp, double on, double seconds) {
        // Samples are interleaved: even indices hold the left carrier and odd indices the right
        // modulator.
        const std::size_t frames = static_cast<std::size_t>(seconds * 44100);
        Signal v(2 * frames);
        uint32_t state = 987654321u;
        for (std::size_t i = 0; i < frames; ++i) {
            // A linear congruential step from a fixed seed gives the same noise on every run.
            // state/2^32 lies in [0,1), so each sample lies in [-10000, 10000).
            state = state * 1664525u + 1013904223u;
            v[2 * i] = (static_cast<double>(state) / 4294967296.0 * 2.0 - 1.0) * 10000.0;
            double m = 0.0;
            for (double f : hz) m += amp * std::sin(2.0 * M_PI * f * i / 44100.0);
            // The modulator falls silent after `on` seconds, while the noise carrier continues to
            // the end.
            v[2 * i + 1] = i < on * 44100 ? m : 0.0;
        }
        return samples("pair.wav", v, 2);
    }
    static std::string table(const std::string &values) {
        // Literal tables with no normalising or interpolation pass their values to the instrument
        // exactly as written.
        return "maketable(\"literal\", \"nonorm\", \"nointerp\", " + values + ")";
    }
};

TEST_F(Vocode3, BandFrequenciesFromOctavesAndHzUnderTransposition) {
    const std::string in = carrierAndModulator({800}, 5000, 0.2, 0.2);
    Option::print(4);
    // Modulator 8.0 (middle C) and 15 Hz (raised to 20 Hz); carrier 1000 Hz
    // and 9.0 octaves, a transposition of 1 octave.
    process(in,
            "VOCODE3(0, 0, 0.1, 1, " + table("2, 8.0, 15") + ", " + table("2, 1000, 9.0") +
                ", 0, 0, 0, 1, 10, 2.5)",
            0.1);
    const std::string all = sonovar_test::allMessages();
    EXPECT_TRUE(sonovar_test::said("VOCODE3:  mod. CF\tcar. CF  [Hz, after transp]")) << all;
    EXPECT_TRUE(sonovar_test::said("          (Q=10.0)\t(Q=2.5)")) << all;
    EXPECT_TRUE(sonovar_test::said("            261.6\t 2000.0")) << all;  // 1000 Hz an octave up
    EXPECT_TRUE(sonovar_test::said("             20.0\t 1046.5")) << all;  // C6, C5 an octave up
    reset_print();
    // Here the transpositions are swapped: 8.0 plus one octave gives 523.3 Hz, and the carrier's
    // 440 Hz passes unchanged.
    process(in, "VOCODE3(0, 0, 0.1, 1, " + table("1, 8.0") + ", " + table("1, 440") + ", 0, 0, 1, 0, 10, 10)",
            0.1);
    EXPECT_TRUE(sonovar_test::said("            523.3\t  440.0")) << sonovar_test::allMessages();
}

TEST_F(Vocode3, AMapOfZerosFeedsEveryBalancerFromCarrierBandZero) {
    // The modulator sines sit on the three modulator band centres, so every band has a level to
    // balance against.
    const std::string in = carrierAndModulator({1000, 3000, 5000}, 5000, 1.0, 1.0);
    const std::string mod = table("3, 1000, 3000, 5000");
    const auto play = [&](const std::string &car, const std::string &map) {
        return process(
                   in,
                   "VOCODE3(0, 0, 1, 1, " + mod + ", " + car + ", " + map + ", 0, 0, 0, 20, 20, 0.01, 0, 1)",
                   1.0)
            .left;
    };
    // With every modulator band paired with carrier band 0, carrier bands 1
    // and 2 feed nothing: moving them leaves every sample as it was.
    const Signal a = play(table("3, 1000, 3000, 5000"), table("3, 0, 0, 0"));
    const Signal b = play(table("3, 1000, 200, 12000"), table("3, 0, 0, 0"));
    // The RMS runs from 0.2 s to 1 s, which skips the balancers' settling. It also ensures that a
    // is not silent, so the equality below actually tests something.
    ASSERT_GT(rms(a, 8820, 44100), 100.0);
    EXPECT_EQ(a, b);
    // Without the map they do.
    EXPECT_NE(play(table("3, 1000, 3000, 5000"), "0"), play(table("3, 1000, 200, 12000"), "0"));
}

TEST_F(Vocode3, HoldFreezesTheLevelsAfterTheModulatorStops) {
    // The modulator sounds for 0.5 s of the 1 s note.
    const std::string in = carrierAndModulator({1000}, 10000, 0.5, 1.0);
    const std::string bands = table("1, 1000");
    const std::string note = "VOCODE3(0, 0, 1, 1, " + bands + ", " + bands + ", 0, 0, 0, 0, 10, 10, 0.01, ";
    const Signal free = process(in, note + "0, 1)", 1.0).left;
    // Hold from 0.3 s on, while the modulator still sounds.
    const Signal held =
        process(in, note + "maketable(\"line\", \"nonorm\", 1000, 0,0, 0.3,0, 0.3001,1, 1,1), 1)", 1.0).left;
    // Without hold, the level from 0.8 to 1.0 s falls below 1% of the level from 0.1 to 0.3 s once
    // the modulator stops.
    EXPECT_LT(rms(free, 35280, 44100), rms(free, 4410, 13230) * 0.01);
    const double late = rms(held, 35280, 44100);
    EXPECT_GT(late, 1.0);
    // With hold, 0.8 to 1.0 s stays within 1 dB of 0.6 to 0.8 s, because the frozen modulator
    // levels keep driving the balancers.
    EXPECT_NEAR(0.0, db(late, rms(held, 26460, 35280)), 1.0);  // steady
}

TEST_F(Vocode3, Refusals) {
    const std::string in = carrierAndModulator({800}, 5000, 0.2, 0.2);
    // The input must be attached before any VOCODE3 call, because init checks the input channels
    // before the tables.
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    const std::string two = table("2, 200, 400"), three = table("3, 200, 400, 800");
    struct Case {
        std::string fields;  // after "VOCODE3(0, 0, 0.1, 1, "
        const char *message;
    } cases[] = {
        {two + ", " + two + ", 0, 0, 0, 0, 10)", "Usage: VOCODE3("},
        {"0, " + two + ", 0, 0, 0, 0, 10, 10)", "p4 must have the modulator center freq. table."},
        {two + ", 0, 0, 0, 0, 0, 10, 10)", "p5 must have the carrier center freq. table."},
        {two + ", " + three + ", 0, 0, 0, 0, 10, 10)",
         "Modulator and carrier center freq. tables must be the same size."},
        {two + ", " + two + ", " + three + ", 0, 0, 0, 10, 10)",
         "Center freq. mapping table (p6) must be the same size as the modulator and carrier tables."},
        {two + ", " + two + ", " + table("2, 0, 2") + ", 0, 0, 0, 10, 10)",
         "Center freq. mapping table (p6) values must be between 0 and 1."},
        {two + ", " + two + ", " + table("2, -1, 0") + ", 0, 0, 0, 10, 10)",
         "Center freq. mapping table (p6) values must be between 0 and 1."},
        {two + ", " + two + ", 0, " + three + ", 0, 0, 10, 10)",
         "The carrier scaling table must be the same size (2 elements) as the carrier frequency table."},
        {two + ", " + two + ", 0, 0, 0, 0, 10, 0)", "Filter Q must be greater than 0."},
        {two + ", " + two + ", 0, 0, 0, 0, -1, 10)", "Filter Q must be greater than 0."},
    };
    // Each bad call must produce exactly one message, the refusal, with nothing printed before it.
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(("VOCODE3(0, 0, 0.1, 1, " + c.fields).c_str());
        EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
    }
}

TEST_F(Vocode3, AQOfZeroDuringTheNoteKeepsTheLastValidOne) {
    // The carrier Q moves to 0 half-way: the note plays on with the Q it had.
    const std::string in = carrierAndModulator({1000}, 10000, 1.0, 1.0);
    const std::string bands = table("2, 1000, 3000");
    // The carrier Q follows a line that holds 20 until 0.5 s, then drops to 0 and stays there.
    const std::string q = "maketable(\"line\", \"nonorm\", 1000, 0,20, 0.5,20, 0.5001,0, 1,0)";
    reset_print();
    const Signal out =
        process(in,
                "VOCODE3(0, 0, 1, 1, " + bands + ", " + bands + ", 0, 0, 0, 0, 20, " + q + ", 0.01, 0, 1)",
                1.0)
            .left;
    EXPECT_FALSE(sonovar_test::said("FATAL")) << sonovar_test::allMessages();
    // Every sample must be finite, since a Q of 0 would leave the filter undefined if it were ever
    // applied.
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
    // The 0.7 to 1.0 s level must stay within 1 dB of the 0.2 to 0.5 s level, which shows the Q of
    // 20 stayed in force.
    EXPECT_NEAR(0.0, db(rms(out, 30870, 44100), rms(out, 8820, 22050)), 1.0);
}

}  // namespace
