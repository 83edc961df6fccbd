// The p-field tables of docs/instruments.md against the instruments' own
// declarations: for every instrument a table documents (the calls shown as
// `NAME(...)` since the previous table), each row pN says "changes" exactly
// when the instrument re-reads pN at its updates, "at start" when it reads
// it once, and a default that is a number is the value the instrument takes
// when the note leaves pN out. Every documented instrument declares its
// p-fields, and every registered instrument is documented by such a table
// unless listed below.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BlockInstrument.h"
#include "Sonovar.h"
#include "engine_fixture.h"

namespace {

struct Row {
    int index;
    std::string defaultText;
    std::string readText;
};

struct Table {
    std::vector<std::string> instruments;
    std::vector<Row> rows;
    int line;
};

std::string trim(const std::string &s) {
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> cells(const std::string &line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line.substr(1));
    while (std::getline(in, cell, '|')) out.push_back(trim(cell));
    return out;
}

// The tables with a "read" column, each with the instruments whose calls
// precede it.
std::vector<Table> tables() {
    std::ifstream in(std::string(SONOVAR_SOURCE_DIR) + "/docs/instruments.md");
    std::vector<Table> out;
    std::vector<std::string> calls;
    const std::regex call("`([A-Z][A-Z0-9]+)\\(");
    const std::regex row("^\\| p([0-9]+) \\|");
    std::string line;
    bool inTable = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("| p-field |", 0) == 0) {
            inTable = line.find("| read |") != std::string::npos;
            if (inTable) out.push_back({calls, {}, number});
            calls.clear();
            continue;
        }
        std::smatch m;
        if (inTable && std::regex_search(line, m, row)) {
            const std::vector<std::string> c = cells(line);
            if (c.size() >= 6) out.back().rows.push_back({std::stoi(m[1]), c[4], c[5]});
            continue;
        }
        if (line.rfind("|", 0) != 0) inTable = false;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), call); it != std::sregex_iterator();
             ++it)
            calls.push_back((*it)[1]);
    }
    return out;
}

// Registered instruments that no p-field table with a read column
// documents, and why.
const std::set<std::string> kUndocumented = {
    // Continuing notes of the plucked string, described in prose against
    // the START and START1 tables of their section.
    "FRET",
    "FRET1",
    "VFRET1",
    "VSTART1",
    // Their table has no read column yet.
    "BEND",
    "BEND1",
};

TEST(PFieldTables, AgreeWithTheDeclarations) {
    sonovar_test::startEngine();
    int checked = 0;
    std::set<std::string> documented;
    for (const Table &t : tables()) {
        std::set<std::string> seen;
        for (const std::string &name : t.instruments) {
            if (!seen.insert(name).second) continue;
            documented.insert(name);
            rt_item *item = Sonovar::findInstrument(name.c_str());
            if (!item) continue;
            Instrument *inst = item->rt_ptr();
            auto *block = dynamic_cast<BlockInstrument *>(inst);
            ASSERT_NE(nullptr, block) << name;
            int count = 0;
            const PFieldDecl *fields = block->declaredFields(&count);
            if (count == 0) {
                ADD_FAILURE() << name << " is documented but declares no p-fields";
                inst->unref();
                continue;
            }
            for (const Row &r : t.rows) {
                const std::string where = name + " p" + std::to_string(r.index);
                if (r.index >= count) {
                    ADD_FAILURE() << where << " is documented but not declared";
                    continue;
                }
                const PFieldDecl &d = fields[r.index];
                if (r.readText.rfind("changes", 0) == 0) {
                    EXPECT_EQ(PRead::kChanges, d.read) << where << ": docs say \"" << r.readText << "\"";
                } else if (r.readText.rfind("at start", 0) == 0) {
                    EXPECT_EQ(PRead::kAtStart, d.read) << where << ": docs say \"" << r.readText << "\"";
                }
                char *end = nullptr;
                const double v = std::strtod(r.defaultText.c_str(), &end);
                const bool numeric = end != r.defaultText.c_str() && (*end == '\0' || *end == ' ');
                if (numeric) {
                    EXPECT_EQ(v, d.absent) << where << ": docs give the default " << r.defaultText;
                }
            }
            inst->unref();
            ++checked;
        }
    }
    std::printf("%d instruments checked\n", checked);
    for (const rt_item *item = Sonovar::rt_list; item; item = item->next) {
        const std::string name = item->rt_name;
        if (kUndocumented.count(name)) {
            EXPECT_EQ(0u, documented.count(name)) << name << " is documented now: take it off the list";
            continue;
        }
        EXPECT_EQ(1u, documented.count(name)) << name << " is registered but no p-field table documents it";
        Instrument *inst = item->rt_ptr();
        EXPECT_NE(nullptr, dynamic_cast<BlockInstrument *>(inst))
            << name << " does not render through the shared frame";
        inst->unref();
    }
}

}  // namespace
