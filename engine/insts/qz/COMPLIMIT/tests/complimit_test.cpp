// COMPLIMIT against the compressor's static curve in dB (output level =
// threshold + (input level - threshold) / ratio), its look-ahead delay
// counted in frames, bypass, zero-length ramps, its window checks and its
// refusals.
#include <cmath>
#include <string>

#include "Option.h"
#include "processor_fixture.h"

using namespace qztest;

namespace {

class Complimit : public ProcessorTest {
protected:
    // The whole left channel (pan 1) of COMPLIMIT(0, 0, dur, 0, 0, attack,
    // release, threshold, ratio, lookahead, window, detector, bypass, 0, 1).
    Signal compress(const std::string &in, double threshold, double ratio, double lookahead = 0.0,
                    const std::string &times = "0.001, 0.05", double dur = 1.0, int detector = 0) {
        const std::string note = "COMPLIMIT(0, 0, " + std::to_string(dur) + ", 0, 0, " + times + ", " +
                                 std::to_string(threshold) + ", " + std::to_string(ratio) + ", " +
                                 std::to_string(lookahead) + ", 128, " + std::to_string(detector) +
                                 ", 0, 0, 1)";
        return process(in, note, dur + 0.05).left;
    }
};

// The static curve: the level in dB re full scale (32,768) above the
// threshold is divided by the ratio; a ratio of 100 or more limits to the
// threshold.
double staticCurve(double peak, double thresholdDb, double ratio) {
    const double inDb = 20.0 * std::log10(peak / 32768.0);
    const double outDb = ratio >= 100 ? thresholdDb : thresholdDb + (inDb - thresholdDb) / ratio;
    return 32768.0 * std::pow(10.0, outDb / 20.0);
}

TEST_F(Complimit, PeakDetectorSettlesOnTheStaticCurve) {
    // -2 dB re full scale: 26,029; 12 dB over a -20 dB threshold: -8 dB.
    const double minus2 = 32768.0 * std::pow(10.0, -2.0 / 20.0),
                 minus8 = 32768.0 * std::pow(10.0, -8.0 / 20.0);
    EXPECT_NEAR(26029, minus2, 0.5);
    EXPECT_NEAR(5501, staticCurve(minus2, -20, 4), 0.5);  // the -13.5 dB target
    EXPECT_NEAR(3277, staticCurve(minus2, -20, 150), 0.5);
    EXPECT_NEAR(minus8 * std::pow(10.0, -6.0 / 20.0), staticCurve(minus8, -20, 2), 0.01);
    struct Case {
        double amplitude, ratio;
    } cases[] = {{minus2, 4}, {minus2, 150}, {minus8, 2}, {minus2, 1}};
    for (const Case &c : cases) {
        const std::string in = sine(1000, c.amplitude, 1.0);
        const Signal out = compress(in, -20, c.ratio);
        const double expected = staticCurve(c.amplitude, -20, c.ratio);
        EXPECT_NEAR(expected, gainAt(out, 1000, 22050, 44100), expected * 0.01) << "ratio " << c.ratio;
    }
}

TEST_F(Complimit, AverageAndRmsDetectorsMeasureTheirOwnLevels) {
    // A full-wave average of a sine is 2/pi of its peak, its RMS 1/sqrt(2).
    const double a = 20000;
    const std::string in = sine(1000, a, 1.0);
    const double average = a * 2.0 / M_PI, root = a / std::sqrt(2.0);
    const double gainAverage = staticCurve(average, -20, 4) / average;
    const double gainRms = staticCurve(root, -20, 4) / root;
    // Windows of 128 frames hold 2.9 cycles, so their measures wobble a little.
    EXPECT_NEAR(a * gainAverage, gainAt(compress(in, -20, 4, 0, "0.001, 0.05", 1.0, 1), 1000, 22050, 44100),
                a * gainAverage * 0.02);
    EXPECT_NEAR(a * gainRms, gainAt(compress(in, -20, 4, 0, "0.001, 0.05", 1.0, 2), 1000, 22050, 44100),
                a * gainRms * 0.02);
}

TEST_F(Complimit, LookAheadDelaysTheInputBitExactly) {
    // 441 frames of silence, then the input below the threshold untouched.
    const std::string in = sine(440, 3000, 0.5);
    const Signal input = read(in);
    const Signal out = compress(in, -20, 4, 0.01, "0.001, 0.05", 0.5);
    ASSERT_GE(out.size(), 22050u);
    EXPECT_EQ(0.0, peak(out, 0, 441));
    for (std::size_t i = 0; i + 441 < 22050; ++i) ASSERT_EQ(input[i], out[i + 441]) << i;

    // Bypass: the delayed raw input whatever the gains and the signal.
    const std::string loud = sine(440, 30000, 0.5);
    const Signal raw = read(loud);
    const Signal bypassed =
        process(loud, "COMPLIMIT(0, 0, 0.5, 12, -12, 0.001, 0.05, -40, 150, 0.01, 128, 0, 1, 0, 1)", 0.55)
            .left;
    EXPECT_EQ(0.0, peak(bypassed, 0, 441));
    for (std::size_t i = 0; i + 441 < 22050; ++i) ASSERT_EQ(raw[i], bypassed[i + 441]) << i;
}

TEST_F(Complimit, NoLookAheadGivesOneSilentFrameThenTheInputOneFrameLate) {
    Signal ramp(22050);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 1 + static_cast<double>(i % 1000);
    const std::string in = samples("ramp.wav", ramp);
    // From the first frame of a block and from frame 300 inside one.
    for (int start : {0, 300}) {
        const std::string note = "COMPLIMIT(" + std::to_string(start / 44100.0) +
                                 ", 0, 0.4, 0, 0, 0.001, 0.05, -20, 4, 0, 0, 0, 0, 0, 1)";
        const Signal out = process(in, note, 0.45).left;
        ASSERT_GT(out.size(), 17640u + start);
        EXPECT_EQ(0.0, peak(out, 0, start + 1)) << start;
        for (std::size_t i = 0; i < 17000; ++i) ASSERT_EQ(ramp[i], out[start + 1 + i]) << start << " " << i;
    }
}

TEST_F(Complimit, ZeroAttackAndReleaseChangeTheGainAtTheNextFrame) {
    // A step from 1,000 to 20,000 and back into a limiter at -20 dB
    // (3,276.8): with no look-ahead the output runs one frame late, so the
    // first loud sample out is already limited, and the quiet samples after
    // the hold are either still reduced by the same factor or untouched.
    Signal step(44100, 1000.0);
    for (std::size_t i = 1000; i < 2000; ++i) step[i] = 20000;
    const std::string in = samples("step.wav", step);
    const Signal out = compress(in, -20, 150, 0.0, "0, 0", 1.0);
    const double factor = 3276.8 / 20000;
    // (Within one unit: the output is cut to 16 bits.)
    EXPECT_EQ(1000, out[1000]);
    for (std::size_t i = 1001; i <= 2000; ++i) ASSERT_NEAR(3276.8, out[i], 1.0) << i;
    const double reduced = 1000 * factor;
    std::size_t lastReduced = 2000;
    for (std::size_t i = 2001; i < 44100; ++i) {
        const bool isReduced = std::fabs(out[i] - reduced) <= 1.0;
        ASSERT_TRUE(isReduced || out[i] == 1000) << i << " " << out[i];
        if (isReduced) lastReduced = i;
    }
    EXPECT_GT(lastReduced, 2000u);
    EXPECT_EQ(1000, peak(out, lastReduced + 1, 44100));
    EXPECT_EQ(1000, out[lastReduced + 1]);
    EXPECT_FALSE(sonovar_test::said("FATAL"));
}

TEST_F(Complimit, AChannelTheInputLacksAtUpdateLeavesTheChannelAsItWas) {
    // Left silent, right a constant 1,000; p13 moves 0 -> 1 -> 5 (and in the
    // second note 1 -> -3): past 1 there is no such channel.
    Signal frames(2 * 22050);
    for (std::size_t i = 0; i < frames.size(); i += 2) frames[i + 1] = 1000;
    const std::string in = samples("two.wav", frames, 2);
    const char *moves[] = {"maketable(\"line\", \"nonorm\", 1000, 0,0, 0.25,0, 0.25,1, 0.5,1, 0.5,5, 1,5)",
                           "maketable(\"line\", \"nonorm\", 1000, 0,0, 0.25,0, 0.25,1, 0.5,1, 0.5,-3, 1,-3)"};
    for (const char *move : moves) {
        const std::string note =
            std::string("COMPLIMIT(0, 0, 0.4, 0, 0, 0.001, 0.05, -20, 4, 0, 0, 0, 0, ") + move + ", 1)";
        const Signal out = process(in, note, 0.45).left;
        ASSERT_GE(out.size(), 17640u);
        EXPECT_EQ(0.0, peak(out, 0, 4000)) << move;
        EXPECT_EQ(1000, out[6000]) << move;
        EXPECT_EQ(1000, out[16000]) << move;
        EXPECT_EQ(1000, peak(out, 5000, 17640)) << move;
        EXPECT_FALSE(sonovar_test::said("FATAL")) << sonovar_test::allMessages();
    }
}

TEST_F(Complimit, WindowSizesAreDefaultedCorrectedOrRefused) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    Option::print(5);
    struct Case {
        const char *window;
        const char *message;
    } cases[] = {
        {"0", "Setting window size to 128 frames."},
        {"100", "Sonovar buffer size must be a multiple of the COMPLIMIT window size."},
        {"1024", "Window size must be <= the Sonovar buffer size (currently 512 frames).  Correcting..."},
        {"-128", "Window size can't be negative."},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(
            (std::string("COMPLIMIT(0, 0, 0.1, 0, 0, 0.01, 0.01, -20, 4, 0, ") + c.window + ")").c_str());
        EXPECT_TRUE(sonovar_test::said(c.message)) << c.window << "\n" << sonovar_test::allMessages();
    }
    reset_print();
    sonovar_test::parse("COMPLIMIT(0, 0, 0.1, 0, 0, 0.01, 0.01, -20, 4, 0, 128)");
    EXPECT_FALSE(sonovar_test::said("Setting window size")) << sonovar_test::allMessages();
    EXPECT_FALSE(sonovar_test::said("***")) << sonovar_test::allMessages();
    Option::print(2);
    sonovar_test::pull(20);  // the accepted notes play out here
}

TEST_F(Complimit, RefusalsComeInInitOrder) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields;   // after "COMPLIMIT(0, 0, 0.1, "
        const char *message;  // null: accepted
    } cases[] = {
        {"0, 0, 0.01, 0.01, -20, 4, 0)",
         "Usage: COMPLIMIT(start, inskip, dur, ingain, outgain, atktime, reltime, threshold, ratio, "
         "lookahead, "
         "[windowsize, detection_type, bypass, inchan, pan])"},
        {"0, 0, 0.01, 0.01, -91, 0.5, -1, 100, 0, 0, 1)", "You asked for channel 1 of a 1-channel input."},
        {"0, 0, 0.01, 0.01, -91, 0.5, -1, 100, 0, 0, -1)", "You asked for channel -1 of a 1-channel input."},
        {"0, 0, 0.01, 0.01, -91, 0.5, -1, 100)", "Look-ahead time can't be negative."},
        {"0, 0, 0.01, 0.01, -91, 0.5, 0, 100)", "Threshold must be between -90.31 and 0."},
        {"0, 0, 0.01, 0.01, 1, 0.5, 0, 100)", "Threshold must be between -90.31 and 0."},
        {"0, 0, 0.01, 0.01, -20, 0.5, 0, 100)", "Compression ratio must be 1 or greater."},
        {"0, 0, 0.01, 0.01, -20, 1, 0, 100)",
         "Sonovar buffer size must be a multiple of the COMPLIMIT window size."},
        {"0, 0, 0.01, 0.01, -20, 1, 0, 128, 3)", "Invalid detector type 3\n."},
        {"0, 0, 0.01, 0.01, -90.3, 1, 0, 128, 2, 1, 0, 0.5)", nullptr},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("COMPLIMIT(0, 0, 0.1, ") + c.fields).c_str());
        if (c.message) {
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
            EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
        } else {
            EXPECT_TRUE(sonovar_test::messages().empty()) << c.fields << "\n" << sonovar_test::allMessages();
        }
    }
    sonovar_test::pull(20);  // the accepted notes play out here
}

TEST_F(Complimit, AnInvalidDetectorTypeIsSaidButTheNotePlaysWithPeakDetection) {
    const std::string in = constant(1000, 0.2);
    const Signal out =
        process(in, "COMPLIMIT(0, 0, 0.1, 0, 0, 0.01, 0.01, -20, 4, 0, 128, 7, 0, 0, 1)", 0.15).left;
    EXPECT_TRUE(sonovar_test::said("Invalid detector type 7\n."));
    ASSERT_GT(out.size(), 2000u);
    EXPECT_EQ(1000, out[1000]);
}

}  // namespace
