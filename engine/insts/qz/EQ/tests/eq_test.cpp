// EQ against the Audio EQ Cookbook's gains and sox's equalizer, its design
// kept off the unit circle at 0 Hz and the Nyquist frequency, and its type
// names.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Eq : public ProcessorTest {
protected:
    // EQ(0, 0, dur, 1, type, 0, pan 1, 0, freq, Q, gain): the left channel.
    Signal eq(const std::string &in, const std::string &type, double freq, double q, double gain,
              double dur = 1.0) {
        const std::string note = "EQ(0, 0, " + std::to_string(dur) + ", 1, " + type + ", 0, 1, 0, " +
                                 std::to_string(freq) + ", " + std::to_string(q) + ", " +
                                 std::to_string(gain) + ")";
        return process(in, note, dur + 0.15).left;
    }
};

TEST_F(Eq, GainsAreTheCookbooks) {
    struct Case {
        const char *type;
        double q, gainDb, toneHz, expectedDb;
    } cases[] = {
        {"\"peaknotch\"", 1.0, 6.0, 1000, 6.0},     // 1.9953 at the centre
        {"\"lowpass\"", 0.7071, 0.0, 1000, -3.01},  // Butterworth at f0
        {"\"lowshelf\"", 0.7071, 12.0, 1000, 6.0},  // half the shelf at f0
        {"\"highshelf\"", 0.7071, -12.0, 1000, -6.0}, {"1", 0.7071, 0.0, 1000, -3.01},  // highpass by number
    };
    for (const Case &c : cases) {
        const std::string in = sine(c.toneHz, 8000, 0.8);
        const Signal out = eq(in, c.type, 1000, c.q, c.gainDb);
        EXPECT_NEAR(c.expectedDb, db(gainAt(out, c.toneHz, 8820, 30870), 8000), 0.02) << c.type;
    }
    EXPECT_NEAR(1.9953, std::pow(10.0, 6.0 / 20.0), 1e-4);
    // The low shelf's full +12 dB at DC.
    const Signal dc = eq(constant(1000, 0.8), "\"lowshelf\"", 1000, 0.7071, 12.0);
    EXPECT_NEAR(1000 * std::pow(10.0, 12.0 / 20.0), mean(dc, 22050, 30870), 2.0);
}

TEST_F(Eq, MatchesSoxEqualizerOnWhiteNoise) {
    const std::string in = whiteNoise(1.0, 0.3);
    const Signal ref = soxReference(in, {"equalizer", "1000", "1q", "6"});
    const Signal out = eq(in, "4", 1000, 1.0, 6.0);
    ASSERT_GE(out.size(), ref.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) worst = std::fmax(worst, std::fabs(out[i] - ref[i]));
    EXPECT_LE(worst, 2.0);
    EXPECT_GT(rms(ref), 1000.0);
}

TEST_F(Eq, ZeroHertzAndNyquistAreDesignedJustInside) {
    // A highpass at 0 Hz designed there would pass DC untouched (its zeros
    // and double pole cancel at z = 1); just inside it blocks DC.
    const Signal hp = eq(constant(1000, 2.0), "\"highpass\"", 0, 0.7071, 0, 2.0);
    EXPECT_LT(peak(hp, 66150, 88200), 5.0);
    // Likewise a lowpass at the Nyquist frequency and a tone there.
    Signal alternate(44100);
    for (std::size_t i = 0; i < alternate.size(); ++i) alternate[i] = i % 2 ? -1000.0 : 1000.0;
    const Signal lp = eq(samples("nyquist.wav", alternate), "\"lowpass\"", 22050, 0.7071, 0);
    EXPECT_LT(peak(lp, 22050, 44100), 5.0);
    // Above the Nyquist frequency is read as the Nyquist frequency.
    const Signal above = eq(samples("nyquist2.wav", alternate), "\"lowpass\"", 30000, 0.7071, 0);
    EXPECT_LT(peak(above, 22050, 44100), 5.0);
}

TEST_F(Eq, TypeNamesAndRefusals) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    const char *type =
        "Type must be \"lowpass\", \"highpass\", \"lowshelf\", \"highshelf\" or \"peaknotch\".";
    struct Case {
        const char *fields;   // after "EQ(0, 0, 0.1, 1, "
        const char *message;  // null: accepted
    } cases[] = {
        {"\"peakn\", 0, 0.5, 0, 1000, 1, 6)", nullptr},
        {"\"peak\", 0, 0.5, 0, 1000, 1, 6)", type},
        {"\"bandpass\", 0, 0.5, 0, 1000, 1, 6)", type},
        {"5, 0, 0.5, 0, 1000, 1, 6)", type},
        {"0, 1, 0.5, 0, 1000, 1, 6)", "You asked for channel 1 of a 1-channel file."},
        {"0, 0, 0.5, 0)",
         "Either use the EQ frequency pfield (p8) or make an old-style gen function in slot 2."},
        {"0, 0, 0.5, 0, 1000)",
         "Either use the EQ Q pfield (p9) or make an old-style gen function in slot 3."},
        {"0, 0, 0.5, 0, 1000, 1)", nullptr},  // lowpass: gain 0 without slot 4
        {"4, 0, 0.5, 0, 1000, 1)",
         "Either use the EQ gain pfield (p10) or make an old-style gen function in slot 4."},
        {"0, 0, 0.5, 0, 1000, 0, 0)", nullptr},  // Q 0: the smallest normal float
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("EQ(0, 0, 0.1, 1, ") + c.fields).c_str());
        if (c.message)
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << c.fields << "\n" << sonovar_test::allMessages();
    }
    sonovar_test::pull(12);
    EXPECT_FALSE(sonovar_test::said("Equalizer")) << sonovar_test::allMessages();
}

TEST_F(Eq, ANumericTypeTableSwitchesFromLowShelfToHighShelf) {
    // +12 dB shelves at 1 kHz; a 100 Hz tone is in the low one's boost and
    // below the high one's.
    const std::string in = sine(100, 4000, 1.0);
    const Signal out =
        eq(in, "maketable(\"line\", \"nonorm\", 1000, 0,2, 0.5,2, 0.5,3, 1,3)", 1000, 0.7071, 12.0);
    EXPECT_NEAR(12.0, db(gainAt(out, 100, 4410, 17640), 4000), 0.3);
    EXPECT_NEAR(0.0, db(gainAt(out, 100, 30870, 44100), 4000), 0.3);
}

}  // namespace
