// DECIMATE's quantiser on hand-worked values and on a full ramp, its
// saturation of an overdriven input, and its refusals and warnings.
#include <cmath>
#include <set>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Decimate : public ProcessorTest {};

TEST_F(Decimate, EightBitsKeepTheTopByteAndAddHalfAStep) {
    // 1000 & 0xFFFFFF00 = 768, + 128; -1000 & 0xFFFFFF00 = -1024, + 128.
    struct Case {
        double in, out;
    } cases[] = {{1000, 896}, {-1000, -896}, {0, 128}};
    for (const Case &c : cases) {
        // The left channel, with p8 at 1, is read at frame 100 of the 0.1 s constant.
        const Signal y = process(constant(c.in, 0.1), "DECIMATE(0, 0, 0.1, 1, 1, 8, 0, 0, 1)", 0.15).left;
        EXPECT_EQ(c.out, y[100]) << c.in;
    }
}

TEST_F(Decimate, AFullRampGivesExactlyTwoToTheBitsLevels) {
    // 65,536 consecutive values from -32768 to 32767, so every 16-bit sample appears once.
    Signal ramp(65536);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = -32768.0 + static_cast<double>(i);
    const std::string in = samples("ramp.wav", ramp);
    for (int bits : {1, 3, 8}) {
        const Signal y =
            process(in, "DECIMATE(0, 0, 1.5, 1, 1, " + std::to_string(bits) + ", 0, 0, 1)", 1.55).left;
        // Only the frames where the ramp plays are counted; at 3 bits, for example, the mask
        // leaves 8 levels.
        const std::set<double> levels(y.begin(), y.begin() + 65536);
        EXPECT_EQ(std::size_t(1) << bits, levels.size()) << bits;
    }
}

TEST_F(Decimate, AnOverdrivenInputSaturatesInsteadOfWrapping) {
    // 1000 x 1e12 is far past the int range: held at its top, 0x7FFFFF00
    // after the mask, + 128, times the post-amp 1e-5.
    const Signal y =
        process(constant(1000, 0.1), "DECIMATE(0, 0, 0.1, 1000000000000, 0.00001, 8, 0, 0, 1)", 0.15).left;
    ASSERT_GT(y.size(), 100u);
    EXPECT_NEAR(2147483520.0 * 1e-5, y[100], 1.0);
    const Signal z =
        process(constant(-1000, 0.1), "DECIMATE(0, 0, 0.1, 1000000000000, 0.00001, 8, 0, 0, 1)", 0.15).left;
    ASSERT_GT(z.size(), 100u);
    // INT_MIN already has its low byte clear, so the mask keeps it whole and only the 128 is
    // added.
    EXPECT_NEAR(-2147483648.0 * 1e-5 + 128e-5, z[100], 1.0);
}

TEST_F(Decimate, RefusalsAndWarnings) {
    const std::string in = constant(1000, 0.2);
    // The same constant input serves every case below.
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    Option::print(3);  // warnings too
    const char *version = "Pfield order has changed since v3.8!  p4 is new.";
    struct Case {
        const char *note;
        const char *first, *second;  // the messages, null for none
    } cases[] = {
        {"DECIMATE(0, 0, 0.1, 1, 1)", version, "Must have at least 6 pfields."},
        {"DECIMATE(0, 0, 0.1, 1, 1, 17)", version, "Bits must be between 1 and 16."},
        {"DECIMATE(0, 0, 0.1, 1, 1, 0)", version, "Bits must be between 1 and 16."},
        {"DECIMATE(0, 0, 0.1, -1, 1, 8)", "pre-amp must be zero or greater.", nullptr},
        {"DECIMATE(0, 0, 0.1, 1, -1, 8)", "post-amp must be zero or greater.", nullptr},
        {"DECIMATE(0, 0, 0.1, 1, 1, 8, 30000)", "Cutoff frequency must be between 0 and 22050.", nullptr},
        {"DECIMATE(0, 0, 0.1, 1, 1, 8, 0, 1)", "You asked for channel 1 of a 1-channel file.", nullptr},
        {"DECIMATE(0, 0, 0.1, 1, 1, 8)", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // The messages are cleared before each case, so the count covers only that note's
        // messages.
        reset_print();
        sonovar_test::parse(c.note);
        const std::vector<std::string> m = sonovar_test::messages();
        // A case with two messages expects the version warning at index 0 and the refusal at index
        // 1.
        const std::size_t expected = (c.first ? 1 : 0) + (c.second ? 1 : 0);
        ASSERT_EQ(expected, m.size()) << c.note << "\n" << sonovar_test::allMessages();
        if (c.first) {
            EXPECT_NE(std::string::npos, m[0].find(c.first)) << c.note;
        }
        if (c.second) {
            EXPECT_NE(std::string::npos, m[1].find(c.second)) << c.note;
        }
    }
    // Bits falling to 0 during the note: one warning, then 1 bit.
    reset_print();
    // Bits fall along a line from 8 to -2 over the 0.2 s note. Once they leave the range they are
    // clamped to 1 bit, with a single warning for the whole note.
    const Signal y =
        process("", "DECIMATE(0, 0, 0.2, 1, 1, maketable(\"line\", \"nonorm\", 100, 0,8, 1,-2), 0, 0, 1)",
                0.25)
            .left;
    int warnings = 0;
    for (const std::string &m : sonovar_test::messages())
        warnings += m.find("Bits must be between 1 and 16.") != std::string::npos;
    EXPECT_EQ(1, warnings);
    // Frame 8800 lies near the end of the 8,820-frame note, where the table is close to -2.
    ASSERT_GT(y.size(), 8800u);
    EXPECT_EQ(16384.0, y[8800]);  // 1000 at 1 bit: 0 + 16384
}

}  // namespace
