// Plots through a stand-in for gnuplot found on the PATH, and through
// gnuplot itself: one plot program runs at a time, it gets the whole plot
// on its standard input even when the host ends at once, and no file of the
// plot has a name in the file system.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine_fixture.h"
#include "gen/gen.h"
#include "hostile_paths.h"
#include "legacyfuncs.h"
#include "plot.h"
#include "table_test_support.h"
#include "tables.h"

namespace {

using sonovar_test::said;
using table_test::Args;
using table_test::Table;

const char kOnePlot[] =
    "The previous plot is still showing; plots are shown one at a time, so this one is skipped.";

// A folder holding "gnuplot", first on the PATH while this lives. Each run
// notes in "log" its arguments and how many names the file on its standard
// input has ("overlap" first if another run is still going), waits a moment
// (so that a host may end meanwhile), copies its standard input to "in.N"
// (N counting the runs from 1), and stays up until "end" exists (or the
// folder is gone).
class FakeGnuplot {
public:
    FakeGnuplot() : _path(std::getenv("PATH") ? std::getenv("PATH") : "") {
        char tmpl[] = "/tmp/sonovar_plotter_XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/nonexistent";
        const std::string d = "'" + dir + "'";
        std::ofstream(dir + "/gnuplot")
            << "#!/bin/sh\n"
            << "mkdir " << d << "/running 2>/dev/null || echo overlap >> " << d << "/log\n"
            << "echo \"$*\" $(stat -L -c %h /dev/stdin) >> " << d << "/log\n"
            << "n=$(grep -c . " << d << "/log)\n"
            << "sleep 0.2\n"
            << "cat > " << d << "/in.tmp && mv " << d << "/in.tmp " << d << "/in.$n\n"
            << "while [ -d " << d << " ] && [ ! -e " << d << "/end ]; do sleep 0.02; done\n"
            << "rmdir " << d << "/running 2>/dev/null\n";
        chmod((dir + "/gnuplot").c_str(), 0755);
        setenv("PATH", (dir + ":" + _path).c_str(), 1);
        set_plot_program("gnuplot");
    }
    ~FakeGnuplot() {
        set_plot_program(nullptr);
        setenv("PATH", _path.c_str(), 1);
        // A run still starting would write into the folder while it goes.
        end();
        allEnded();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    FakeGnuplot(const FakeGnuplot &) = delete;
    FakeGnuplot &operator=(const FakeGnuplot &) = delete;

    // Lets every run end.
    void end() const { std::ofstream(dir + "/end"); }
    std::string log() const { return hostile::contents(dir + "/log"); }
    // What run n read, once it has read it all (ten seconds at most).
    std::string input(int n) const {
        const std::string name = dir + "/in." + std::to_string(n);
        for (int i = 0; i < 1000 && access(name.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return hostile::contents(name);
    }
    // Waits (ten seconds at most) until no run is going.
    bool allEnded() const {
        const std::string running = dir + "/running";
        for (int i = 0; i < 1000 && access(running.c_str(), F_OK) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return access(running.c_str(), F_OK) != 0;
    }

    std::string dir;

private:
    std::string _path;
};

// The data lines of a plot's text: those between its plot command and the
// "e" that ends them.
std::vector<std::string> dataLines(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    bool inData = false;
    for (std::string line; std::getline(in, line);) {
        if (inData && line == "e") return lines;
        if (inData) lines.push_back(line);
        if (line.rfind("plot '-'", 0) == 0) inData = true;
    }
    return {};
}

// Runs a host in a child process that ends normally once it has asked for a
// plot of a 0 to 1 line of `points` values, after `setup`; its exit status.
// The child knows this process's plots as they were when it was made: it is
// made again while an earlier test's plot still shows.
int hostThatPlots(int points, void (*setup)()) {
    int status = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            setup();
            sonovar_test::startEngine();
            reset_print();
            const std::string score =
                "t = maketable(\"line\", " + std::to_string(points) + ", 0,0, 1,1) plottable(t)";
            const int r = sonovar_test::parse(score.c_str());
            std::exit(r != 0 ? 2 : said(kOnePlot) ? 4 : 0);
        }
        if (waitpid(child, &status, 0) != child) return -1;
        if (!WIFEXITED(status)) return -1;
        if (WEXITSTATUS(status) != 4) return WEXITSTATUS(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 4;
}

class Plots : public table_test::Fixture {
protected:
    // Empties the message buffer, including what came after the last look.
    static void clearMessages() {
        get_print();
        reset_print();
    }
    // `plot()` once the plot program that has just ended is no longer
    // counted as running (ten seconds at most): its result.
    template <class Plot>
    static double onceFree(Plot plot) {
        double r = -1;
        for (int i = 0; i < 1000; ++i) {
            clearMessages();
            r = plot();
            if (r == 0 || !said(kOnePlot)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return r;
    }
};

TEST_F(Plots, OnePlotProgramRunsAtATime) {
    FakeGnuplot gnuplot;
    Table t(maketable(Args{"line", 100, 0, 0, 1, 1}.data(), 6));
    table_test::call(makegen, {1, 7, 100, 1, 100, 1});
    ASSERT_EQ(onceFree([&] { return plottable(Args{t.h}.data(), 1); }), 0);
    // While it shows, every other plot is skipped with a warning and starts
    // nothing.
    for (int i = 0; i < 20; ++i) {
        clearMessages();
        EXPECT_EQ(plottable(Args{t.h}.data(), 1), -1);
        EXPECT_TRUE(said(kOnePlot)) << sonovar_test::allMessages();
        EXPECT_EQ(table_test::call(m_fplot, {1, 1}), -1);
    }

    // Once it has ended, the next plot starts.
    gnuplot.end();
    ASSERT_TRUE(gnuplot.allEnded());
    EXPECT_EQ(onceFree([] { return table_test::call(m_fplot, {1, 1}); }), 0);
    EXPECT_EQ(dataLines(gnuplot.input(2)).size(), 100u);
    // Each run was started without the user's start-up file and read a
    // file without a name.
    ASSERT_TRUE(gnuplot.allEnded());
    EXPECT_EQ(gnuplot.log(), "-d 0\n-d 0\n");
    EXPECT_EQ(dataLines(gnuplot.input(1)).size(), 100u);
    EXPECT_EQ(onceFree([&] { return plottable(Args{t.h, "with points"}.data(), 2); }), 0);
    EXPECT_NE(gnuplot.input(3).find("notitle with points\n"), std::string::npos);
    EXPECT_TRUE(gnuplot.allEnded());
}

// A host that ends right after plotting: its plot program still reads the
// whole plot, after the host has gone.
TEST(PlotText, ReachesThePlotterAfterTheHostHasEnded) {
    FakeGnuplot gnuplot;
    ASSERT_EQ(hostThatPlots(1000, [] {}), 0);
    const std::vector<std::string> data = dataLines(gnuplot.input(1));
    ASSERT_EQ(data.size(), 1000u);
    EXPECT_EQ(data.front(), "0.000000");
    EXPECT_EQ(data.back(), "1.000000");
    EXPECT_EQ(gnuplot.log(), "-d 0\n");
    gnuplot.end();
}

// gnuplot itself, with no display: the plot is text on the host's standard
// output, drawn after the host has ended, and a start-up file in the user's
// home folder is not read.
TEST(PlotText, GnuplotDrawsTextWithoutADisplay) {
    if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot missing";
    char tmpl[] = "/tmp/sonovar_plot_home_XXXXXX";
    static std::string home, out;
    home = mkdtemp(tmpl) ? tmpl : "/nonexistent";
    std::ofstream(home + "/.gnuplot") << "print \"user start-up file read\"\n";
    out = home + "/out";
    ASSERT_EQ(hostThatPlots(100,
                            [] {
                                if (!freopen(out.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0)
                                    _exit(3);
                                unsetenv("DISPLAY");
                                setenv("HOME", home.c_str(), 1);
                                set_plot_program("gnuplot");
                            }),
              0);
    // gnuplot's dumb terminal draws 24 lines; the plot's line is of stars.
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text = hostile::contents(out);
        if (std::count(text.begin(), text.end(), '\n') >= 24) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 24) << text;
    EXPECT_NE(text.find("Table"), std::string::npos) << text;
    EXPECT_NE(text.find("**"), std::string::npos) << text;
    EXPECT_EQ(text.find("user start-up file read"), std::string::npos) << text;
    std::system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
