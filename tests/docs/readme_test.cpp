// What README.md and the documents in docs/ show and say: every Orvo score in
// them runs cleanly (and, when it holds MAXBANG, plays to its end, with the
// figures its "// check:" lines state), the C host in the README is the one
// the host tests build, its statements on print levels and plots hold, and
// the function reference names every registered score function.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sonovar.h"
#include "doc_scores.h"
#include "engine_fixture.h"
#include "plot.h"

namespace {

using sonovar_test::allMessages;
using sonovar_test::fencedBlocks;
using sonovar_test::parse;
using sonovar_test::readFile;
using sonovar_test::ScoreFolder;

const std::string kSource = SONOVAR_SOURCE_DIR;

const std::string &docs() {
    static const std::string text = readFile(kSource + "/README.md") +
                                    readFile(kSource + "/docs/instruments.md") +
                                    readFile(kSource + "/docs/functions.md");
    return text;
}

// The bodies of the fenced blocks marked `kind`, in order.
std::vector<std::string> blocks(const std::string &kind) { return fencedBlocks(docs(), kind); }

bool hasProblem(const std::string &messages) {
    for (const char *bad : {"*** ERROR", "*** WARNING", "*** FATAL", "undefined function or instrument"})
        if (messages.find(bad) != std::string::npos) return true;
    return false;
}

TEST(Readme, HasScores) {
    EXPECT_GE(blocks("orvo").size(), 6u);
    EXPECT_EQ(blocks("c").size(), 1u);
}

// What a score played, both channels, from its time 0 (the second block
// pulled: the first is rendered before the notes made by the parse start).
struct Played {
    static constexpr double kRate = 44100;
    std::vector<double> left, right;

    // The frames of [t0, t1) seconds, clipped to what was played.
    std::pair<std::size_t, std::size_t> span(double t0, double t1) const {
        const auto at = [&](double t) {
            return std::min(left.size(), static_cast<std::size_t>(std::max(0.0, t) * kRate));
        };
        return {at(t0), at(t1)};
    }
    double peak(double t0, double t1) const {
        double p = 0;
        const auto [a, b] = span(t0, t1);
        for (std::size_t i = a; i < b; ++i) p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
        return p;
    }
    // Amplitude of the component at `hz` in the channels' mean over [t0, t1),
    // Hann-windowed.
    double component(double hz, double t0, double t1) const {
        const auto [a, b] = span(t0, t1);
        if (b < a + 2) return 0;
        const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / kRate);
        std::complex<double> turn(1.0, 0.0), sum(0.0, 0.0);
        double weights = 0;
        for (std::size_t i = a; i < b; ++i, turn *= step) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i - a) / (b - a - 1));
            sum += w * 0.5 * (left[i] + right[i]) * turn;
            weights += w;
        }
        return 2 * std::abs(sum) / weights;
    }
    // The frequency of the strongest component within 10 % of `hz`.
    double strongestNear(double hz, double t0, double t1) const {
        const auto best = [&](double lo, double hi, double stepHz) {
            double at = lo, top = -1;
            for (double f = lo; f <= hi; f += stepHz) {
                const double c = component(f, t0, t1);
                if (c > top) top = c, at = f;
            }
            return at;
        };
        const double coarse = best(0.9 * hz, 1.1 * hz, 0.5);
        return best(coarse - 0.5, coarse + 0.5, 0.01);
    }
};

// Checks one "// check:" line against what was played. The forms, numbers
// with or without thousands commas:
//   peak A to B [from T0 to T1 s]         the largest sample of either channel
//   pitch F ± D Hz [from T0 to T1 s]      the strongest component within 10 % of F
//   F Hz falls L dB ± D from T0 to T1 s   the component at F, in 0.1 s windows
void checkFigure(std::string line, const Played &out) {
    line.erase(std::remove(line.begin(), line.end(), ','), line.end());
    SCOPED_TRACE(line);
    double a = 0, b = 0, c = 0, t0 = 0, t1 = 1e9;
    int used = 0;
    const char *text = line.c_str();
    const auto window = [&](const char *rest) {
        if (*rest != '\0') {
            ASSERT_EQ(std::sscanf(rest, " from %lf to %lf s", &t0, &t1), 2) << "unreadable window";
        }
    };
    if (std::sscanf(text, "peak %lf to %lf%n", &a, &b, &used) == 2) {
        window(text + used);
        const double p = out.peak(t0, t1);
        EXPECT_GE(p, a);
        EXPECT_LE(p, b);
    } else if (std::sscanf(text, "pitch %lf ± %lf Hz%n", &a, &b, &used) == 2) {
        window(text + used);
        EXPECT_NEAR(out.strongestNear(a, t0, t1), a, b);
    } else if (std::sscanf(text, "%lf Hz falls %lf dB ± %lf from %lf to %lf s", &a, &b, &c, &t0, &t1) == 5) {
        const double fall = 20 * std::log10(out.component(a, t0, t0 + 0.1) / out.component(a, t1, t1 + 0.1));
        EXPECT_NEAR(fall, b, c);
    } else {
        ADD_FAILURE() << "unreadable check";
    }
}

// One test per score, each in a fresh engine (nearly a hundred, most of them
// in docs/instruments.md).
class ReadmeScore : public ::testing::TestWithParam<int> {};

TEST_P(ReadmeScore, RunsCleanlyAndPlaysToItsEnd) {
    const std::string score = blocks("orvo").at(static_cast<std::size_t>(GetParam()));
    ScoreFolder folder(score, kSource);

    sonovar_test::startEngine();
    ASSERT_EQ(parse("set_option(\"print = 4\")"), 0);
    ASSERT_EQ(parse(score.c_str()), 0) << score;
    std::string messages = allMessages();
    reset_print();

    if (score.find("MAXBANG") != std::string::npos) {
        Played out;
        bool ended = false;
        short block[1024];
        for (int pulled = 0; pulled < 60 * 44100 / 512 && !ended; ++pulled) {
            pullTraverse(nullptr, block);
            for (int i = 0; i < 1024 && pulled > 0; i += 2) {
                out.left.push_back(block[i]);
                out.right.push_back(block[i + 1]);
            }
            messages += allMessages();
            reset_print();
            ended = check_bang() == 1;
        }
        EXPECT_TRUE(ended) << score;
        EXPECT_GT(out.peak(0, 1e9), 1000) << "silent: " << score;
        EXPECT_LT(out.peak(0, 1e9), 32767) << "clipped: " << score;
        std::istringstream lines(score);
        for (std::string line; std::getline(lines, line);) {
            const std::string::size_type at = line.find("// check: ");
            if (at != std::string::npos) checkFigure(line.substr(at + 10), out);
        }
    }
    EXPECT_FALSE(hasProblem(messages)) << score << "\n" << messages;
}

INSTANTIATE_TEST_SUITE_P(Scores, ReadmeScore, ::testing::Range(0, static_cast<int>(blocks("orvo").size())));

// The function reference has an entry for every score function the engine
// registers, and none for a name it does not know (the language's own
// functions aside). An entry is a call, `name(...)`, in a heading or in the
// first cell of a table row.
TEST(Functions, TheReferenceNamesEveryRegisteredFunction) {
    sonovar_test::startEngine();
    std::set<std::string> registered = {"printf", "len", "index", "type"};
    for (FunctionNode *n = Sonovar::_func_list; n; n = n->next) registered.insert(n->name);

    std::set<std::string> documented;
    static const std::regex call("`([A-Za-z_][A-Za-z0-9_]*)\\(");
    std::istringstream lines(readFile(kSource + "/docs/functions.md"));
    for (std::string line; std::getline(lines, line);) {
        std::string entry;
        if (line.rfind("### ", 0) == 0) entry = line;
        if (line.rfind("| ", 0) == 0) entry = line.substr(0, line.find(" |", 1));
        for (std::sregex_iterator m(entry.begin(), entry.end(), call), end; m != end; ++m)
            documented.insert((*m)[1].str());
    }
    for (const std::string &name : registered)
        EXPECT_TRUE(documented.count(name)) << "undocumented: " << name;
    for (const std::string &name : documented)
        EXPECT_TRUE(registered.count(name)) << "not registered: " << name;
}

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

// "Comparisons and logic make a value only in a condition or inside
// parentheses": elsewhere they are a syntax error, which drops the text up to
// and including the next `;` (or `{` or keyword); what ran before stays done.
TEST(Readme, ComparisonsOutsideConditionsAndParenthesesAreSyntaxErrors) {
    sonovar_test::startEngine();
    const struct {
        const char *text;
        int result;
        bool syntaxError;
        const char *printed;
    } cases[] = {
        {"y = (1 < 2) print(y)", 0, false, "1\n"}, {"y = (2 > 1 && !0) * 10 print(y)", 0, false, "10\n"},
        {"if (1 < 2) print(7)", 0, false, "7\n"},  {"print(3) y = 1 < 2 print(4)", 1, true, "3\n"},
        {"print(1 < 2) print(4)", 1, true, ""},    {"y = 1 && 0 print(4)", 1, true, ""},
        {"y = 1 < 2; print(5)", 0, true, "5\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        reset_print();
        EXPECT_EQ(parse(c.text), c.result);
        std::string printed;
        bool syntaxError = false;
        for (const std::string &m : sonovar_test::messages()) {
            if (m.find("syntax error") != std::string::npos)
                syntaxError = true;
            else
                printed += m;
        }
        EXPECT_EQ(syntaxError, c.syntaxError);
        EXPECT_EQ(printed, c.printed);
    }
}

// The Orvo the documents show: their score blocks and their `inline` code.
std::vector<std::string> orvoInDocuments() {
    std::vector<std::string> out;
    DIR *dir = opendir((kSource + "/docs").c_str());
    std::vector<std::string> files = {kSource + "/README.md"};
    if (dir) {
        while (dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0)
                files.push_back(kSource + "/docs/" + name);
        }
        closedir(dir);
    }
    for (const std::string &file : files) {
        const std::string text = readFile(file);
        for (const std::string &block : fencedBlocks(text, "orvo")) out.push_back(block);
        std::istringstream lines(text);
        bool fenced = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("```", 0) == 0) {
                fenced = !fenced;
                continue;
            }
            if (fenced) continue;
            for (std::size_t open = line.find('`'); open != std::string::npos;) {
                const std::size_t close = line.find('`', open + 1);
                if (close == std::string::npos) break;
                out.push_back(line.substr(open + 1, close - open - 1));
                open = line.find('`', close + 1);
            }
        }
    }
    return out;
}

// The language reads a number's exponent only after a point: 1.5e-3 and
// 1.0e9 are numbers, 1e9 is the number 1 and then the name e9, a syntax
// error. Every number with an exponent that the documents' Orvo writes
// prints as the number it shows.
TEST(Readme, EveryNumberWithAnExponentInTheDocumentsReadsAsWritten) {
    sonovar_test::startEngine();
    static const std::regex number("(^|[^A-Za-z0-9_.])((\\d+(\\.\\d*)?|\\.\\d+)[eE][+-]?\\d+)");
    int checked = 0;
    for (const std::string &code : orvoInDocuments()) {
        for (std::sregex_iterator m(code.begin(), code.end(), number), end; m != end; ++m, ++checked) {
            const std::string written = (*m)[2].str();
            SCOPED_TRACE(written + " in: " + code.substr(0, 200));
            reset_print();
            EXPECT_EQ(parse(("print(" + written + ")").c_str()), 0);
            const std::vector<std::string> printed = sonovar_test::messages();
            ASSERT_EQ(printed.size(), 1u) << allMessages();
            const double value = std::strtod(written.c_str(), nullptr);
            EXPECT_NEAR(std::strtod(printed[0].c_str(), nullptr), value, 1e-11 * std::fabs(value));
        }
    }
    EXPECT_GE(checked, 2);
}

// "Loops have no limit on their count": the language page's loop to a
// billion parses and runs to its end (from three steps before it).
TEST(Readme, TheLanguagePagesLongLoopRunsToItsEnd) {
    const std::string readme = readFile(kSource + "/README.md");
    const std::size_t at = readme.find("`while (x < ");
    ASSERT_NE(at, std::string::npos);
    const std::string loop = readme.substr(at + 1, readme.find('`', at + 1) - at - 1);
    sonovar_test::startEngine();
    ASSERT_EQ(parse("x = 999999997"), 0);
    reset_print();
    EXPECT_EQ(parse(loop.c_str()), 0) << loop;
    EXPECT_EQ(allMessages(), "") << loop;
    reset_print();
    EXPECT_EQ(parse("print(x)"), 0);
    EXPECT_EQ(allMessages(), "1000000000\n") << loop;
}

// "print_on(4) at the top of a score names a misspelt instrument or
// function", which the default level does not.
TEST(Readme, PrintOnFourNamesAMisspeltName) {
    sonovar_test::startEngine();
    for (const char *name : {"MMODALBA", "maketabel"}) {
        SCOPED_TRACE(name);
        const std::string call = std::string(name) + "(0, 1, 8000, 440, 0.5, 0.5, 0)";
        const std::string unknown = std::string("\"") + name + "\" is an undefined function or instrument";
        reset_print();
        ASSERT_EQ(parse("print_on(2)"), 0);
        ASSERT_EQ(parse(call.c_str()), 0);
        EXPECT_EQ(allMessages(), "");
        reset_print();
        ASSERT_EQ(parse(("print_on(4)\n" + call).c_str()), 0);
        EXPECT_NE(allMessages().find(unknown), std::string::npos) << allMessages();
    }
}

// The developer's guide points to real files: every path in backticks that
// starts at a top folder of the tree exists (patterns with < or * aside).
TEST(Developing, NamesOnlyPathsThatExist) {
    const std::string guide = readFile(kSource + "/docs/developing.md");
    ASSERT_FALSE(guide.empty());
    static const std::regex path("`((engine|bench|docs|tests|framework|src)/[^` <*]*)`");
    int checked = 0;
    for (std::sregex_iterator m(guide.begin(), guide.end(), path), end; m != end; ++m, ++checked)
        EXPECT_EQ(access((kSource + "/" + (*m)[1].str()).c_str(), F_OK), 0) << (*m)[1].str();
    EXPECT_GT(checked, 10);
}

// "Where there is no display, the plot is text on the host's standard
// output ... the plot shows even when the host ends at once": a host that
// ends right after plotting, with gnuplot when it is installed.
TEST(Readme, PlotsWithoutADisplayAreTextOnStandardOutput) {
    if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot missing";
    char tmpl[] = "/tmp/sonovar_readme_plot_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::fflush(stdout);
        if (dup2(fd, 1) < 0) _exit(3);
        unsetenv("DISPLAY");
        sonovar_test::startEngine();
        set_plot_program("gnuplot");
        std::exit(parse("t = maketable(\"line\", 100, 0,0, 1,1) plottable(t)") == 0 ? 0 : 2);
    }
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text;
    for (int i = 0; i < 1000 && text.find("Table") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = readFile(tmpl);
    }
    unlink(tmpl);
    EXPECT_NE(text.find("Table"), std::string::npos) << text;
}

// Runs `score` in a process of its own (an output file it opens would stay
// open for the tests after it); what it printed, or "" when it failed.
std::string printedApart(const std::string &score) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t child = fork();
    if (child < 0) return "";
    if (child == 0) {
        close(fds[0]);
        sonovar_test::startEngine();
        const int r = parse(score.c_str());
        const std::string printed = allMessages();
        const bool sent = write(fds[1], printed.data(), printed.size()) == ssize_t(printed.size());
        _exit(r == 0 && sent ? 0 : 1);
    }
    close(fds[1]);
    std::string printed;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) printed.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return printed;
}

// What a score run apart wrote: its messages, and what went straight to its
// standard output and standard error; `ok` when it parsed and ran to its end.
struct Streams {
    std::string messages, out, err;
    bool ok = false;
};

Streams runApart(const std::string &score) {
    Streams s;
    char outName[] = "/tmp/sonovar_readme_out_XXXXXX", errName[] = "/tmp/sonovar_readme_err_XXXXXX";
    const int out = mkstemp(outName), err = mkstemp(errName);
    int fds[2];
    if (out < 0 || err < 0 || pipe(fds) != 0) return s;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(3);
        sonovar_test::startEngine();
        const int r = parse(score.c_str());
        const std::string printed = allMessages();
        std::fflush(stdout);
        std::fflush(stderr);
        const bool sent = write(fds[1], printed.data(), printed.size()) == ssize_t(printed.size());
        _exit(r == 0 && sent ? 0 : 1);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; child > 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) s.messages.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    s.ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    close(out);
    close(err);
    s.out = readFile(outName);
    s.err = readFile(errName);
    unlink(outName);
    unlink(errName);
    return s;
}

// The documents' statements as they word them, whatever their line breaks.
std::string statements() { return std::regex_replace(docs(), std::regex("\\s+"), " "); }

// A 16-bit mono NeXT/Sun file of four samples at 8 kHz.
void writeFourSampleAu(const char *name) {
    std::ofstream(name, std::ios::binary)
        << std::string(".snd\0\0\0\x18\0\0\0\x08\0\0\0\x03\0\0\x1f\x40\0\0\0\x01", 24)
        << std::string("\x01\x00\x7f\xff\x80\x00\x00\x10", 8);
}

// Every generator example the documents give with its values, as
// "`makegen(...)`: v, v, ..." or "`maketable(...)`: v, v, ..." (a value may be
// a fraction), makes a table of exactly those values: among them, that
// generators 5 and 7 leave the slots after their last segment 0 where
// "expbrk" and "linebrk" give them the last value.
TEST(Functions, GeneratorExamplesMakeTheValuesStated) {
    const std::string said = statements();
    for (const char *statement :
         {"exponential segments, as `maketable(\"expbrk\")`, but the slots after the last segment "
          "stay 0 where `\"expbrk\"` gives them the last value",
          "straight lines, as `maketable(\"linebrk\")`, but the slots after the last segment stay 0 where "
          "`\"linebrk\"` gives them the last value"})
        EXPECT_NE(said.find(statement), std::string::npos) << statement;
    static const std::regex example("`((makegen|maketable)\\(([^`]*)\\))`: ([-0-9./]+(, [-0-9./]+)*)");
    std::set<std::string> calls;
    for (std::sregex_iterator m(said.begin(), said.end(), example), end; m != end; ++m) {
        const std::string call = (*m)[1].str(), listed = (*m)[4].str();
        SCOPED_TRACE(call + ": " + listed);
        calls.insert(call);
        std::vector<double> stated;
        std::istringstream items(listed);
        for (std::string item; std::getline(items, item, ',');) {
            const std::size_t slash = item.find('/');
            stated.push_back(slash == std::string::npos
                                 ? std::stod(item)
                                 : std::stod(item.substr(0, slash)) / std::stod(item.substr(slash + 1)));
        }
        // The table's values: fdump's lines for a slot, one a line for a
        // table handle.
        const bool slot = (*m)[2].str() == "makegen";
        const std::string score =
            slot ? call + " fdump(" + std::to_string(std::abs(std::stoi((*m)[3].str()))) + ")"
                 : "t = " + call +
                       " for (i = 0; i < tablelen(t); i = i + 1) "
                       "{ printf(\"%f\\n\", samptable(t, \"nointerp\", i)) }";
        const Streams run = runApart(score);
        ASSERT_TRUE(run.ok) << score << "\n" << run.messages;
        std::vector<double> made;
        std::istringstream lines(run.messages);
        std::string line;
        if (slot) {
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(line.rfind("Dumping function table ", 0), 0u) << line;
        }
        for (int index = 0; std::getline(lines, line); ++index) {
            if (slot) {
                ASSERT_EQ(line.rfind(std::to_string(index) + " ", 0), 0u) << line;
                line = line.substr(line.find(' ') + 1);
            }
            made.push_back(std::stod(line));
        }
        ASSERT_EQ(made.size(), stated.size()) << run.messages;
        for (std::size_t i = 0; i < stated.size(); ++i)
            EXPECT_NEAR(made[i], stated[i], 1e-6) << "value " << i;
    }
    for (const char *call : {"makegen(-1, 5, 4, 1, 2, 4)", "maketable(\"expbrk\", \"nonorm\", 4, 1, 2, 4)",
                             "makegen(1, 7, 8, 0, 6, 1)", "maketable(\"linebrk\", \"nonorm\", 8, 0, 6, 1)"})
        EXPECT_TRUE(calls.count(call)) << "no example with values: " << call;
}

// Where `info` and `sfprint` write, at print levels 0, 2 (the default) and
// 5: `info` straight to standard output; `sfprint` its first line straight
// to standard error and the header lines to the message buffer, whatever
// the level.
TEST(Functions, InfoAndSfprintWriteWhereStated) {
    const std::string said = statements();
    for (const char *statement :
         {"`info` writes the header's channels, rate, sample kind (integer or floating point), stored "
          "peaks and comment straight to standard output, after \"stats for soundfile w/ descriptor *d*:\"",
          "`sfprint` writes \"Header info for file number *n*\" straight to standard error, then its header "
          "lines, the rate, channels and class (\"sr: ... nchans: ... class: ...\") and the stored peaks (or "
          "\"(no maxamp stats)\"), to the message buffer at every print level, 0 included"})
        EXPECT_NE(said.find(statement), std::string::npos) << statement;
    for (const int level : {0, 2, 5}) {
        SCOPED_TRACE("print level " + std::to_string(level));
        ScoreFolder folder("", kSource);
        writeFourSampleAu("a.au");
        const std::string open =
            "set_option(\"print = " + std::to_string(level) + "\") open(\"a.au\", 1, 0) ";
        const Streams info = runApart(open + "info(1)");
        ASSERT_TRUE(info.ok) << info.messages;
        EXPECT_EQ(info.out.rfind("stats for soundfile w/ descriptor ", 0), 0u) << info.out;
        EXPECT_NE(info.out.find("channels: 1\tsampling rate: 8000.000000\tinteger file\n"), std::string::npos)
            << info.out;
        EXPECT_EQ(info.messages.find("channels"), std::string::npos) << info.messages;
        EXPECT_EQ(info.err, "");

        const Streams sfprint = runApart(open + "sfprint(1)");
        ASSERT_TRUE(sfprint.ok) << sfprint.messages;
        EXPECT_EQ(sfprint.err, "Header info for file number 1\n");
        EXPECT_NE(sfprint.messages.find("sr: 8000.000000  nchans: 1  class: 2\n(no maxamp stats)\n"),
                  std::string::npos)
            << sfprint.messages;
        EXPECT_EQ(sfprint.out, "");
    }
}

// "From print level 4 (nothing at 2 or 3), opening prints the file's name,
// rate, channels, class ..., header kind, data format and duration."
TEST(Readme, OpeningPrintsFromPrintLevelFour) {
    const std::string sentence =
        "From print level 4 (nothing at 2 or 3), opening prints the file's name, rate, channels, class "
        "(bytes per sample: 2 for 16-bit, 4 for float), header kind, data format and duration.";
    EXPECT_NE(statements().find(sentence), std::string::npos) << sentence;
    const std::vector<std::string> opening = {
        "name: a.au   sr: 8000.000  nchans: 1  class: 2\n", "Soundfile type: Sun\n",
        "data format: big endian short (16 bits)\n", "Duration of file is 0.000500 seconds.\n"};
    for (const int level : {2, 3, 4}) {
        SCOPED_TRACE("print level " + std::to_string(level));
        ScoreFolder folder("", kSource);
        writeFourSampleAu("a.au");
        const Streams run =
            runApart("set_option(\"print = " + std::to_string(level) + "\") print(open(\"a.au\", 1, 0))");
        ASSERT_TRUE(run.ok) << run.messages;
        if (level < 4) {
            EXPECT_EQ(run.messages, "0\n");
        } else {
            for (const std::string &line : opening)
                EXPECT_NE(run.messages.find(line), std::string::npos) << line << run.messages;
        }
        EXPECT_EQ(run.out + run.err, "");
    }
}

// Little-endian IRCAM floats under the magic 64 a3 01 00 are refused by
// every reader the README names: rtinput, filedur and maketable("soundfile")
// saying the data format is invalid, a unit, and generator 1. The same file
// under 64 a3 03 00 is read by all of them: the magic alone decides.
TEST(Readme, LittleEndianIrcamFloatsUnderTheirOldMagicAreRefused) {
    const std::string sentence =
        "little-endian floats under the magic `64 a3 01 00`, as plain `sox` writes them, are refused by "
        "units (\"KLAV: cannot read header from *file*\"), by `makegen` generator 1, and by `rtinput`, "
        "`filedur` and `maketable(\"soundfile\")` (\"\\\"*file*\\\" has invalid sound data format\").";
    EXPECT_NE(statements().find(sentence), std::string::npos) << sentence;
    const std::string score =
        "print(rtinput(\"x.sf\"), filedur(\"x.sf\"), tablelen(maketable(\"soundfile\", 2, \"x.sf\")), "
        "open(\"x.sf\", 2, 0), makegen(3, 1, 0, \"x.sf\", 0))";
    for (const char kind : {'\x01', '\x03'}) {
        SCOPED_TRACE(kind == 1 ? "64 a3 01 00" : "64 a3 03 00");
        ScoreFolder folder(score, kSource);
        // The IRCAM header: magic, rate 8000 as a float, 1 channel, 4 bytes
        // a sample, all little-endian, padded to 1,024 bytes; then 0.5,
        // -0.5, 0.25 and 0 as little-endian floats.
        std::string header =
            std::string("\x64\xa3", 2) + kind + std::string("\0\0\0\xfa\x45\x01\0\0\0\x04\0\0\0", 13);
        header.resize(1024, '\0');
        std::ofstream("x.sf", std::ios::binary)
            << header << std::string("\0\0\0\x3f\0\0\0\xbf\0\0\x80\x3e\0\0\0\0", 16);
        const Streams run = runApart(score);
        ASSERT_TRUE(run.ok) << run.messages;
        if (kind == 1) {
            for (const char *reader : {"rtinput", "filedur", "maketable (soundfile)", "gen1"})
                EXPECT_NE(run.messages.find(std::string("*** ERROR [") + reader +
                                            "]: \"x.sf\" has invalid sound data format"),
                          std::string::npos)
                    << reader << "\n"
                    << run.messages;
            EXPECT_NE(run.err.find("KLAV: cannot read header from x.sf\n"), std::string::npos) << run.err;
            EXPECT_NE(run.messages.find("\n-1, -1, -1, -1, -1\n"), std::string::npos) << run.messages;
        } else {
            EXPECT_EQ(run.messages, "0, 0.0005, 4, 0, 4\n");
        }
    }
}

// Results the documents state, each with the score that shows it: rtoutput
// gives 1; a legacy function reads a stringify id as its text; a NeXT/Sun
// header whose data begins exactly at the end of its file is rewritten by
// sfclean and resetamp, both giving 0; a table tool refuses a NaN slot, as
// the one it changes and as a source, and slot 0 is kept;
// so do sampfunc, sampfunci and param, which would read slot 0.
TEST(Functions, StatedResultsHold) {
    // The statements as the documents word them, whatever their line breaks.
    const std::string said = std::regex_replace(docs(), std::regex("\\s+"), " ");
    const struct {
        const char *statement, *score, *printed, *made;
    } cases[] = {
        {"`\"big\"`, `\"little\"` are accepted and ignored) | 1, or −1:", "print(rtoutput(\"o.wav\"))", "1\n",
         "o.wav"},
        {"a legacy function given it reads it as its text: `rtoutput(stringify(\"o1.wav\"))` opens o1.wav",
         "print(rtoutput(stringify(\"o1.wav\")))", "1\n", "o1.wav"},
        {"a header whose data begins exactly at the end of the file is rewritten as any other",
         "open(\"end.au\", 3, 2) print(sfclean(3), resetamp(3))", "0, 0\n", nullptr},
        {"as the slot they fill and as a source: \"No more simultaneous function tables available!\" and −1, "
         "every table kept.",
         "makegen(0, 2, 3, 1, 2, 3) print(offsetgen((0/0), 10), copygen((0/0), 0, 2)) fdump(0)",
         "*** FATAL ERROR [offsetgen]:  No more simultaneous function tables available!\n"
         "*** FATAL ERROR [copygen]:  No more simultaneous function tables available!\n"
         "-1, -1\nDumping function table 0...\n0 1.000000\n1 2.000000\n2 3.000000\n",
         nullptr},
        {"So do `sampfunc` and `sampfunci`, and MOVE's `param` and `cparam` as either slot, loading nothing.",
         "makegen(0, 2, 3, 1, 2, 3) print(sampfunc((0/0), 2), sampfunci((0/0), 1.5), param(0, (0/0)))",
         "*** FATAL ERROR [sampfunc]:  No more simultaneous function tables available!\n"
         "*** FATAL ERROR [sampfunci]:  No more simultaneous function tables available!\n"
         "*** FATAL ERROR [param]:  No more simultaneous function tables available!\n"
         "-1, -1, -1\n",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_NE(said.find(c.statement), std::string::npos) << c.statement;
        ScoreFolder folder(c.score, kSource);
        // A 16-bit mono NeXT/Sun file of 228 bytes whose header puts its data
        // at byte 228.
        std::ofstream("end.au", std::ios::binary)
            << std::string(".snd\0\0\0\xe4\xff\xff\xff\xff\0\0\0\x03\0\0\x1f\x40\0\0\0\x01", 24)
            << std::string(204, 'A');
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::string printed = printedApart(c.score);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, c.printed);
        if (c.made) {
            EXPECT_EQ(access(c.made, F_OK), 0) << c.made;
        }
    }
}

// sfcopy's times are seconds at the engine rate, not the files' own: with
// the engine at 44.1 kHz, 0.010 s copies 441 frames (882 bytes) from a file
// at 8000 Hz, which reads back as 441 of its frames.
TEST(Functions, SfcopyTimesAreAtTheEngineRate) {
    const std::string said = std::regex_replace(docs(), std::regex("\\s+"), " ");
    const std::string statement =
        "| `sfcopy(in, out, inskip, outskip, dur)` | units; seconds at the engine rate (not the files' own), "
        "or "
        "negative frame counts |";
    EXPECT_NE(said.find(statement), std::string::npos) << statement;
    const std::string score =
        "open(\"in.au\", 1, 0) open(\"out.au\", 2, 2) print(sfcopy(1, 2, 0, 0, 0.010)) open(\"out.au\", 3, "
        "0) "
        "print(round(dur(3) * 8000))";
    ScoreFolder folder(score, kSource);
    // 16-bit mono NeXT/Sun files at 8000 Hz: 1,000 samples, and none.
    std::ofstream("in.au", std::ios::binary)
        << std::string(".snd\0\0\0\x18\0\0\x07\xd0\0\0\0\x03\0\0\x1f\x40\0\0\0\x01", 24)
        << std::string(2000, '\x11');
    std::ofstream("out.au", std::ios::binary)
        << std::string(".snd\0\0\0\x18\0\0\0\0\0\0\0\x03\0\0\x1f\x40\0\0\0\x01", 24);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string printed = printedApart(score);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "0\n441\n");
    EXPECT_NE(err.find("Copy 882 bytes"), std::string::npos) << err;
}

// What the legacy disk section says of refused units, with the score that
// shows it: the results at the default print level, where the warnings do
// not show, and the warnings from print level 3 on. Unit 2, opened for
// writing, tells whether a refusal closed every unit.
TEST(Functions, LegacyDiskRefusalsAreAsStated) {
    const std::string said = std::regex_replace(docs(), std::regex("\\s+"), " ");
    const struct {
        const char *statement, *score, *printed;
        std::vector<std::string> warned;  // none: print level 3 shows the same
    } cases[] = {
        {"except by `open`, `input` and `output`, which warn \"Only 12 files allowed\", return −1 and close "
         "every "
         "open unit.",
         "open(\"b.au\", 2, 2) print(open(\"a.au\", 12), input(\"a.au\", 12), output(\"a.au\", -3), "
         "sfclean(2))",
         "-1, -1, -1, -1\n",
         {"Only 12 files allowed", "File 2 has been closed."}},
        {"warn \"You haven't opened file *n* yet!\" and give 0, and `info`, `sfclean` and `sfcopy` warn the "
         "same and "
         "give −1; the warning also closes every open unit.",
         "open(\"b.au\", 2, 2) print(sr(5), info(5), sfclean(2))",
         "0, -1, -1\n",
         {"You haven't opened file 5 yet!", "File 2 has been closed."}},
        {"`sfprint` prints such a unit's empty header (\"sr: 0.000000 nchans: 0 class: 0\") and gives 0",
         "print(sfprint(5))",
         "sr: 0.000000  nchans: 0  class: 0\n(no maxamp stats)\n0\n",
         {}},
        {"a read-only unit: the warning \"fno *n* is write-protected!\", −1 and every open unit closed",
         "open(\"a.au\", 1, 0) open(\"b.au\", 2, 2) print(sfclean(1), sfclean(2))",
         "-1, -1\n",
         {"fno 1 is write-protected!", "File 2 has been closed."}},
        {"Both refuse a unit opened read only with the warning \"fno *n* is write-protected!\" (shown from "
         "print "
         "level 3), return -1 and close every open unit.",
         "open(\"a.au\", 1, 0) open(\"b.au\", 2, 2) print(resetamp(1), resetamp(2))",
         "-1, -1\n",
         {"fno 1 is write-protected!", "File 2 has been closed."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_NE(said.find(c.statement), std::string::npos) << c.statement;
        ScoreFolder folder(c.score, kSource);
        // 16-bit mono NeXT/Sun files of four samples.
        for (const char *name : {"a.au", "b.au"})
            std::ofstream(name, std::ios::binary)
                << std::string(".snd\0\0\0\x18\0\0\0\x08\0\0\0\x03\0\0\x1f\x40\0\0\0\x01", 24)
                << std::string("\x01\x00\x7f\xff\x80\x00\x00\x10", 8);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::string quiet = printedApart(c.score);
        const std::string loud = printedApart(std::string("set_option(\"print = 3\") ") + c.score);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(quiet, c.printed);
        if (c.warned.empty()) {
            EXPECT_EQ(loud, c.printed);
        }
        for (const std::string &w : c.warned) EXPECT_NE(loud.find(w), std::string::npos) << w << "\n" << loud;
    }
}

}  // namespace
