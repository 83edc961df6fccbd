// Table queries, copies, dumps and plots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <fstream>
#include <sstream>

#include "engine_fixture.h"
#include "hostile_paths.h"
#include "plot.h"
#include "table_test_support.h"
#include "tables.h"

using table_test::Args;
using table_test::Table;

namespace {

using sonovar_test::said;

// Adds `literal`, which builds small tables whose values sit exactly in consecutive slots, to the
// shared table fixture.
class TableQuery : public table_test::Fixture {
protected:
    // A table holding exactly `values`, by straight segments of one slot.
    static Handle literal(std::initializer_list<double> values) {
        // The slots are three leading arguments (type, "nonorm", length), then each value, with a
        // segment length of 1 before every value after the first. That uses 2n + 2 slots, one
        // fewer than allocated. For {-2, 5, 1} the list is linebrk, nonorm, 3, -2, 1, 5, 1, 1 and
        // i ends at 8.
        std::vector<Arg> args(3 + 2 * values.size());
        args[0] = "linebrk";
        args[1] = "nonorm";
        args[2] = static_cast<int>(values.size());
        int i = 3;
        for (double v : values) {
            // A length of one slot between neighbouring values puts value k at element k, with no
            // points in between.
            if (i > 3) args[i++] = 1;
            args[i++] = v;
        }
        // Passes the count actually filled, i, so the spare last slot is never read.
        return maketable(args.data(), i);
    }
};

// Reads the whole file into one string, so a test can compare a dump byte for byte.
std::string readFile(const std::string &name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(TableQuery, LengthAndBounds) {
    // The time/value pairs (0, 1) and (1, 0) ramp from 1 down to 0 over 1000 elements, so element
    // 999 is 0.
    Table line(maketable(Args{"line", 1000, 0, 1, 1, 0}.data(), 6));
    EXPECT_EQ(tablelen(Args{line.h}.data(), 1), 1000);
    Table t(literal({-2, 5, 1}));
    EXPECT_EQ(tablemin(Args{t.h}.data(), 1), -2);
    EXPECT_EQ(tablemax(Args{t.h}.data(), 1), 5);
    // The number 3 is not a handle, so the call reports the error and returns -1 instead of a
    // length.
    EXPECT_EQ(tablelen(Args{3}.data(), 1), -1);
    EXPECT_TRUE(said("Argument must be a valid table handle."));
    reset_print();
    EXPECT_EQ(tablelen(Args{t.h, t.h}.data(), 2), -1);
    EXPECT_TRUE(said("Takes only one argument: a valid table handle."));
    double lo, hi;
    // With no values, the bounds keep their starting extremes: lo above any value and hi below any
    // value.
    get_table_bounds(nullptr, 0, lo, hi);
    EXPECT_EQ(lo, DBL_MAX);
    EXPECT_EQ(hi, -DBL_MAX);
    EXPECT_TRUE(is_table(t.field()));
}

TEST_F(TableQuery, SampleByElementOrPosition) {
    Table t(maketable(Args{"line", 1000, 0, 1, 1, 0}.data(), 6));
    // With "nointerp" the position 3.7 truncates to element 3.
    EXPECT_EQ(samptable(Args{t.h, "nointerp", 3.7}.data(), 3), t[3]);
    // The two-argument form interpolates linearly: 3.7 takes element 3 plus 0.7 of the step to
    // element 4.
    EXPECT_NEAR(samptable(Args{t.h, 3.7}.data(), 2), t[3] + 0.7 * (t[4] - t[3]), 1e-12);
    EXPECT_EQ(samptable(Args{t.h, "nointerp", 999}.data(), 3), 0.0);
    // A negative index is refused with -1 rather than read.
    EXPECT_EQ(samptable(Args{t.h, -1}.data(), 2), -1);
    EXPECT_TRUE(said("Index must be zero or greater."));
    reset_print();
    EXPECT_EQ(samptable(Args{t.h, "sideways", 1}.data(), 3), -1);
    EXPECT_TRUE(said("<interp> can be \"interp\" or \"nointerp\"."));
}

TEST_F(TableQuery, OneValueTableReadsItsValue) {
    Table t(literal({0.25, 3}));
    // Copying to length 1 keeps only the first value, 0.25.
    Table one(copytable(Args{t.h, 1}.data(), 2));
    ASSERT_TRUE(one.h);
    EXPECT_EQ(one.size(), 1);
    // Index 5 lies past the only element, yet the read still gives that value.
    EXPECT_EQ(samptable(Args{one.h, 5}.data(), 2), 0.25);
}

TEST_F(TableQuery, CopyResizes) {
    Table t(literal({0, 1, 2, 3}));
    // Stretching 4 values to 8 maps new slot i to source position i/2. With interpolation, slot 3
    // reads 1.5. Slot 7, at 3.5, reads 3 because nothing follows the last value.
    Table interp(copytable(Args{t.h, 8, "interp"}.data(), 3));
    // Without interpolation each source value fills two slots: floor(i/2).
    Table pick(copytable(Args{t.h, 8, "nointerp"}.data(), 3));
    const double smooth[] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3};
    const double steps[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(interp[i], smooth[i]);
        EXPECT_EQ(pick[i], steps[i]);
    }
    // With no length, the copy keeps the size but gets a field of its own.
    Table same(copytable(Args{t.h}.data(), 1));
    EXPECT_EQ(same.size(), 4);
    EXPECT_NE(same.field(), t.field());
    // A length of zero makes no table.
    EXPECT_EQ(copytable(Args{t.h, 0}.data(), 2), nullptr);
    EXPECT_EQ(copytable(Args{t.h, 8, "sideways"}.data(), 3), nullptr);
    EXPECT_TRUE(said("Valid interpolation types: \"interp\", \"nointerp\""));
}

TEST_F(TableQuery, DumpWritesOneValuePerLine) {
    Table t(literal({0.5, 1, 2}));
    hostile::Paths p;
    const std::string name = p.fresh("dump");
    EXPECT_EQ(dumptable(Args{t.h, name.c_str()}.data(), 2), 0);
    // Each value is written with six decimals, one per line.
    EXPECT_EQ(readFile(name), "0.500000\n1.000000\n2.000000\n");
    EXPECT_EQ(dumptable(Args{t.h, "/nonexistent-dir/x"}.data(), 2), -1);
    EXPECT_TRUE(said("Can't open file \"/nonexistent-dir/x\""));
}

// A dump replaces a file only with clobber, never through a link, and never
// waits on a FIFO.
TEST_F(TableQuery, DumpFileKeepsToTheRuleForWriting) {
    Table t(literal({0.5, 1, 2}));
    // For each path and clobber setting the helper chooses, sets clobber, tries a dump and turns
    // clobber off again, so no later step inherits it. Reports whether the dump succeeded.
    hostile::expectWritesByTheRule([&](const std::string &path, bool clobber) {
        Option::clobber(clobber);
        const bool wrote = dumptable(Args{t.h, path.c_str()}.data(), 2) == 0;
        Option::clobber(false);
        return wrote;
    });
    hostile::Paths p;
    reset_print();
    // Without clobber, an existing file is refused, and the message gives the reason.
    EXPECT_EQ(dumptable(Args{t.h, p.existing.c_str()}.data(), 2), -1);
    EXPECT_TRUE(said("Can't open file \"" + p.existing + "\": File exists."));
    // Even with clobber on, a symbolic link is refused rather than followed.
    Option::clobber(true);
    EXPECT_EQ(dumptable(Args{t.h, p.link.c_str()}.data(), 2), -1);
    Option::clobber(false);
    EXPECT_TRUE(said("Can't open file \"" + p.link + "\": a symbolic link, which is not followed."));
}

// Without a display the plot is gnuplot's text terminal, shown at once; with
// one, gnuplot's own window (text where its build has none), held up for the
// pause.
TEST_F(TableQuery, PlotText) {
    Table t(literal({0, 1}));
    // Saved so that DISPLAY, which the cases below overwrite, can be restored at the end.
    const char *was = std::getenv("DISPLAY");
    const std::string saved = was ? was : "";
    const std::string plot =
        "set title \"Table\"\nset grid\nplot '-' notitle with points\n0.000000\n1.000000\ne\n";
    // An unset and an empty DISPLAY both force the dumb terminal with no pause. ":0" leaves
    // gnuplot's own terminal unless it reports "unknown", and appends the pause.
    const struct {
        const char *display;
        std::string text;
    } cases[] = {{nullptr, "set term dumb\n" + plot},
                 {"", "set term dumb\n" + plot},
                 {":0", "if (GPVAL_TERM eq \"unknown\") set term dumb\n" + plot + "pause 5\n"}};
    for (const auto &c : cases) {
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        // The 5 becomes "pause 5" and the style string is used as given.
        ASSERT_EQ(plottable(Args{t.h, 5, "with points"}.data(), 3), 0);
        EXPECT_EQ(last_plot_text(), c.text) << (c.display ? c.display : "no DISPLAY");
    }
    // DISPLAY is still ":0" from the last case, which is why a pause line is expected. The
    // defaults are "with lines" and a pause of 10.
    ASSERT_EQ(plottable(Args{t.h}.data(), 1), 0);
    EXPECT_NE(last_plot_text().find("notitle with lines\n"), std::string::npos);
    EXPECT_NE(last_plot_text().find("pause 10\n"), std::string::npos);
    if (was)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST_F(TableQuery, MissingPlotProgramIsHarmless) {
    Table t(literal({0, 1}));
    // A program that cannot be started must fail the plot with -1 and a message.
    set_plot_program("sonovar-no-such-plotter");
    EXPECT_EQ(plottable(Args{t.h}.data(), 1), -1);
    EXPECT_TRUE(said("Can't start \"sonovar-no-such-plotter\""));
    // Nothing is left running that would hold the next plot back.
    reset_print();
    // A second attempt gets the same failure, not a report of a plot still showing, so the failed
    // start left nothing behind.
    EXPECT_EQ(plottable(Args{t.h}.data(), 1), -1);
    EXPECT_FALSE(said("The previous plot is still showing"));
    // Back to the fixture's setting from SetUpTestSuite.
    set_plot_program(nullptr);
}

TEST_F(TableQuery, PlotCommandsCannotReachAShell) {
    Table t(literal({0, 1}));
    // Each style tries a way out to a shell: a newline, a semicolon before "!", backticks, $(...),
    // the word "system" in either case, and a pipe. Every one must be refused.
    for (const char *style : {"with lines\n!touch /tmp/x", "with lines; !ls", "`id`", "with lines $(id)",
                              "with system", "with SYSTEM", "every 2|cat"}) {
        reset_print();
        EXPECT_EQ(plottable(Args{t.h, style}.data(), 2), -1) << style;
        EXPECT_TRUE(said("Plot commands may hold only")) << style;
    }
    // Quotes, hyphens, underscores, commas and decimal points in a style are still accepted.
    EXPECT_TRUE(plot_style_is_safe("with linespoints lw 2 lt 'red' title \"a-b_c, 1.5\""));
}

}  // namespace
