// Plots through a stand-in for gnuplot found on the PATH: one plot program
// runs at a time, and no plot file outlives its plot or the host.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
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

// A folder holding "gnuplot", first on the PATH while this lives: each run
// notes its command file in "log", notes "overlap" there if another run is
// still going, and stays up until "end" exists (or the folder is gone).
class FakeGnuplot {
public:
    FakeGnuplot() : _path(std::getenv("PATH") ? std::getenv("PATH") : "") {
        char tmpl[] = "/tmp/sonovar_plotter_XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/nonexistent";
        const std::string d = "'" + dir + "'";
        std::ofstream(dir + "/gnuplot")
            << "#!/bin/sh\n"
            << "mkdir " << d << "/running 2>/dev/null || echo overlap >> " << d << "/log\n"
            << "echo \"$1\" >> " << d << "/log\n"
            << "while [ -d " << d << " ] && [ ! -e " << d << "/end ]; do sleep 0.02; done\n"
            << "rmdir " << d << "/running 2>/dev/null\n";
        chmod((dir + "/gnuplot").c_str(), 0755);
        setenv("PATH", (dir + ":" + _path).c_str(), 1);
        set_plot_program("gnuplot");
    }
    ~FakeGnuplot() {
        set_plot_program(nullptr);
        setenv("PATH", _path.c_str(), 1);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    FakeGnuplot(const FakeGnuplot &) = delete;
    FakeGnuplot &operator=(const FakeGnuplot &) = delete;

    // Lets every run end.
    void end() const { std::ofstream(dir + "/end"); }
    std::string log() const { return hostile::contents(dir + "/log"); }

    std::string dir;

private:
    std::string _path;
};

bool gone(const std::string &path) { return access(path.c_str(), F_OK) != 0; }

// Waits (ten seconds at most) for the last plot's files to be removed.
bool lastPlotFilesGo() {
    const std::string data = last_plot_data_file(), cmds = last_plot_command_file();
    for (int i = 0; i < 1000 && !(gone(data) && gone(cmds)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return gone(data) && gone(cmds);
}

class Plots : public table_test::Fixture {
protected:
    // Empties the message buffer, including what came after the last look.
    static void clearMessages() {
        get_print();
        reset_print();
    }
};

TEST_F(Plots, OnePlotProgramRunsAtATime) {
    FakeGnuplot gnuplot;
    Table t(maketable(Args{"line", 100, 0, 0, 1, 1}.data(), 6));
    table_test::call(makegen, {1, 7, 100, 1, 100, 1});
    ASSERT_EQ(plottable(Args{t.h}.data(), 1), 0);
    const std::string data = last_plot_data_file(), cmds = last_plot_command_file();
    // While it shows, every other plot is skipped with a warning and starts
    // nothing; its files stay.
    for (int i = 0; i < 20; ++i) {
        clearMessages();
        EXPECT_EQ(plottable(Args{t.h}.data(), 1), -1);
        EXPECT_TRUE(said(kOnePlot)) << sonovar_test::allMessages();
        EXPECT_EQ(table_test::call(m_fplot, {1, 1}), -1);
    }
    EXPECT_EQ(last_plot_data_file(), data);
    EXPECT_FALSE(gone(data));
    EXPECT_FALSE(gone(cmds));

    // Once it has ended, its files go and the next plot starts.
    gnuplot.end();
    ASSERT_TRUE(lastPlotFilesGo());
    EXPECT_EQ(table_test::call(m_fplot, {1, 1}), 0);
    EXPECT_TRUE(lastPlotFilesGo());
    EXPECT_EQ(gnuplot.log(), cmds + "\n" + last_plot_command_file() + "\n");
    // The plot numbers count the plots shown only.
    clearMessages();
    EXPECT_EQ(plottable(Args{t.h, "with points"}.data(), 2), 0);
    EXPECT_TRUE(lastPlotFilesGo());
    EXPECT_FALSE(said(kOnePlot)) << sonovar_test::allMessages();
}

// A host that exits while a plot still shows leaves none of its files: the
// host runs in a child process that exits normally.
TEST(PlotFiles, NoneOutliveTheHost) {
    FakeGnuplot gnuplot;
    const std::string names = gnuplot.dir + "/names";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sonovar_test::startEngine();
        if (sonovar_test::parse("t = maketable(\"line\", 100, 0,0, 1,1) plottable(t)") != 0) _exit(2);
        std::ofstream(names) << last_plot_data_file() << "\n" << last_plot_command_file() << "\n";
        // Until the plot program has started, it may not be counted on to
        // have read anything.
        for (int i = 0; i < 1000 && hostile::contents(gnuplot.dir + "/log").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(names);
    std::string data, cmds;
    std::getline(in, data);
    std::getline(in, cmds);
    ASSERT_EQ(data.rfind("/tmp/sonovar_plot_data_", 0), 0u);
    EXPECT_TRUE(gone(data));
    EXPECT_TRUE(gone(cmds));
    // The plot program was still running when the host ended.
    EXPECT_EQ(gnuplot.log(), cmds + "\n");
    gnuplot.end();
}

}  // namespace
