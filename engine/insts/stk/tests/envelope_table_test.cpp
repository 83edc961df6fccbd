// Legacy function table 1 as the envelope of every physical model, at
// lengths past what a 16.16 oscillator phase addresses (32,767 points): a
// constant table plays exactly what no table plays, and a ramp of 44,100
// points what the same ramp of 1,000 points plays. The bowed string's and
// the banded waveguide's curves in tables 2 and 3 read alike. Each set of
// notes is rendered by a fresh engine in a child process, so that the
// models that draw noise draw the same noise every time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

// The eleven models, each without its envelope p-field (MBOWED's p8, the
// bow velocity, is 1: what table 1 then replaces).
const char *const kNotes[] = {
    "MMODALBAR(0, 0.5, 10000, 440, 0.7, 0.5, 0, 0.5)",
    "MBRASS(0, 0.5, 1000, 220, 403, 440, 1, 0.5)",
    "MCLAR(0, 0.5, 2000, 220, 0, 1, 0.5, 0.5)",
    "MBLOWBOTL(0, 0.5, 20000, 220, 0.2, 1, 0.5)",
    "MBLOWHOLE(0, 0.5, 5000, 220, 0.2, 1, 0.5, 0, 0, 0.5)",
    "MSAXOFONY(0, 0.5, 5000, 220, 0.2, 1, 0.5, 0.5, 0.2, 0.5)",
    "MBOWED(0, 0.5, 10000, 220, 4, 0.2, 0.01, 0.5, 1, 0.5, 0.5, vib)",
    "MBANDEDWG(0, 0.5, 2000, 440, 0, 1, 1, 0, 0, 1, 0)",
    "MMESH2D(0, 0.5, 20000, 12, 12, 0.3, 0.6, 0.5, 1)",
    "MSHAKERS(0, 0.5, 1000, 1, 0.5, 1, 0.5, 0)",
    "MSITAR(0, 0.5, 20000, 220, 1, 0.5)",
};
constexpr int kCount = sizeof kNotes / sizeof kNotes[0];
constexpr int kBlocks = 52;  // 0.6 s: the note and its start
constexpr std::size_t kFrames = kBlocks * 512;

using Channel = std::vector<double>;
using Notes = std::vector<const char *>;

// Channel 0 of each note alone, rendered by a fresh engine in a child
// process after `tables` (score text); empty on failure.
std::vector<Channel> renderAll(const std::string &tables,
                               const Notes &notes = Notes(kNotes, kNotes + kCount)) {
    const std::size_t count = notes.size();
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(fds[0]);
        sonovar_test::startEngine(2, 512);
        bool ok = sonovar_test::parse("vib = maketable(\"wave\", 1000, \"sine\")") == 0 &&
                  sonovar_test::parse(tables.c_str()) == 0;
        for (const char *note : notes) {
            flush_sched();
            ok = ok && sonovar_test::parse(note) == 0;
            const std::vector<short> s = sonovar_test::pull(kBlocks);
            const std::size_t bytes = s.size() * sizeof(short);
            ok = ok && write(fds[1], s.data(), bytes) == static_cast<ssize_t>(bytes);
        }
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::vector<short> all(count * kFrames * 2);
    std::size_t got = 0;
    char *to = reinterpret_cast<char *>(all.data());
    const std::size_t want = all.size() * sizeof(short);
    for (ssize_t r; got < want && (r = read(fds[0], to + got, want - got)) > 0;)
        got += static_cast<std::size_t>(r);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != want || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<Channel> out(count);
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t f = 0; f < kFrames; ++f) out[k].push_back(all[(k * kFrames + f) * 2]);
    return out;
}

double peak(const Channel &x) {
    double m = 0.0;
    for (double v : x) m = std::fmax(m, std::fabs(v));
    return m;
}

TEST(EnvelopeTable, AConstantTableOfAHundredThousandPointsIsNoTable) {
    const std::vector<Channel> none = renderAll("");
    const std::vector<Channel> ones = renderAll("makegen(1, 24, 100000, 0,1, 1,1)");
    ASSERT_EQ(static_cast<std::size_t>(kCount), none.size());
    ASSERT_EQ(static_cast<std::size_t>(kCount), ones.size());
    for (int k = 0; k < kCount; ++k) {
        EXPECT_GT(peak(none[k]), 100.0) << kNotes[k];
        EXPECT_EQ(none[k], ones[k]) << kNotes[k];
    }
}

TEST(EnvelopeTable, ALineOfFortyFourThousandPointsIsTheSameLineOfAThousand) {
    // From 1 to 0, point for point (falling, so that the struck and plucked
    // models are struck at full strength).
    const std::vector<Channel> few = renderAll("makegen(1, 7, 1000, 1, 999, 0)");
    const std::vector<Channel> many = renderAll("makegen(1, 7, 44100, 1, 44099, 0)");
    ASSERT_EQ(static_cast<std::size_t>(kCount), few.size());
    ASSERT_EQ(static_cast<std::size_t>(kCount), many.size());
    for (int k = 0; k < kCount; ++k) {
        const double top = peak(few[k]);
        EXPECT_GT(top, 100.0) << kNotes[k];
        double worst = 0.0;
        for (std::size_t i = 0; i < kFrames; ++i) worst = std::fmax(worst, std::fabs(few[k][i] - many[k][i]));
        EXPECT_LE(worst, 1e-4 * top) << kNotes[k];
    }
}

TEST(EnvelopeTable, CurveTablesOfAHundredThousandPointsReadLikeTheirPFields) {
    // Bow pressure and position 1, and a banded velocity of 1: from the
    // p-fields (the velocity's ones by default), then from tables 2 and 3.
    const std::string vibrato = "makegen(4, 10, 1000, 1)\n";
    const std::vector<Channel> fields =
        renderAll(vibrato, {"MBOWED(0, 0.5, 10000, 220, 4, 0.2, 0.01, 0.5, 0.5, 1, 1)",
                            "MBANDEDWG(0, 0.5, 2000, 440, 0, 1, 1, 0, 0, 1, 0)"});
    const std::vector<Channel> tables =
        renderAll(vibrato + "makegen(2, 7, 100000, 1, 99999, 1)\nmakegen(3, 7, 100000, 1, 99999, 1)",
                  {"MBOWED(0, 0.5, 10000, 220, 4, 0.2, 0.01, 0.5, 0.5)",
                   "MBANDEDWG(0, 0.5, 2000, 440, 0, 1, 1, 0, 0, 1, 0)"});
    ASSERT_EQ(2u, fields.size());
    ASSERT_EQ(2u, tables.size());
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_GT(peak(fields[k]), 100.0) << k;
        EXPECT_EQ(fields[k], tables[k]) << k;
    }
}

}  // namespace
