// Pitch and level conversions against equal temperament and decibel values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Option.h"
#include "message.h"
#include "ugens.h"

namespace {

// The reference tuning puts MIDI 69 at 440 Hz and scales by 2^(1/12) per semitone, so note 60
// gives 440 x 2^(-9/12) = 261.6256 Hz.
double equaltempered(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

TEST(Pitch, MidiNotesThroughPitchClassAreEqualTempered) {
    // The note takes the detour through pitch-class notation, whose two
    // decimals carry a little rounding: within 1e-12 relative.
    for (int n = 0; n < 128; ++n) {
        const double hz = cpspch(pchmidi(static_cast<unsigned char>(n)));
        // Dividing by the reference makes the 1e-12 bound relative, so it holds equally across the
        // whole range of notes.
        EXPECT_NEAR(hz / equaltempered(n), 1.0, 1e-12) << "note " << n;
    }
    EXPECT_NEAR(cpspch(pchmidi(60)), 261.6255653005987, 1e-12);
    // 8.09's fraction is 0.08999999999999986 in binary: 1 ulp-ish below 440.
    EXPECT_DOUBLE_EQ(cpspch(8.09), 439.99999999999955);
    EXPECT_NEAR(cpspch(8.09), 440.0, 1e-12);
}

TEST(Pitch, OctaveNotation) {
    EXPECT_NEAR(cpsoct(8.0), 261.6255653005987, 1e-12);
    EXPECT_NEAR(cpsoct(8.75), 440.0, 1e-13);
    EXPECT_NEAR(octcps(440.0), 8.75, 1e-14);
    for (int n = 21; n <= 108; ++n)  // the piano
        EXPECT_NEAR(cpsoct(octmidi(static_cast<unsigned char>(n))) / equaltempered(n), 1.0, 1e-13);
    EXPECT_NEAR(pchcps(440.0), 8.09, 1e-12);
}

TEST(Pitch, PitchClassArithmetic) {
    // Note 0 lies five octaves below middle C's 8.00, so it lands on octave 3 with pitch class 0.
    EXPECT_DOUBLE_EQ(pchmidi(0), 3.0);
    // The conversion to unsigned char keeps only the low 8 bits, so 316 becomes 316 - 256 = 60.
    EXPECT_DOUBLE_EQ(pchmidi(static_cast<unsigned char>(316)), pchmidi(60));
    EXPECT_NEAR(pchmidi(60), 8.0, 1e-14);
    // midipch returns a whole number, so exact equality is tested rather than a tolerance.
    EXPECT_EQ(midipch(8.09), 69.0);
    EXPECT_EQ(midipch(8.0), 60.0);
    EXPECT_NEAR(pchoct(8.5), 8.06, 1e-14);
    EXPECT_NEAR(octpch(8.06), 8.5, 1e-14);
    EXPECT_NEAR(octpch(8.12), 9.0, 1e-13);  // a twelfth semitone runs into the next octave
}

TEST(Pitch, HugeValuesConvertWithoutFault) {
    // Score text can pass any number; the octave split must stay defined.
    EXPECT_TRUE(std::isinf(cpspch(1e300)));
    // A NaN input must come out as NaN rather than fault.
    EXPECT_TRUE(std::isnan(cpspch(NAN)));
    // A huge negative pitch must still give a finite, hugely negative note.
    EXPECT_LT(midipch(-1e300), -1e299);
}

struct NoteName {
    const char *text;
    double oct;
    bool valid;
};

TEST(Pitch, NoteNames) {
    const NoteName cases[] = {
        {"A4", 8.75, true},
        {"C4", 8.0, true},
        {"Bbb3", 7.75, true},
        {"C 4 50", 8.0 + 50.0 / 1200.0, true},
        {"D#4 -25", 8.0 + 3.0 / 12 - 25.0 / 1200, true},
        {"F x 5", 9.0 + 7.0 / 12, true},
        {"Cb4", 8.0 - 1.0 / 12, true},
        {"B#4", 9.0, true},
        {"C4 101", 8.0, false},
        {"c4", 8.0, false},
        {"H4", 8.0, false},
        {"C4 5 ", 8.0, false},
        {"", 8.0, false},
        {"A", 8.0, false},
        {"   ", 8.0, false},
        {"C4 +", 8.0, false},
        {"C4 99999999999999999999", 8.0, false},
    };
    Option::print(5);
    for (const NoteName &c : cases) {
        // Clearing before each case keeps one name's warning from being counted against the next.
        MMPrint::clear();
        EXPECT_NEAR(octlet(c.text), c.oct, 1e-14) << '"' << c.text << '"';
        char buf[512];
        const size_t n = MMPrint::snapshot(buf, sizeof buf);
        const std::string said(buf, n);
        const std::string expected = std::string("Invalid pitch representation \"") + c.text + "\".";
        // A valid name must leave no warning, and an invalid one must leave exactly this quoted
        // message.
        EXPECT_EQ(said.find(expected) != std::string::npos, !c.valid) << '"' << c.text << '"';
    }
    MMPrint::clear();
    EXPECT_NEAR(cpslet("A4"), 440.0, 1e-12);
    EXPECT_NEAR(pchlet("A4"), 8.09, 1e-12);
}

TEST(Level, Decibels) {
    // -6 dB gives 10^(-6/20) = 0.50119.
    EXPECT_DOUBLE_EQ(ampdb(-6.0f), 0.5011872336272722);
    EXPECT_DOUBLE_EQ(ampdb(0.0f), 1.0);
    EXPECT_DOUBLE_EQ(ampdb(20.0f), 10.0);
    EXPECT_DOUBLE_EQ(dbamp(0.5f), -6.020599913279624);
    // The sign of the amplitude is ignored, so -0.5 reads like 0.5.
    EXPECT_DOUBLE_EQ(dbamp(-0.5f), -6.020599913279624);
    EXPECT_TRUE(std::isinf(dbamp(0.0f)));
}

TEST(Level, ConstantPowerBoost) {
    EXPECT_FLOAT_EQ(boost(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(boost(1.0f), 1.0f);
    // At the centre each linear gain is 0.5, and sqrt(2) brings each back to 0.707.
    EXPECT_FLOAT_EQ(boost(0.5f), 1.4142135f);
    // Boosted linear pan gains keep the summed power at 1.
    for (float p = 0.0f; p <= 1.0f; p += 0.125f) {
        const double b = boost(p);
        // With p = 0.5 and b = 1.41421, each side is 0.7071, whose square is 0.5, and the two
        // squares sum to 1.
        EXPECT_NEAR((b * p) * (b * p) + (b * (1 - p)) * (b * (1 - p)), 1.0, 1e-6);
    }
}

}  // namespace
