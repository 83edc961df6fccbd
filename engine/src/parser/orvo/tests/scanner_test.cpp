// The scanner on very long lines and tokens: time grows with the text's
// length whatever its lines, and a token over the length limit is refused
// where it passes the limit, without reading on to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Option.h"
#include "Sonovar.h"
#include "message.h"
#include "orvo.h"
#include "sonovar_api.h"

namespace {

std::string allMessages() {
    std::string all;
    for (const char *p = get_print(); *p; p += std::strlen(p) + 1) all += std::string(p) + "|";
    return all;
}

double var(const char *name) {
    Symbol *s = lookup(strsave(name));
    return s && s->type == OrvoFloatType ? s->v.number : -1;
}

class Scanner : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sonovarmain();
        maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
    }
    void SetUp() override {
        orvo_memflush(nullptr, 0, nullptr);
        Option::print(3);
        MMPrint::clear();
    }
    void TearDown() override { orvo_memflush(nullptr, 0, nullptr); }

    // The shortest of three parses of `text`, in seconds; the result of the
    // last.
    static double timeParse(const std::string &text, int *result = nullptr) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            orvo_memflush(nullptr, 0, nullptr);
            MMPrint::clear();
            const auto t0 = std::chrono::steady_clock::now();
            const int r = parse_score(text.data(), static_cast<int>(text.size()));
            const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
            if (d.count() < best) best = d.count();
            if (result) *result = r;
        }
        return best;
    }
};

constexpr std::size_t kBytes = 2u << 20;

// kBytes of `unit` repeated, between `head` and `tail`.
std::string filled(const std::string &head, const std::string &unit, const std::string &tail) {
    std::string s = head;
    while (s.size() < kBytes) s += unit;
    return s + tail;
}

TEST_F(Scanner, OneLongLineTakesAboutTheTimeOfShortLines) {
    // The same bytes in lines of 64 characters: the measure of linear time.
    std::string shortLines;
    while (shortLines.size() < kBytes) shortLines += "# " + std::string(60, 'c') + "\n";
    shortLines += "y = 2";
    const double base = timeParse(shortLines);
    ASSERT_EQ(var("y"), 2);

    const std::vector<std::pair<const char *, std::string>> cases = {
        {"hash comment", filled("#", "c", "\ny = 2")},
        {"line comment", filled("//", "c", "\ny = 2")},
        {"block comment", filled("/*", "c", "*/ y = 2")},
        {"block comment of many lines", filled("/*", "c\n", "*/ y = 2")},
        {"blanks", filled("", " ", "y = 2")},
        {"blank lines", filled("", "\n", "y = 2")},
        // No closing quote: the quote is an invalid character and what
        // follows is read as text.
        {"a quote never closed", filled("'", " ", "y = 2")},
    };
    for (const auto &c : cases) {
        const double t = timeParse(c.second);
        EXPECT_EQ(var("y"), 2) << c.first << ": " << allMessages().substr(0, 300);
        // Rescanning a growing token takes a hundred times the base here;
        // the bound leaves room for a loaded machine.
        EXPECT_LT(t, 5 * base + 0.05) << c.first << ": " << t << " s against " << base << " s";
    }
}

TEST_F(Scanner, ATokenOverTheLimitIsRefusedWhereItPassesIt) {
    std::string shortLines;
    while (shortLines.size() < kBytes) shortLines += "x = 1 # " + std::string(54, 'c') + "\n";
    const double base = timeParse(shortLines);

    // Four times the text above in one token: read to its end, it would take
    // about four times as long.
    const std::size_t huge = 4 * kBytes;
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"name", "x = 1\ny = " + std::string(huge, 'n') + "\nz = 1"},
        {"number", "x = 1\ny = " + std::string(huge, '7') + "\nz = 1"},
        {"fraction", "x = 1\ny = 1." + std::string(huge, '7') + "\nz = 1"},
        {"string", "x = 1\ny = \"" + std::string(huge, 's') + "\"\nz = 1"},
        {"include name", "x = 1\ninclude " + std::string(huge, 'f') + "\nz = 1"},
    };
    for (const auto &c : cases) {
        int result = 0;
        const double t = timeParse(c.second, &result);
        EXPECT_EQ(result, 1) << c.first;
        // The include line is read before the statement ahead of it ends.
        if (std::strcmp(c.first, "include name") != 0) {
            EXPECT_EQ(var("x"), 1) << c.first;
        }
        EXPECT_EQ(var("z"), -1) << c.first;
        EXPECT_NE(allMessages().find("near line 2: token too large, exceeds YYLMAX\n"), std::string::npos)
            << c.first << ": " << allMessages().substr(0, 300);
        EXPECT_LT(t, base) << c.first << ": " << t << " s against " << base << " s";
    }
}

TEST_F(Scanner, TheLimitIsAtTwoThousandAndFortySevenCharacters) {
    // A string of 1,023 lines: the 2,048th character, where it passes the
    // limit, is on line 1,024.
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "s\n";
    const std::string name(2047, 'n'), digits(2047, '7');
    const struct {
        std::string text;
        bool refused;
    } cases[] = {
        {"v = 1 " + name + " = 2", false},
        {"v = 1 " + name + "n = 2", true},
        {"v = " + digits, false},
        {"v = " + digits + "7", true},
        {"v = 1." + digits.substr(2), false},
        {"v = 1." + digits.substr(1), true},
        {"v = 1.e+" + digits.substr(4), false},
        {"v = 1.e+" + digits.substr(3), true},
        {"v = 1 s = \"" + std::string(2045, 's') + "\"", false},
        {"v = 1 s = \"" + std::string(2046, 's') + "\"", true},
        {"v = 1 s = '" + std::string(2045, '"') + "'", false},
        {"v = 1 s = '" + std::string(2046, '"') + "'", true},
    };
    for (const auto &c : cases) {
        orvo_memflush(nullptr, 0, nullptr);
        MMPrint::clear();
        const int r = parse_score(c.text.data(), static_cast<int>(c.text.size()));
        const bool refused = allMessages().find("token too large, exceeds YYLMAX") != std::string::npos;
        EXPECT_EQ(refused, c.refused) << c.text.size() << " " << c.text.substr(0, 12);
        EXPECT_EQ(r, c.refused ? 1 : 0) << c.text.size() << " " << c.text.substr(0, 12);
    }
    MMPrint::clear();
    const std::string text = "x = 1\ns = \"" + lines + "\"";
    EXPECT_EQ(parse_score(text.data(), static_cast<int>(text.size())), 1);
    EXPECT_NE(allMessages().find("near line 1025: token too large, exceeds YYLMAX\n"), std::string::npos)
        << allMessages();
}

// The same in an include file, which is read in pieces as the text is: a
// string over the limit whose quote comes later is refused; a quote that
// never closes is an invalid character and the file is read on from it.
TEST_F(Scanner, IncludeFilesAreHeldToTheSameLimits) {
    const std::string dir = ::testing::TempDir();
    const std::string longString = dir + "orvo_long_string.orvo", openQuote = dir + "orvo_open_quote.orvo";
    {
        FILE *f = std::fopen(longString.c_str(), "w");
        std::fprintf(f, "a = 1\ns = \"%s\"\nb = 2\n", std::string(50000, 's').c_str());
        std::fclose(f);
        f = std::fopen(openQuote.c_str(), "w");
        std::fprintf(f, "a = 1 '%s\nb = 2\n", std::string(50000, ' ').c_str());
        std::fclose(f);
    }
    std::string text = "include " + longString + "\nx = 1";
    EXPECT_EQ(parse_score(text.data(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(var("a"), 1);
    EXPECT_EQ(var("b"), -1);
    EXPECT_NE(allMessages().find("near line 2 of " + longString + ": token too large, exceeds YYLMAX\n"),
              std::string::npos)
        << allMessages().substr(0, 300);

    orvo_memflush(nullptr, 0, nullptr);
    MMPrint::clear();
    text = "include " + openQuote + "\nx = 1";
    EXPECT_EQ(parse_score(text.data(), static_cast<int>(text.size())), 0) << allMessages().substr(0, 300);
    EXPECT_EQ(var("a"), 1);
    EXPECT_EQ(var("b"), 2);
    EXPECT_EQ(var("x"), 1);
    EXPECT_NE(allMessages().find("near line 1 of " + openQuote + ": invalid character\n"), std::string::npos)
        << allMessages().substr(0, 300);
}

}  // namespace
