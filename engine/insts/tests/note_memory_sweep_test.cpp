// Every instrument's notes hold against the budget (the option note_memory)
// the memory they make: each note of every example in docs/instruments.md
// is made (set up and configured, as the embedded engine does when a score
// gives it) with every allocation of the process tallied, and what the note
// made is compared with what it holds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Instrument.h"
#include "Option.h"
#include "Sonovar.h"
#include "heap.h"
#include "doc_scores.h"
#include "engine_fixture.h"
#include "live_bytes.h"

namespace {

using sonovar_test::allMessages;
using sonovar_test::parse;

const std::string kSource = SONOVAR_SOURCE_DIR;

// Statements end where a line leaves no bracket open; comments go.
std::vector<std::string> statementsOf(const std::string &score) {
    std::vector<std::string> out;
    std::istringstream in(score);
    std::string line, current;
    int depth = 0;
    while (std::getline(in, line)) {
        bool quoted = false;
        std::string kept;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') quoted = !quoted;
            if (!quoted && c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
            if (!quoted && (c == '(' || c == '[')) ++depth;
            if (!quoted && (c == ')' || c == ']')) --depth;
            kept += c;
        }
        current += kept + "\n";
        if (depth <= 0) {
            if (current.find_first_not_of(" \t\n") != std::string::npos) out.push_back(current);
            current.clear();
            depth = 0;
        }
    }
    return out;
}

// The score blocks of docs/instruments.md.
std::vector<std::string> scores() {
    return sonovar_test::fencedBlocks(sonovar_test::readFile(kSource + "/docs/instruments.md"), "orvo");
}

TEST(NoteMemorySweep, EveryNoteHoldsWhatItMakes) {
    sonovar_test::startEngine();
    Option::noteMemory(1LL << 40);
    int notes = 0;
    std::string report, failed;
    static const std::regex call("^\\s*(\\w+\\s*=\\s*)?([A-Z][A-Z0-9_]*)\\s*\\(");
    for (const std::string &score : scores()) {
        sonovar_test::ScoreFolder folder(score, kSource);
        for (const std::string &s : statementsOf(score)) {
            std::smatch m;
            const bool note = std::regex_search(s, m, call) && m[2].str() != "MAXBANG" &&
                              Sonovar::findInstrument(m[2].str().c_str()) != nullptr;
            if (!note) {
                parse(s.c_str());
                continue;
            }
            const std::string name = m[2].str();
            reset_print();
            const long long live = sonovar_test::liveBytes();
            const long long held = Instrument::heldBytesTotal();
            const int r = parse(s.c_str());
            const long long made = sonovar_test::liveBytes() - live;
            const long long counted = Instrument::heldBytesTotal() - held;
            if (r != 0 || allMessages().find("FATAL") != std::string::npos) {
                failed += name + ": the example's note was refused: " + allMessages() + "\n";
                continue;
            }
            ++notes;
            char line[160];
            std::snprintf(line, sizeof line, "%-12s made %10lld held %10lld\n", name.c_str(), made, counted);
            report += line;
            // What a note makes outside the count (the note, its fields, its
            // block of output, the scheduler's entry and small objects of
            // its own) stays small beside its buffers.
            if (made - counted > 50000 + made / 5) failed += line;
        }
        flush_sched();
        sonovar_test::pull(2);
        flush_sched();
    }
    EXPECT_GT(notes, 90);
    EXPECT_EQ(failed, "") << report;
}

// Notes waiting for a start far ahead hold their memory until then: under a
// budget of 10 MB, 400 of them made one after another are taken only as far
// as their buffers fit, and the rest are refused with the budget's message.
TEST(NoteMemorySweep, WaitingNotesStayWithinTheBudget) {
    sonovar_test::startEngine();
    const struct {
        const char *setup;
        const char *note;
    } cases[] = {
        {"", "MBANDEDWG(100, 0.5, 600, 440, 0.5, 1, 1, 3, 0, 1, 0, 0.5, 1)"},
        {"hole = maketable(\"line\", 1000, 0,0, 1,1)",
         "MBLOWHOLE(100, 1, 5000, 220, 0, 1, 0.5, hole, 0, 0.5)"},
        {"vib = maketable(\"wave\", 1000, \"sine\")",
         "MBOWED(100, 1, 10000, 220, 4, 6, 0.01, 0.5, 0.2, 0.5, 0.5, vib)"},
        {"", "MSAXOFONY(100, 1, 5000, 220, 0.1, 1, 0.5, 0.5, 0.2, 0.5)"},
        {"", "START1(100, 1, 7.00, 1, 0.1, 2, 1, 7.00, 1, 0.2, 500, 1, 0.5)"},
        {"makegen(2, 10, 1000, 1) makegen(3, 24, 1000, 0,1, 1,1)",
         "VSTART1(100, 1, 7.00, 1, 0.1, 2, 1, 7.00, 1, 0.2, 500, 1, 5, 6, 2, 1, 0, 0.5)"},
    };
    constexpr long long kBudget = 10000000;
    constexpr int kNotes = 400;
    for (const auto &c : cases) {
        flush_sched();
        Option::noteMemory(kBudget);
        ASSERT_EQ(parse(c.setup), 0) << c.setup;
        reset_print();
        const long long live = sonovar_test::liveBytes();
        for (int i = 0; i < kNotes; ++i) parse(c.note);
        const int taken = Sonovar::rtHeap->size();
        const long long grew = sonovar_test::liveBytes() - live;
        EXPECT_GT(taken, 0) << c.note << allMessages();
        EXPECT_LT(taken, kNotes) << c.note;
        EXPECT_NE(allMessages().find("Not enough note memory"), std::string::npos) << c.note;
        EXPECT_LE(Instrument::heldBytesTotal(), kBudget) << c.note;
        // Beyond the budget, only what every note has outside the count.
        EXPECT_LE(grew, kBudget + 16384LL * taken) << c.note << ": " << taken << " notes taken";
    }
    flush_sched();
    Option::noteMemory(1LL << 30);
}

}  // namespace
