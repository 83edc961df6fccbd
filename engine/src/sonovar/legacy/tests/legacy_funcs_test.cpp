// The small legacy score functions against published and analytic values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "Instrument.h"
#include "Option.h"
#include "engine_fixture.h"
#include "ftable.h"
#include "hostile_paths.h"
#include "legacyfuncs.h"
#include "table_test_support.h"

using table_test::Args;
using table_test::call;

namespace {

using sonovar_test::said;

// Adds nothing to table_test::Fixture. call hands each m_ function the float array, count and
// double array that the direct calls further down build by hand.
class LegacyFunctions : public table_test::Fixture {};

TEST_F(LegacyFunctions, MidiNotesThroughPitchClass) {
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the value must match to
    // nearly full double precision.
    EXPECT_DOUBLE_EQ(call(m_cpsmidi, {60}), 261.6255653005987);
    // 69 is 8.09 in pitch class, whose fraction does not scale to exactly 0.75.
    EXPECT_DOUBLE_EQ(call(m_cpsmidi, {69}), 439.99999999999955);
    // Note numbers lose their fraction, so 64.9 acts as 64. They also wrap by 256, so 320 - 256 =
    // 64.
    EXPECT_EQ(call(m_cpsmidi, {64.9}), call(m_cpsmidi, {64}));
    EXPECT_EQ(call(m_cpsmidi, {320}), call(m_cpsmidi, {64}));
    // 316 wraps to 60, which is 8.00 in pitch class. Note 0 lies five octaves lower, at 3.00.
    EXPECT_EQ(call(m_pchmidi, {316}), 8.0);
    EXPECT_EQ(call(m_pchmidi, {0}), 3.0);
    // In octave form 69 is 8 + 9/12 = 8.75.
    EXPECT_NEAR(call(m_octmidi, {69}), 8.75, 1e-12);
    EXPECT_EQ(call(m_midipch, {8.0}), 60);
}

TEST_F(LegacyFunctions, Conversions) {
    // Each row is one argument, one conversion and its expected value. The loop below checks
    // relative error, so large and small results are held to the same share.
    struct Case {
        table_test::V arg;
        // Every legacy score function takes the float copies of its arguments, their count and the
        // double copies, and returns a double.
        double (*fn)(float *, int, double *);
        double expected;
    } cases[] = {
        {8.0, m_cpsoct, 261.6255653005987},
        {440.0, m_octcps, 8.75},
        {8.09, m_cpspch, 440.0},
        {8.5, m_pchoct, 8.06},
        {-6, m_ampdb, 0.5011872336272722},
        {0.5, m_dbamp, -6.020599913279624},
        {0.0, m_boost, 1.0},
        {"A4", m_octlet, 8.75},
        {"C4", m_cpslet, 261.6255653005987},
        {"A4", m_pchlet, 8.09},
    };
    // Single-precision arguments: relative agreement to a few parts in 1e6.
    for (const Case &c : cases) EXPECT_NEAR(call(c.fn, {c.arg}), c.expected, 1e-5 * std::fabs(c.expected));
    // Adding 0.07 to 8.00 moves up seven semitones within the octave, giving 8.07.
    EXPECT_NEAR(call(m_pchadd, {8.0, 0.07}), 8.07, 1e-9);
    // Up an octave, a sample lasts half as long.
    EXPECT_NEAR(call(m_translen, {2.0, 1.0}), 1.0, 1e-12);
}

// Wrong argument types or counts are not refused with -1. octlet of a number yields 8 with its
// usage line, cpslet with nothing yields 0, and translen with one argument hands that argument
// back after its usage line.
TEST_F(LegacyFunctions, NoteNamesMustBeStrings) {
    EXPECT_EQ(call(m_octlet, {3}), 8);
    EXPECT_TRUE(said("usage: octlet(\"pitch\"), where pitch is \"Ab3\", etc."));
    EXPECT_EQ(call(m_cpslet, {}), 0);
    EXPECT_EQ(call(m_translen, {4.0}), 4.0);
    EXPECT_TRUE(said("usage: translen(orig_length, transp)"));
}

TEST_F(LegacyFunctions, Arithmetic) {
    // Round adds 0.5 and truncates toward zero: 2.5 gives 3, -2.5 gives -2, and -1.7 becomes -1.2
    // and so -1.
    EXPECT_EQ(call(m_round, {2.5}), 3);
    EXPECT_EQ(call(m_round, {-2.5}), -2);
    EXPECT_EQ(call(m_round, {-1.7}), -1);
    EXPECT_EQ(call(m_trunc, {-2.7}), -2);
    // Mod keeps the sign of the dividend, as C's % does: -7 by 3 leaves -1.
    EXPECT_EQ(call(m_mod, {7, 3}), 1);
    EXPECT_EQ(call(m_mod, {-7, 3}), -1);
    // A zero divisor yields -1 with a message naming mod.
    EXPECT_EQ(call(m_mod, {7, 0}), -1);
    EXPECT_TRUE(said("mod"));
    // With no arguments, max yields a large negative value and min the same value positive.
    EXPECT_EQ(call(m_max, {}), -9.999999778196308e21);
    EXPECT_EQ(call(m_min, {}), 9.999999778196308e21);
    EXPECT_EQ(call(m_max, {1, 3, 2}), 3);
    EXPECT_EQ(call(m_min, {1, 3, 2}), 1);
    EXPECT_NEAR(call(m_log, {100}), 2, 1e-12);
    EXPECT_NEAR(call(m_ln, {M_E}), 1, 1e-6);
    EXPECT_EQ(call(m_pow, {2, 10}), 1024);
    EXPECT_EQ(call(m_abs, {-3.5}), 3.5);
}

TEST_F(LegacyFunctions, Wrap) {
    // Rows are value, modulus, expected. -1 by 3 folds up to 2, and a negative modulus gives
    // results at or below zero (7 by -3 gives -2). 6 by 3 gives 3, while 0 by 3 and 5 by 0.5 give
    // 0.
    const double cases[][3] = {{7, 3, 1},  {6, 3, 3},   {0, 3, 0},    {-1, 3, 2},  {5, 0.5, 0},
                               {-7, 3, 2}, {1e9, 7, 6}, {-7, -3, -1}, {7, -3, -2}, {0, -3, 0}};
    for (const auto &c : cases) EXPECT_EQ(call(m_wrap, {c[0], c[1]}), c[2]) << c[0] << " " << c[1];
}

TEST_F(LegacyFunctions, Arrays) {
    // Array 0 gets the three values after its number, and the count of stored values comes back.
    EXPECT_EQ(call(m_load_array, {0, 1, 2, 3}), 3);
    EXPECT_EQ(call(m_get_size, {0}), 3);
    EXPECT_EQ(call(m_get_array, {0, 1}), 2);
    EXPECT_EQ(call(m_get_array, {0, 10}), 0);  // item 3, never written
    EXPECT_EQ(call(m_get_sum, {0, 2}), 6);
    EXPECT_EQ(call(m_get_sum, {0, 9}), 0);
    // Index 300 into array 1 is refused, and array 1 stays unmade, so its size reads -1.
    EXPECT_EQ(call(m_put_array, {1, 300, 5}), -1);
    EXPECT_EQ(call(m_get_size, {1}), -1);
    EXPECT_EQ(call(m_put_array, {1, 4, 5}), 4);
    EXPECT_EQ(call(m_get_array, {1, 4}), 5);

    struct Case {
        std::initializer_list<table_test::V> args;
        double (*fn)(float *, int, double *);
    } refused[] = {
        {{32, 1}, m_get_array}, {{-1, 1}, m_put_array}, {{40, 1, 2}, m_load_array},
        {{2, 0}, m_get_array},  {{1, -1}, m_get_array}, {{1, -1, 5}, m_put_array},
    };
    // Each of these yields -1: array numbers 32, 40 and -1, an index into array 2 that was never
    // loaded, and negative indices.
    for (const Case &c : refused) EXPECT_EQ(call(c.fn, c.args), -1);
}

TEST_F(LegacyFunctions, FullArrayReadsStayInside) {
    std::vector<table_test::V> values;
    table_test::Legacy l({3});
    for (int i = 0; i < 300; ++i) {
        // The 300 values after the array number go into both the float and the double copies, as
        // the function receives both.
        l.pp[1 + i] = i;
        l.p[1 + i] = i;
    }
    // Only 256 values are kept and that count is returned. Index 1000 then reads the last kept
    // value, 255, and the sum over 256 items is 0 + 1 + ... + 255 = 32640.
    EXPECT_EQ(m_load_array(l.p.data(), 301, l.pp.data()), 256);
    EXPECT_EQ(call(m_get_array, {3, 1000}), 255);
    EXPECT_EQ(call(m_get_sum, {3, 256}), 255 * 256 / 2);
}

// The C standard's example generator: next = next * 1103515245 + 12345,
// value (next / 65536) % 32768.
TEST_F(LegacyFunctions, SeededRandomFollowsTheExampleGenerator) {
    uint32_t next = 1;
    // Mirrors that generator in 32-bit unsigned arithmetic, whose wraparound matches the
    // example's.
    auto example = [&next]() {
        next = next * 1103515245u + 12345u;
        return static_cast<int>((next / 65536) % 32768);
    };
    call(m_srand, {1});
    // random maps each raw value v in 0..32767 to v / 32768, since (v / 16384 - 1) * 0.5 + 0.5
    // reduces to that.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call(m_random, {}), (example() / 16384.0 - 1.0) * 0.5 + 0.5);
    call(m_srand, {1});
    // rand maps to v / 16384 - 1 instead. The first raw value after seed 1 is 16838, and 16838 /
    // 16384 - 1 = 0.0277099609375.
    EXPECT_EQ(call(m_rand, {}), 0.0277099609375);
    // Reseeding with the same value repeats the sequence.
    call(m_srand, {3});
    const double a = call(m_random, {});
    call(m_srand, {3});
    EXPECT_EQ(call(m_random, {}), a);
}

TEST_F(LegacyFunctions, RandomRanges) {
    for (int i = 0; i < 200; ++i) {
        // irand(2, 4) stays within both bounds, trand(4) yields whole numbers from 0 to 4, and
        // trand(-3, 2) never yields its lower bound over 200 draws.
        const double v = call(m_irand, {2, 4});
        EXPECT_GE(v, 2);
        EXPECT_LE(v, 4);
        const double t = call(m_trand, {4});
        EXPECT_EQ(t, std::trunc(t));
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 4);
        EXPECT_NE(call(m_trand, {-3, 2}), -3);
    }
    // With no arguments, irand yields -1 and its usage line.
    EXPECT_EQ(call(m_irand, {}), -1);
    EXPECT_TRUE(said("Usage: irand([min,] max)"));
}

TEST_F(LegacyFunctions, Picks) {
    for (int i = 0; i < 50; ++i) {
        // Arguments come as value, probability pairs. Value 2 has probability 0, so every pick is
        // 1.
        EXPECT_EQ(m_pickwrand(Args{1, 1, 2, 0}.data(), 4), 1);
        const double v = m_pickrand(Args{5, 6, 7}.data(), 3);
        EXPECT_TRUE(v == 5 || v == 6 || v == 7);
    }
    // An odd count yields the lone value with a warning. pickrand refuses both no values and a
    // string argument with -1.
    EXPECT_EQ(m_pickwrand(Args{9}.data(), 1), 9);
    EXPECT_TRUE(said("Arguments must be in <value, probability> pairs!"));
    EXPECT_EQ(m_pickrand(Args{}.data(), 0), -1);
    EXPECT_TRUE(said("Must have at least one value to choose from!"));
    EXPECT_EQ(m_pickrand(Args{"x"}.data(), 1), -1);
}

TEST_F(LegacyFunctions, Spray) {
    // Table 2 holds 4 slots and uses seed 7, and four draws give each of 0 to 3 once.
    EXPECT_EQ(call(m_spray_init, {2, 4, 7}), 0);
    std::vector<int> seen(4, 0);
    for (int i = 0; i < 4; ++i) {
        const int v = static_cast<int>(call(m_get_spray, {2}));
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        ++seen[v];
    }
    EXPECT_EQ(seen, std::vector<int>(4, 1));  // each slot once per cycle
    EXPECT_EQ(call(m_get_spray, {5}), -1);
    EXPECT_TRUE(said("Spray table number 5 was not initialized."));
    // Table number 40 and size 600 are both refused.
    EXPECT_EQ(call(m_spray_init, {40, 4, 1}), -1);
    EXPECT_EQ(call(m_spray_init, {1, 600, 1}), -1);
    EXPECT_TRUE(said("Spray table size must be between 2 and 512."));
}

TEST_F(LegacyFunctions, ControlRate) {
    // resetval holds the control rate. A refused rate leaves it as it was.
    const int before = resetval;
    EXPECT_EQ(call(m_control_rate, {0}), -1);
    EXPECT_TRUE(said("Control rate must be greater than 0!"));
    EXPECT_EQ(resetval, before);
    EXPECT_EQ(call(m_control_rate, {441}), 0);
    EXPECT_EQ(resetval, 441);
    EXPECT_TRUE(said("Control rate set to 441 updates per second."));
    // Leaves the rate at 1000 for the tests that run after this one.
    call(m_control_rate, {1000});
}

TEST_F(LegacyFunctions, PrintingGoesToTheMessageBuffer) {
    // Values print with eight decimals.
    call(m_print, {0.5});
    EXPECT_TRUE(said("Value = 0.50000000\n"));
    reset_print();
    // Strings and numbers join into one line, with numbers printed without trailing zeros: 1.5 and
    // 2.
    call(m_str_num, {"a=", 1.5, "b=", 2, "end"});
    ASSERT_EQ(sonovar_test::messages().size(), 1u);
    EXPECT_EQ(sonovar_test::messages()[0], "a=1.5b=2end\n");
    // Labels of a megabyte each are written as far as the buffer has room
    // outside the 2 KB kept for errors, then the cut mark and the newline
    // the line ends with.
    reset_print();
    const std::string megabyte(1 << 20, 'm');
    table_test::Legacy labels({megabyte.c_str()});
    // Odd positions hold the number i and even ones repeat the megabyte label's double, so the
    // labels alone would far exceed the buffer.
    for (int i = 0; i < 1000; ++i) labels.pp[i] = i % 2 ? i : labels.pp[0];
    m_str_num(labels.p.data(), 1000, labels.pp.data());
    ASSERT_EQ(sonovar_test::messages().size(), 1u);
    // 32768 - 2048 - 12 = 30708 letters reach the buffer before the cut mark.
    EXPECT_EQ(sonovar_test::messages()[0], std::string(32768 - 2048 - 12, 'm') + " ...(cut)\n");
    // stringify hands back the same double that the legacy arrays carry for that string.
    EXPECT_EQ(call(m_stringify, {"abc"}), table_test::Legacy({"abc"}).pp[0]);
    // print_on returns 1 and sets the level to its argument. print_off returns 0 and sets the
    // level to 0. Level 5 is put back afterwards.
    EXPECT_EQ(call(m_print_on, {3}), 1);
    EXPECT_EQ(Option::print(), 3);
    EXPECT_EQ(call(m_print_off, {}), 0);
    EXPECT_EQ(Option::print(), 0);
    Option::print(5);
}

TEST_F(LegacyFunctions, LineShortcutsFillTableOne) {
    // A line size of 1 is refused, while 100 makes table 1 hold 100 slots.
    EXPECT_EQ(call(m_setline_size, {1}), -1);
    EXPECT_EQ(call(m_setline_size, {100}), 0);
    // A line from (0, 0) to (1, 1) puts 0.5 halfway along, at slot 50.
    EXPECT_EQ(call(m_setline, {0, 0, 1, 1}), 0);
    EXPECT_EQ(fsize(1), 100);
    EXPECT_NEAR(floc(1)[50], 0.5, 1e-6);
    EXPECT_EQ(call(m_setexp, {0, 1, 1, 0.01}), 0);
    // 1 down to 0.01 over 100 slots: a constant ratio per slot.
    EXPECT_NEAR(floc(1)[50], std::pow(0.01, 0.5) / 1.0, 1e-4);
    // Over 2 slots, times 0, 1, 3 give the counts (int)(1/3 x 2) = 0 and
    // (int)(2/3 x 2) = 1: a segment of no slot is refused, table 1 kept.
    call(m_setline_size, {2});
    const double *before = floc(1);
    reset_print();
    EXPECT_EQ(call(m_setexp, {0, 1, 1, 0.001, 3, 1}), -1);
    EXPECT_TRUE(said("Bad time argument."));
    EXPECT_EQ(floc(1), before);
    // Leaves the line size at 1000 for later tests.
    call(m_setline_size, {1000});
}

TEST_F(LegacyFunctions, PitchAnalysisFiles) {
    char name[] = "/tmp/pchanal_XXXXXX";
    const int fd = mkstemp(name);
    // Two frames of float pitch and amplitude, written raw.
    const float frames[] = {440, 0.5, 220, 0.25};
    ASSERT_EQ(write(fd, frames, sizeof frames), static_cast<ssize_t>(sizeof frames));
    close(fd);
    // Frame 1's pitch is 220 and frame 0's amplitude is 0.5. Frame 2 lies past the end and -1 is
    // no frame, so both yield -1.
    EXPECT_EQ(call(m_getpch, {name, 1}), 220);
    EXPECT_EQ(call(m_getamp, {name, 0}), 0.5);
    EXPECT_EQ(call(m_getpch, {name, 2}), -1);
    EXPECT_TRUE(said("Bad read on pchanal file"));
    EXPECT_EQ(call(m_getamp, {name, -1}), -1);
    unlink(name);
    EXPECT_EQ(call(m_getpch, {"/nonexistent/file", 0}), -1);
    EXPECT_TRUE(said("Can't open pitch analysis file"));
    // Only regular files: a FIFO would hold the score and standard input
    // would be taken from the host.
    hostile::expectReadsOnlyRegularFiles([](const std::string &file) {
        reset_print();
        // A result other than -1, or a refusal without the open-failure message, counts as the
        // file having been read.
        return call(m_getpch, {file.c_str(), 0}) != -1 || !said("Can't open pitch analysis file");
    });
}

}  // namespace
