// JCHOR against hand-worked grain contents (which input sample each grain
// sample holds at a transposition of 0 and of an octave), the pitch an
// octave up, the start frames and pans its crandom chain gives, and its
// refusals.
#include <cmath>
#include <string>

#include "processor_fixture.h"
#include "ugens.h"

using namespace qztest;

namespace {

class Jchor : public ProcessorTest {
protected:
    // A flat grain envelope, so that grain samples are the input's.
    static constexpr const char *kFlat = "maketable(\"line\", 1000, 0,1, 1,1)";
};

// The first non-zero frame of l + r at or after `from`, or -1.
long firstSound(const Stereo &s, std::size_t from = 0) {
    for (std::size_t i = from; i < s.left.size(); ++i)
        if (s.left[i] != 0.0 || s.right[i] != 0.0) return static_cast<long>(i);
    return -1;
}

TEST_F(Jchor, TheGrainHoldsTheInputOneSampleBackAtItsReadPosition) {
    Signal ramp(8000);  // from 1000, so that every grain sample sounds
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = 1000.0 + static_cast<double>(k);
    const std::string in = samples("ramp.wav", ramp);
    const double seed = 0.3;
    const float s1 = crandom(static_cast<float>(seed));
    struct Case {
        const char *transposition;
        int length;   // grain frames: 0.1 s of input, read at the transposition's speed
        double step;  // input samples per grain sample
    } cases[] = {{"0.00", 4410, 1.0}, {"1.00", 2205, 2.0}};
    for (const Case &c : cases) {
        const Stereo out = process(in,
                                   std::string("JCHOR(0, 0, 0.4, 0.1, 0, ") + c.transposition +
                                       ", 1, 1, 1, 1, 1, 0.3, -1, 1, " + kFlat + ")",
                                   0.4);
        const long start = static_cast<long>((c.length - 1) * s1);
        ASSERT_GT(out.left.size(), static_cast<std::size_t>(start + c.length));
        // Frame start + j plays grain sample j + 1, which holds
        // input[step x (j + 1) - 1]; grain sample 0 is never heard.
        for (int j = 0; j < c.length - 1; ++j) {
            const double expected = 1000.0 + c.step * (j + 1) - 1.0;
            ASSERT_NEAR(expected, out.left[start + j] + out.right[start + j], 1.0)
                << c.transposition << " frame " << start + j;
        }
        EXPECT_EQ(start, firstSound(out)) << c.transposition;
        EXPECT_EQ(0.0, out.left[start + c.length - 1] + out.right[start + c.length - 1]);
    }
}

TEST_F(Jchor, AnOctaveUpSoundsAtTwiceTheInputsPitch) {
    const std::string in = sine(440, 10000, 0.5);
    const Stereo out = process(
        in, std::string("JCHOR(0, 0, 0.5, 0.4, 0, 1.00, 1, 1, 1, 1, 1, 0.3, -1, 1, ") + kFlat + ")", 0.5);
    const float s1 = crandom(0.3f);
    const std::size_t start = static_cast<std::size_t>((8820 - 1) * s1);
    Signal sum(out.left.size());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = out.left[i] + out.right[i];
    EXPECT_NEAR(10000, gainAt(sum, 880, start + 100, start + 8000), 100);
    EXPECT_LT(gainAt(sum, 440, start + 100, start + 8000), 100);
}

TEST_F(Jchor, GrainsRecurEveryLengthPlusWaitWithPansFromTheChain) {
    const std::string in = constant(10000, 0.5);
    // Grain 0.02 s = 882 frames, wait 0.01 s = 441 frames, amplitude 0.5.
    const Stereo out = process(
        in,
        std::string("JCHOR(0, 0, 0.5, 0.02, 0, 0.00, 1, 0.5, 0.5, 0.01, 0.01, 0.7, -1, 1, ") + kFlat + ")",
        0.5);
    const int length = 882, wait = 441;
    const float s1 = crandom(0.7f), s2 = crandom(s1);
    const long start = static_cast<long>((length - 1) * s1);
    EXPECT_EQ(start, firstSound(out));
    EXPECT_NEAR(5000 * s2, out.left[start + 10], 1.0);
    EXPECT_NEAR(5000 * (1 - s2), out.right[start + 10], 1.0);
    // The restart draws a wait (its draw is spent on a range of 0), a pan and
    // an amplitude from the chain.
    const float w = crandom(crandom(s2)), pan = crandom(w);
    for (int g = 1; g < 4; ++g) {
        const long next = start + g * (length + wait);
        EXPECT_EQ(next, firstSound(out, next - wait)) << "grain " << g;
        EXPECT_EQ(0.0, out.left[next - 1] + out.right[next - 1]);
    }
    const long second = start + length + wait;
    EXPECT_NEAR(5000 * pan, out.left[second + 10], 1.0);
}

TEST_F(Jchor, RefusesBadNotesAndChannelsAStereoInputLacks) {
    const std::string stereo = synth("stereo.wav", 0.2, {"sine", "440"}, 0.5, 2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + stereo + "\")").c_str()));
    const std::string env = std::string(", 1, ") + kFlat + ")";
    struct Case {
        std::string fields;
        const char *message;
    } cases[] = {
        {"0.1, 0, 0, 1, 0, 1, 0, 0)", "Not enough pfields."},
        {"0.1, 0, 0, 0, 0, 1, 0, 0, 0.5, -1" + env, "Must have at least one voice."},
        {"0.1, 0, 0, 1, 0.5, 0.2, 0, 0, 0.5, -1" + env, "Grain amplitude range confused."},
        {"0.1, 0, 0, 1, 0, 1, 0.2, 0.1, 0.5, -1" + env, "Grain wait range confused."},
        {"0.1, 0, 0, 1, 0, 1, 0, 0, 1.5, -1" + env, "Seed must be between 0 and 1 inclusive."},
        {"0, 0, 0, 1, 0, 1, 0, 0, 0.5, -1" + env, "Grain duration must be greater than 0."},
        {"-0.1, 0, 0, 1, 0, 1, 0, 0, 0.5, -1" + env, "Grain duration must be greater than 0."},
        {"0.1, 0, 0, 1, 0, 1, 0, 0, 0.5, 2" + env, "You asked for channel 2 of a 2-channel file."},
        {"0.1, 0, 0, 1, 0, 1, 0, 0, 0.5, -2" + env, "You asked for channel -2 of a 2-channel file."},
        {"0.1, 0, 0, 1, 0, 1, 0, 0, 0.5, -1, 1)",
         "Either use the grain envelope pfield (p14) or make an old-style gen function in slot 2."},
        {"0.1, 0, 0, 1, 0, 1, 0, 0, 0.5, 1" + env, nullptr},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse(("JCHOR(0, 0, 0.1, " + c.fields).c_str());
        if (c.message)
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
        else
            EXPECT_FALSE(sonovar_test::said("***")) << c.fields << "\n" << sonovar_test::allMessages();
    }
    sonovar_test::pull(8);
    // A mono input has one channel to read, whatever p12 asks.
    reset_print();
    const Stereo out =
        process(constant(10000, 0.2), "JCHOR(0, 0, 0.2, 0.02, 0, 0, 1, 1, 1, 0, 0, 0.5, 5" + env, 0.2);
    EXPECT_FALSE(sonovar_test::said("***")) << sonovar_test::allMessages();
    EXPECT_GT(peak(out.left) + peak(out.right), 5000);
}

}  // namespace
