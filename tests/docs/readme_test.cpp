// What README.md and docs/instruments.md show and say: every Orvo score in
// them runs cleanly (and, when it ends with MAXBANG, plays to its end), the C
// host in the README is the one the host tests build, and its statements on
// print levels and plots hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "plot.h"

namespace {

using sonovar_test::allMessages;
using sonovar_test::parse;

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string &docs() {
    static const std::string text = readFile(std::string(SONOVAR_SOURCE_DIR) + "/README.md") +
                                    readFile(std::string(SONOVAR_SOURCE_DIR) + "/docs/instruments.md");
    return text;
}

// The bodies of the fenced blocks marked `kind`, in order.
std::vector<std::string> blocks(const std::string &kind) {
    std::vector<std::string> out;
    std::istringstream in(docs());
    std::string line, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```" + kind) {
            inside = true;
            body.clear();
        } else if (inside && line == "```") {
            inside = false;
            out.push_back(body);
        } else if (inside) {
            body += line + "\n";
        }
    }
    return out;
}

bool hasProblem(const std::string &messages) {
    for (const char *bad : {"*** ERROR", "*** WARNING", "*** FATAL", "undefined function or instrument"})
        if (messages.find(bad) != std::string::npos) return true;
    return false;
}

TEST(Readme, HasScores) {
    EXPECT_GE(blocks("orvo").size(), 6u);
    EXPECT_EQ(blocks("c").size(), 1u);
}

// One test per score, each in a fresh engine (there are a few).
class ReadmeScore : public ::testing::TestWithParam<int> {};

TEST_P(ReadmeScore, RunsCleanlyAndPlaysToItsEnd) {
    const std::vector<std::string> scores = blocks("orvo");
    const std::size_t k = static_cast<std::size_t>(GetParam());
    if (k >= scores.size()) GTEST_SKIP() << "the documents have " << scores.size() << " scores";
    const std::string &score = scores[k];

    sonovar_test::startEngine();
    ASSERT_EQ(parse("set_option(\"print = 4\")"), 0);
    ASSERT_EQ(parse(score.c_str()), 0) << score;
    std::string messages = allMessages();
    reset_print();

    int peak = 0, blocksPlayed = 0;
    bool ended = false;
    if (score.find("MAXBANG") != std::string::npos) {
        short block[1024];
        for (; blocksPlayed < 60 * 44100 / 512 && !ended; ++blocksPlayed) {
            pullTraverse(nullptr, block);
            for (short s : block) peak = std::max(peak, std::abs(static_cast<int>(s)));
            messages += allMessages();
            reset_print();
            ended = check_bang() == 1;
        }
        EXPECT_TRUE(ended) << score;
        EXPECT_GT(peak, 1000) << "silent: " << score;
        EXPECT_LT(peak, 32767) << "clipped: " << score;
    }
    EXPECT_FALSE(hasProblem(messages)) << score << "\n" << messages;
}

INSTANTIATE_TEST_SUITE_P(Scores, ReadmeScore, ::testing::Range(0, 100));

// The C host shown is the one the host tests build and check.
TEST(Readme, CHostIsTheTestedOne) {
    const std::vector<std::string> c = blocks("c");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], readFile(std::string(SONOVAR_SOURCE_DIR) + "/tests/hosts/c/host.c"));
}

// "At the default level a misspelt name shows nothing"; print = 4 shows it;
// an unknown variable is an error at the default level.
TEST(Readme, PrintLevels) {
    sonovar_test::startEngine();
    ASSERT_EQ(parse("MMODALBA(0, 1, 8000, 440, 0.5, 0.5, 0)"), 0);
    EXPECT_EQ(allMessages(), "");
    ASSERT_EQ(parse("y = nosuchvariable + 1"), 0);
    EXPECT_NE(allMessages().find("*** ERROR"), std::string::npos);
    reset_print();
    ASSERT_EQ(parse("set_option(\"print = 4\") MMODALBA(0, 1, 8000, 440, 0.5, 0.5, 0)"), 0);
    EXPECT_NE(allMessages().find("\"MMODALBA\" is an undefined function or instrument"), std::string::npos);
}

bool gone(const std::string &path) { return access(path.c_str(), F_OK) != 0; }

// Waits up to two seconds for a plot's two files to be deleted.
bool plotFilesGo() {
    const std::string data = last_plot_data_file(), cmds = last_plot_command_file();
    for (int i = 0; i < 200 && !(gone(data) && gone(cmds)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return gone(data) && gone(cmds);
}

// "The engine deletes both files once the plotting program ends": with a
// program that ends at once, and with gnuplot itself when it is installed.
TEST(Readme, PlotFilesLastOnlyWhileThePlotterRuns) {
    sonovar_test::startEngine();
    ASSERT_EQ(parse("t = maketable(\"line\", 100, 0,0, 1,1)"), 0);
    set_plot_program("true");
    ASSERT_EQ(parse("plottable(t, 1)"), 0);
    EXPECT_EQ(std::string(last_plot_data_file()).rfind("/tmp/", 0), 0u);
    EXPECT_TRUE(plotFilesGo());
    set_plot_program("gnuplot");
    if (std::system("command -v gnuplot > /dev/null 2>&1") == 0) {
        ASSERT_EQ(parse("plottable(t, 1)"), 0);
        EXPECT_TRUE(plotFilesGo());
    }
    EXPECT_FALSE(hasProblem(allMessages())) << allMessages();
}

}  // namespace
