// FLANGE against the analytic responses of its combs held still (depth 0):
// the feed-forward comb y = x + x[n - D] nulls at odd multiples of
// SR / 2D and doubles at multiples of SR / D; the feedback comb's echoes
// fall 60 dB in its reverb time. Also its type selector and refusals.
#include <cmath>
#include <string>

#include "Option.h"
#include "processor_fixture.h"

using namespace qztest;

namespace {

class Flange : public ProcessorTest {};

TEST_F(Flange, AStillFirCombNullsAndDoublesWhereTheDelayPutsThem) {
    // D = 0.001 s = 44.1 frames: nulls at 500, 1,500, 2,500 Hz; +6.02 dB at
    // 1 kHz. Wet 0.5 leaves x + 0.5 x[n - D]: 0.5 and 1.5 there.
    struct Case {
        double hz, wet1, wetHalf;
    } cases[] = {{500, 0.0, 0.5}, {1500, 0.0, 0.5}, {2500, 0.0, 0.5}, {1000, 2.0, 1.5}, {2000, 2.0, 1.5}};
    for (const Case &c : cases) {
        const std::string in = sine(c.hz, 10000, 0.5);
        for (const char *type : {"\"fir\"", "\"FIR\"", "1"}) {
            const std::string note =
                std::string("FLANGE(0, 0, 0.5, 1, 0.2, 0.001, 0, 1, 1, ") + type + ", 0, 1)";
            const Signal out = process(in, note, 0.5).left;
            const double g = gainAt(out, c.hz, 4410, 22050) / 10000;
            if (c.wet1 == 0.0)
                EXPECT_LT(db(g, 1.0), -40.0) << c.hz << " " << type;
            else
                EXPECT_NEAR(6.02, db(g, 1.0), 0.05) << c.hz << " " << type;
        }
        const Signal half = process(in, "FLANGE(0, 0, 0.5, 1, 0.2, 0.001, 0, 1, 0.5, 1, 0, 1)", 0.5).left;
        EXPECT_NEAR(c.wetHalf, gainAt(half, c.hz, 4410, 22050) / 10000, 0.005) << c.hz;
    }
    EXPECT_FALSE(sonovar_test::said("FATAL"));
}

TEST_F(Flange, AStillIirCombsEchoesFallSixtyDecibelsInItsReverbTime) {
    // Loop 0.01 s (441 frames), reverb time 0.5 s. The fall is measured
    // between the first echo and the largest sample about 40 loops later,
    // over the time between them.
    const std::string in = click(30000, 0.2);
    const Signal out = process(in, "FLANGE(0, 0, 0.2, 1, 0.5, 0.01, 0, 1, 1, 0, 0, 1)", 0.8).left;
    ASSERT_GT(out.size(), 441u * 45);
    EXPECT_EQ(0.0, peak(out, 0, 441));
    const double first = std::fabs(out[441]);
    EXPECT_NEAR(30000, first, 1.0);
    std::size_t at = 441 * 40;
    for (std::size_t i = 441 * 40; i < 441 * 42; ++i)
        if (std::fabs(out[i]) > std::fabs(out[at])) at = i;
    const double later = std::fabs(out[at]);
    ASSERT_GT(later, 50.0);
    const double dbPerSecond = db(first, later) / ((at - 441) / 44100.0);
    EXPECT_NEAR(0.5, 60.0 / dbPerSecond, 0.5 * 0.05);
    // No p12: the output rings for |p4| = 0.5 s past the input.
    EXPECT_GT(peak(out, 8820 + 20000, 8820 + 21600), 0.0);
}

TEST_F(Flange, DepthSweepsTheDelayAndWetZeroIsTheScaledInput) {
    const std::string in = whiteNoise(0.5, 0.3);
    const Signal input = read(in);
    // Wet 0: the dry input times the amplitude, whatever the comb does.
    const Signal dry = process(in, "FLANGE(0, 0, 0.5, 0.5, 0.2, 0.002, 50, 3, 0, 1, 0, 1)", 0.5).left;
    for (std::size_t i = 0; i < 20000; ++i) ASSERT_NEAR(input[i] * 0.5, dry[i], 1.0) << i;
    // Depth 100 at 1 Hz: the notch comb's delay sweeps from 0 to the maximum,
    // so a 500 Hz tone (nulled at 0.001 s) comes and goes.
    const std::string tone = sine(500, 10000, 1.0);
    const Signal swept = process(tone, "FLANGE(0, 0, 1, 1, 0.2, 0.002, 100, 1, 1, 1, 0, 1)", 1.0).left;
    EXPECT_GT(peak(swept, 0, 44100), 15000);
    EXPECT_LT(peak(swept, 0, 44100), 20001);
}

TEST_F(Flange, TypeNamesTablesAndTheSineWarning) {
    Option::print(3);
    const std::string in = sine(500, 10000, 0.5);
    // "notch" is no type: said, and the note plays with the FIR comb.
    const Signal notch = process(in, "FLANGE(0, 0, 0.5, 1, 0.2, 0.001, 0, 1, 1, \"notch\", 0, 1)", 0.5).left;
    EXPECT_TRUE(sonovar_test::said("Flanger type must be either \"IIR\" or \"FIR\"."));
    EXPECT_LT(gainAt(notch, 500, 4410, 22050), 100);
    EXPECT_TRUE(sonovar_test::said("No modulation wavetable specified, so using sine wave."));
    // A p9 table moving 0 -> 1 halfway through the output span (0.7 s with
    // the ring-down) switches IIR -> FIR and nulls 500 Hz.
    reset_print();
    const Signal moved =
        process(in,
                "FLANGE(0, 0, 0.5, 1, 0.2, 0.001, 0, 1, 1, maketable(\"line\", \"nonorm\", 1000, "
                "0,0, 0.5,0, 0.5,1, 1,1), 0, 1)",
                0.5)
            .left;
    EXPECT_GT(gainAt(moved, 500, 2205, 8820), 1000);
    EXPECT_LT(gainAt(moved, 500, 17640, 22050), 100);
    // A wavetable p13 gives no warning.
    reset_print();
    process(in, "FLANGE(0, 0, 0.1, 1, 0.2, 0.001, 10, 1, 1, 1, 0, 1, 0, maketable(\"wave\", 1000, \"sine\"))",
            0.15);
    EXPECT_FALSE(sonovar_test::said("No modulation wavetable")) << sonovar_test::allMessages();
    Option::print(2);
}

TEST_F(Flange, RefusalsComeInInitOrder) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields;  // after "FLANGE(0, 0, 0.1, 1, 0.2, "
        const char *message;
    } cases[] = {
        {"0.001, 0, 1, 0.5, 0, 1)", "You asked for channel 1 of a 1-channel file."},
        {"0, 0, 1, 0.5, 0, 0)", "Maximum delay must be greater than 0."},
        {"-0.001, 0, 1, 0.5, 0, 0)", "Maximum delay must be greater than 0."},
        {"0.001, 101, 1, 1.5, 0, 0)", "Modulation depth must be between 0 and 100."},
        {"0.001, 100, 1, 1.5, 0, 0)", "Wet/dry mix must be between 0 and 1."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("FLANGE(0, 0, 0.1, 1, 0.2, ") + c.fields).c_str());
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
        EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
    }
}

}  // namespace
