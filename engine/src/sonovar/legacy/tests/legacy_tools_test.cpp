// Tools over numbered function tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "diskunits.h"
#include "engine_fixture.h"
#include "ftable.h"
#include "gen/gen.h"
#include "hostile_paths.h"
#include "legacyfuncs.h"
#include "plot.h"
#include "table_test_support.h"

using table_test::call;

namespace {

using sonovar_test::said;
using table_test::slot;

// Adds fill, which puts exact values into a slot through generator 2 so each test starts from
// known numbers.
class TableTools : public table_test::Fixture {
protected:
    // Slot `s` holds exactly `values` (gen 2 stores them unnormalised).
    static void fill(int s, std::initializer_list<double> values) {
        // The p-fields are slot, generator 2 and size. The values follow from index 3 in both the
        // float and the double copies.
        table_test::Legacy l({s, 2, static_cast<int>(values.size())});
        int n = 3;
        for (double v : values) {
            l.p[n] = static_cast<float>(v);
            l.pp[n++] = v;
        }
        if (values.size() == 1) {  // one value alone would name a data file
            l.p[n] = 0;
            l.pp[n++] = 0;
        }
        // A refused fill stops the test, since none of its expected values would then hold.
        ASSERT_GE(makegen(l.p.data(), n, l.pp.data()), 0);
    }
};

// Reads a whole file into one string for comparing dump output.
std::string readFile(const std::string &name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(TableTools, AddAndMultiply) {
    fill(1, {0, 1, 2, 3});
    fill(2, {1, 1, 1, 1, 1, 1, 1, 1});
    // The result takes the longer size, 8. The 4-slot table is stretched by linear interpolation
    // to 0, 0.5, ..., 3, 3 and added to the ones.
    EXPECT_EQ(call(m_addgens, {3, 1, 2}), 8);
    EXPECT_EQ(slot(3), (std::vector<double>{1, 1.5, 2, 2.5, 3, 3.5, 4, 4}));
    // A fourth argument of 1 scales the sum so its peak, 4, becomes 1.
    EXPECT_EQ(call(m_addgens, {3, 1, 2, 1}), 8);
    EXPECT_EQ(slot(3), (std::vector<double>{0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1, 1}));
    fill(4, {0, 0, 0, 0});
    // Multiplying by the zeros of slot 4 gives zeros at size 4.
    EXPECT_EQ(call(m_multgens, {5, 1, 4, 1}), 4);
    EXPECT_EQ(slot(5), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(TableTools, CombineRefusals) {
    // The rows cover a zero source, sources out of range, destinations 300 and -2, and a source
    // slot that holds no table.
    fill(1, {0, 1});
    struct Case {
        std::initializer_list<table_test::V> args;
        const char *message;
    } cases[] = {
        {{0, 1, 1}, "Gen number pfields cannot be zero."},
        {{3, 300, 1}, "Gen number 300 out of range."},
        {{3, 1, -4}, "Gen number -4 out of range."},
        {{300, 1, 1}, "No more simultaneous function tables available."},
        {{-2, 1, 1}, "No more simultaneous function tables available."},
        {{3, 1, 77}, "Gen number 77 doesn't exist."},
    };
    for (const Case &c : cases) {
        reset_print();
        // Each refusal yields -1 and its own message.
        EXPECT_EQ(call(m_addgens, c.args), -1) << c.message;
        EXPECT_TRUE(said(c.message)) << c.message;
    }
}

TEST_F(TableTools, CopyResamples) {
    fill(1, {0, 1, 2, 3});
    // A fourth argument of 0 repeats each value. Leaving it out interpolates linearly, with the
    // last slot repeating 3.
    EXPECT_EQ(call(m_copygen, {2, 1, 8, 0}), 8);
    EXPECT_EQ(slot(2), (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(call(m_copygen, {2, 1, 8}), 8);
    EXPECT_EQ(slot(2), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3}));
    // Size 0, interpolation type 2, destinations 300 and -1, and an empty source are all refused
    // with -1.
    EXPECT_EQ(call(m_copygen, {2, 1, 0}), -1);
    EXPECT_EQ(call(m_copygen, {2, 1, 8, 2}), -1);
    EXPECT_EQ(call(m_copygen, {300, 1}), -1);
    EXPECT_EQ(call(m_copygen, {-1, 1}), -1);
    EXPECT_EQ(call(m_copygen, {2, 88}), -1);
    EXPECT_TRUE(said("No function table defined for slot 88."));
}

TEST_F(TableTools, Shift) {
    fill(1, {1, 2, 3, 4});
    // Shifting by 1 rotates right, moving the last value to the front, and -1 rotates left.
    EXPECT_EQ(call(m_shiftgen, {1, 1}), 4);
    EXPECT_EQ(slot(1), (std::vector<double>{4, 1, 2, 3}));
    fill(1, {1, 2, 3, 4});
    call(m_shiftgen, {1, -1});
    EXPECT_EQ(slot(1), (std::vector<double>{2, 3, 4, 1}));
    const double *before = floc(1);
    // A shift by the whole size only warns, returns the size and keeps the same table. A shift of
    // one more than the size is refused.
    EXPECT_EQ(call(m_shiftgen, {1, 4}), 4);
    EXPECT_TRUE(said("Your shift of 4 has no effect on the table!"));
    EXPECT_EQ(floc(1), before);
    EXPECT_EQ(call(m_shiftgen, {1, 5}), -1);
    EXPECT_TRUE(said("You can't shift by more than the table size."));
}

TEST_F(TableTools, PointwiseChanges) {
    fill(1, {0, 0.25, 1});
    // Inversion turns each value v into max + min - v, so 0, 0.25, 1 gives 1, 0.75, 0.
    call(m_invertgen, {1});
    EXPECT_EQ(slot(1), (std::vector<double>{1, 0.75, 0}));
    fill(1, {0.74, 0.75, -0.25, -1.25});
    // Quantizing rounds to the nearest multiple, with halves going away from zero. 0.75 / 0.5 =
    // 1.5 gives 1, and -1.25 / 0.5 = -2.5 gives -1.5.
    call(m_quantizegen, {1, 0.5});
    EXPECT_EQ(slot(1), (std::vector<double>{0.5, 1, -0.5, -1.5}));
    EXPECT_EQ(call(m_quantizegen, {1, 0}), -1);
    EXPECT_TRUE(said("Quantum must be greater than zero."));
    fill(1, {1, 2, 3});
    call(m_reversegen, {1});
    EXPECT_EQ(slot(1), (std::vector<double>{3, 2, 1}));
    // offsetgen adds and scalegen multiplies. Slot 0 holds no table in this test, so scaling it is
    // refused.
    call(m_offsetgen, {1, 1});
    EXPECT_EQ(slot(1), (std::vector<double>{4, 3, 2}));
    call(m_scalegen, {1, 0.5});
    EXPECT_EQ(slot(1), (std::vector<double>{2, 1.5, 1}));
    EXPECT_EQ(call(m_scalegen, {0, 2}), -1);
}

TEST_F(TableTools, DumpToMessagesOrFile) {
    fill(6, {0.5, 2});
    // Without a file the dump goes to the message buffer, one message per line, with values at six
    // decimals.
    EXPECT_EQ(call(m_fdump, {6}), 0);
    EXPECT_EQ(sonovar_test::messages(),
              (std::vector<std::string>{"Dumping function table 6...\n", "0 0.500000\n", "1 2.000000\n"}));
    hostile::Paths p;
    const std::string name = p.fresh("fdump");
    // With a file name, the same lines go to that file.
    EXPECT_EQ(call(m_fdump, {6, name.c_str()}), 0);
    EXPECT_EQ(readFile(name), "Dumping function table 6...\n0 0.500000\n1 2.000000\n");
    EXPECT_EQ(call(m_fdump, {44}), -1);
    EXPECT_TRUE(said("You must make a gen before dumping it!"));
}

// Slot 0 is a table as makegen leaves it: every tool but the sum and the
// product reads and writes it.
TEST_F(TableTools, SlotZeroIsATableLikeAnyOther) {
    // The cases run in order, each on the table the one before left behind.
    fill(0, {7, 8, 9});
    struct Case {
        double (*fn)(float *, int, double *);
        std::initializer_list<table_test::V> args;
        int slot;
        std::vector<double> values;
    } cases[] = {
        {m_offsetgen, {0, 1}, 0, {8, 9, 10}},  {m_scalegen, {0, 2}, 0, {16, 18, 20}},
        {m_invertgen, {0}, 0, {20, 18, 16}},   {m_reversegen, {0}, 0, {16, 18, 20}},
        {m_shiftgen, {0, 1}, 0, {20, 16, 18}}, {m_quantizegen, {0, 3}, 0, {21, 15, 18}},
        {m_copygen, {2, 0}, 2, {21, 15, 18}},  {m_copygen, {0, 2, 6, 0}, 0, {21, 21, 15, 15, 18, 18}},
    };
    for (const Case &c : cases) {
        reset_print();
        // Every tool returns the size it wrote. Quantizing 20, 16, 18 by 3 gives 21, 15, 18, and
        // copying slot 2 back at size 6 with no interpolation doubles each value.
        EXPECT_EQ(call(c.fn, c.args), static_cast<double>(c.values.size())) << sonovar_test::allMessages();
        EXPECT_EQ(slot(c.slot), c.values);
    }
    reset_print();
    // The sum still refuses slot 0 as a source, with the same message as other zero sources.
    EXPECT_EQ(call(m_addgens, {3, 0, 2}), -1);
    EXPECT_TRUE(said("Gen number pfields cannot be zero."));
}

// A slot argument that is not a number names no slot: every tool refuses it
// as makegen does, with -1 and every table kept, whether the slot is the one
// it would change or one it reads (as an int, NaN would be slot 0), and so do
// sampfunc and sampfunci. Infinite and huge slots are refused already, each
// with the tool's own message.
TEST_F(TableTools, EveryToolRefusesASlotThatIsNotANumber) {
    using Fn = double (*)(float *, int, double *);
    const double bad = 1234.5;  // stands for the slot under test
    const struct {
        const char *name;
        Fn fn;
        std::vector<double> args;
    } cases[] = {
        {"offsetgen", m_offsetgen, {bad, 10}},
        {"scalegen", m_scalegen, {bad, 2}},
        {"invertgen", m_invertgen, {bad}},
        {"reversegen", m_reversegen, {bad}},
        {"shiftgen", m_shiftgen, {bad, 1}},
        {"shiftgen by 0", m_shiftgen, {bad, 0}},
        {"quantizegen", m_quantizegen, {bad, 0.5}},
        {"copygen into", m_copygen, {bad, 1}},
        {"copygen from", m_copygen, {2, bad}},
        {"copygen from, resized", m_copygen, {2, bad, 6, 0}},
        {"addgens into", m_addgens, {bad, 1, 2}},
        {"addgens from a", m_addgens, {3, bad, 2}},
        {"addgens from b", m_addgens, {3, 1, bad}},
        {"multgens into", m_multgens, {bad, 1, 2}},
        {"multgens from a", m_multgens, {3, bad, 2}},
        {"multgens from b", m_multgens, {3, 1, bad}},
        {"fdump", m_fdump, {bad}},
        {"fplot", m_fplot, {bad, 3}},
        {"sampfunc", m_sampfunc, {bad, 2}},
        {"sampfunci", m_sampfunci, {bad, 1.5}},
    };
    // The slot values tried are NaN of both signs, both infinities, and plus and minus 1e10.
    const double nan = std::nan("");
    for (const auto &c : cases) {
        for (const double slotValue : {nan, -nan, HUGE_VAL, -HUGE_VAL, 1.0e10, -1.0e10}) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(slotValue));
            // Arguments are written from index 0 into the float and double copies together, with
            // the slot under test taking each value in turn.
            table_test::Legacy l({});
            l.n = 0;
            for (const double a : c.args) {
                l.pp[l.n] = a == bad ? slotValue : a;
                l.p[l.n] = static_cast<float>(l.pp[l.n]);
                ++l.n;
            }
            // The three tables are made fresh each round. Every slot's pointer and contents are
            // then recorded before the call.
            fill(0, {1, 2, 3});
            fill(1, {4, 5});
            fill(2, {6, 7, 8, 9});
            std::vector<const double *> tables;
            std::vector<std::vector<double>> values;
            for (int s = 0; s < kMaxGenSlots; ++s) {
                tables.push_back(floc(s));
                values.push_back(slot(s));
            }
            reset_print();
            EXPECT_EQ(c.fn(l.p.data(), l.n, l.pp.data()), -1) << sonovar_test::allMessages();
            // Only NaN gets makegen's message. The other values are refused with each tool's own.
            if (std::isnan(slotValue)) {
                EXPECT_TRUE(said("No more simultaneous function tables available!"))
                    << sonovar_test::allMessages();
            }
            // The same tables, not copies of them, holding what they held.
            for (int s = 0; s < kMaxGenSlots; ++s) {
                EXPECT_EQ(floc(s), tables[static_cast<std::size_t>(s)]) << "slot " << s;
                EXPECT_EQ(slot(s), values[static_cast<std::size_t>(s)]) << "slot " << s;
            }
        }
    }
}

// Each line of a dump to the messages is whole, as in the file: 3e38 in
// single precision, squared, printed as python3 prints it with "%d %.6f".
TEST_F(TableTools, DumpLinesAreWhole) {
    // 3e38 still fits single precision, but the tables hold doubles, so the product of about 9e76
    // stays far beyond float range and prints with many digits.
    fill(1, {3.0e38, 1});
    ASSERT_EQ(call(m_scalegen, {1, 3.0e38}), 2);
    const std::vector<std::string> lines{
        "Dumping function table 1...\n",
        "0 90000000329865345768935580290503064154605758764342277102584795732315926953984.000000\n",
        "1 300000000549775575777803994281145270272.000000\n"};
    reset_print();
    // The message lines must equal the file's lines exactly.
    EXPECT_EQ(call(m_fdump, {1}), 0);
    EXPECT_EQ(sonovar_test::messages(), lines);
    hostile::Paths p;
    const std::string name = p.fresh("whole");
    EXPECT_EQ(call(m_fdump, {1, name.c_str()}), 0);
    EXPECT_EQ(readFile(name), lines[0] + lines[1] + lines[2]);
}

// A dump of a slot never made is refused before its file is opened: no file
// is made, none emptied, even with clobber.
TEST_F(TableTools, RefusedDumpLeavesTheFileAlone) {
    hostile::Paths p;
    const std::string made = p.fresh("new.txt"), kept = p.fresh("keep.txt");
    // kept starts with 17 bytes that must survive.
    std::ofstream(kept) << "seventeen bytes.\n";
    EXPECT_EQ(call(m_fdump, {40, made.c_str()}), -1);
    EXPECT_TRUE(said("You must make a gen before dumping it!"));
    // access fails, so no file was made.
    EXPECT_NE(access(made.c_str(), F_OK), 0);
    // clobber is turned back off right after the call so the setting reaches no later call.
    Option::clobber(true);
    EXPECT_EQ(call(m_fdump, {40, kept.c_str()}), -1);
    Option::clobber(false);
    EXPECT_EQ(readFile(kept), "seventeen bytes.\n");
}

// A dump replaces a file only with clobber, never through a link, and never
// waits on a FIFO.
TEST_F(TableTools, DumpFileKeepsToTheRuleForWriting) {
    fill(6, {0.5, 2});
    // Called for each path and clobber setting tried. It returns whether the dump succeeded, and
    // clobber is reset each time.
    hostile::expectWritesByTheRule([](const std::string &path, bool clobber) {
        Option::clobber(clobber);
        const bool wrote = call(m_fdump, {6, path.c_str()}) == 0;
        Option::clobber(false);
        return wrote;
    });
}

TEST_F(TableTools, TextPlotOfASine) {
    // 512 slots of one sine cycle.
    call(makegen, {7, 10, 512, 1});
    char name[] = "/tmp/fplot_XXXXXX";
    const int fd = mkstemp(name);
    // Flushing before and after swapping descriptor 1 keeps buffered output on the right side of
    // the redirect.
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(fd, 1);
    EXPECT_EQ(call(m_fplot, {7}), 0);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    unlink(name);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[11], std::string(79, '-'));
    for (const std::string &l : lines) EXPECT_LE(l.size(), 79u);
}

TEST_F(TableTools, GnuplotPlotText) {
    call(makegen, {7, 2, 2, 0.5, 1});
    // DISPLAY is unset so the script targets the dumb terminal, and it is put back afterwards if
    // it was set.
    const char *was = std::getenv("DISPLAY");
    const std::string saved = was ? was : "";
    unsetenv("DISPLAY");
    // A second argument of 3 with a style gives a gnuplot script, kept by last_plot_text, with the
    // table's points inline and ended by e.
    ASSERT_EQ(call(m_fplot, {7, 3, "with points"}), 0);
    EXPECT_EQ(last_plot_text(),
              "set term dumb\nset title \"Function 7\"\nset grid\nplot '-' notitle with points\n"
              "0 0.500000\n1 1.000000\ne\n");
    if (was) setenv("DISPLAY", saved.c_str(), 1);
    // A style holding a newline is refused.
    EXPECT_EQ(call(m_fplot, {7, 3, "with points\n!sh"}), -1);
    EXPECT_EQ(call(m_fplot, {8, 3}), -1);
    EXPECT_TRUE(said("You must make a gen before plotting it!"));
}

TEST_F(TableTools, ResampleHelper) {
    const double old[] = {0, 1, 2, 3};
    // The caller owns the new array and frees it with delete[]. Linear interpolation stretches 4
    // values to 8, repeating the last.
    double *up = resample_gen(old, 4, 8, LINEAR_INTERP);
    const double expected[] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(up[i], expected[i]);
    delete[] up;
    // A new size of 0 yields nullptr.
    EXPECT_EQ(resample_gen(old, 4, 0, NO_INTERP), nullptr);
}

}  // namespace
