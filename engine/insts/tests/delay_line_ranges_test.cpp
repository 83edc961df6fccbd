// Delay, comb and string lines are sized when their note starts from the
// range of values their field can take (or ten seconds when it is not
// known), hold exactly the bytes of the line they make, and are touched
// where they are made: scores whose delays move play every note, and the
// render thread takes no page fault on their lines.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "budget_fixture.h"
#include "sanitized.h"
#include "Instrument.h"
#include "Odelay.h"
#include "Option.h"
#include "Sonovar.h"
#include "doc_scores.h"
#include "engine_fixture.h"
#include "heap.h"
#include "sonovar_api.h"

namespace {

using sonovar_test::allMessages;
using sonovar_test::parse;

const std::string kSource = SONOVAR_SOURCE_DIR;

// `count` notes, each `note` with every "#" replaced by its index.
std::string notes(int count, const std::string &note) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string n = note;
        for (std::size_t k; (k = n.find('#')) != std::string::npos;) n.replace(k, 1, std::to_string(i));
        out += n + "\n";
    }
    return out;
}

// A sawtooth on aux bus 0 under `voices` DELAY notes of `seconds` whose
// delay is `delay`, in which "RATE" becomes 0.5 Hz plus a hundredth per
// voice; the voices spread from right to left.
std::string chorus(int voices, double seconds, const std::string &delay) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "bus_config(\"WAVETABLE\", \"aux 0 out\") bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\") "
                  "saw = maketable(\"wave\", 1000, \"saw\") WAVETABLE(0, %g, 8000, 220, 0.5, saw)\n",
                  seconds);
    std::string s = line;
    for (int i = 0; i < voices; ++i) {
        std::string d = delay;
        std::snprintf(line, sizeof line, "%g", 0.5 + 0.01 * i);
        for (std::size_t k; (k = d.find("RATE")) != std::string::npos;) d.replace(k, 4, line);
        std::snprintf(line, sizeof line, "DELAY(0, 0, %g, 0.08, %s, 0.2, 0.1, 0, %g)\n", seconds, d.c_str(),
                      i / 11.0);
        s += line;
    }
    return s;
}

double peakOf(const std::vector<short> &s) {
    double peak = 0.0;
    for (short v : s) peak = std::fmax(peak, std::fabs(static_cast<double>(v)));
    return peak;
}

long minorFaults() {
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

class DelayLineRanges : public sonovar_test::BudgetTest {
protected:
    // Bytes the notes of `score` hold once it is parsed, with nothing else
    // scheduled; -1 when the parse fails or a message is fatal.
    static long long heldBy(const std::string &score) {
        flush_sched();
        sonovar_test::pull(1);
        reset_print();
        const long long before = Instrument::heldBytesTotal();
        if (parse(score.c_str()) != 0 || allMessages().find("FATAL") != std::string::npos) return -1;
        return Instrument::heldBytesTotal() - before;
    }
};

// Scores of users whose moving delays each took a 500 s line: all their
// notes are taken, and they sound.
TEST_F(DelayLineRanges, ScoresWithMovingDelaysPlayEveryNote) {
    const std::string noise = "bus_config(\"NOISE\", \"aux 0 out\") NOISE(0, 1, 10000)\n";
    const struct {
        const char *what;
        std::string score;
        int notes;  // all the score's notes, sources included
    } cases[] = {
        {"a chorus of 14 DELAY and 8 MMODALBAR after it",
         chorus(14, 1, "makeLFO(\"sine\", 0.5, 0.01, 0.02)") + "bus_config(\"MMODALBAR\", \"out 0-1\")\n" +
             notes(8, "MMODALBAR(0, 1, 20000, 44#, 0.5, 0.5, 1)"),
         1 + 14 + 8},
        {"a 200-note melody with an echo per note",
         "bus_config(\"WAVETABLE\", \"aux 0 out\") bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\")\n"
         "t = maketable(\"line\", \"nonorm\", 1000, 0,1, 1,0.5)\n" +
             notes(200, "WAVETABLE(#/400, 0.05, 8000, 300 + #) DELAY(#/400, 0, 0.05, 1, 0.25 * t, 0.5, 0.3)"),
         400},
        {"16 STRUMFB with a vibrato on the feedback pitch",
         "bus_config(\"STRUMFB\", \"out 0-1\")\n" +
             notes(16,
                   "STRUMFB(0, 1, 3000, 7.0#, 7.07 + makeLFO(\"sine\", 5, 0.002), 1, 1, 0.1, 5, 0.05, 1, "
                   "0.3, 0.5)"),
         16},
        {"8 PANECHO with an LFO wow",
         noise + "bus_config(\"PANECHO\", \"aux 0 in\", \"out 0-1\")\n" +
             notes(8,
                   "PANECHO(0, 0, 1, 0.2, makeLFO(\"sine\", 0.3, 0.24, 0.26), "
                   "makeLFO(\"sine\", 0.4, 0.3, 0.32), 0.4, 0.5)"),
         1 + 8},
        {"16 COMBIT gliding through a converter",
         noise + "bus_config(\"COMBIT\", \"aux 0 in\", \"out 0-1\")\n" +
             notes(16,
                   "COMBIT(0, 0, 1, 0.05, makeconverter(maketable(\"line\", \"nonorm\", 1000, 0,7.0#, "
                   "1,8.00), \"cpspch\"), 0.5)"),
         1 + 16},
    };
    for (const auto &c : cases) {
        flush_sched();
        sonovar_test::pull(1);
        reset_print();
        ASSERT_EQ(parse(c.score.c_str()), 0) << c.what;
        EXPECT_EQ(allMessages().find("FATAL"), std::string::npos) << c.what << ": " << allMessages();
        EXPECT_EQ(Sonovar::rtHeap->size(), c.notes) << c.what;
        EXPECT_GT(peakOf(sonovar_test::pull(40)), 500.0) << c.what;
    }
}

// Under exit_on_error any refusal ends the host: a 20-voice chorus, made
// in a child process, leaves it running and its messages free of errors.
TEST_F(DelayLineRanges, AChorusUnderExitOnErrorLeavesTheHostRunning) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        parse("set_option(\"exit_on_error = 1\")");
        parse(chorus(20, 2, "makeLFO(\"sine\", RATE, 0.01, 0.02)").c_str());
        sonovar_test::pull(4);
        const bool clean = allMessages().find("ERROR") == std::string::npos;
        _exit(clean ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// At 96 kHz, 20 LFO delays between 0.01 and 0.02 s hold 20 lines of
// 0.02 x 96,000 + 2 samples (7,688 bytes each) and all sound.
TEST_F(DelayLineRanges, TwentyLfoDelaysAt96kHz) {
    ASSERT_EQ(maxmsp_rtsetparams(96000, 2, 512, nullptr, nullptr), 0);
    flush_sched();
    reset_print();
    ASSERT_EQ(parse("bus_config(\"WAVETABLE\", \"aux 0 out\") WAVETABLE(0, 1, 8000, 220)"), 0);
    const long long before = Instrument::heldBytesTotal();
    ASSERT_EQ(parse(("bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\")\n" +
                     notes(20, "DELAY(0, 0, 1, 0.05, makeLFO(\"sine\", 0.5, 0.01, 0.02), 0.2, 0.1)"))
                        .c_str()),
              0);
    EXPECT_EQ(allMessages().find("FATAL"), std::string::npos) << allMessages();
    EXPECT_EQ(Sonovar::rtHeap->size(), 21);
    EXPECT_EQ(Instrument::heldBytesTotal() - before, 20 * 7688);
    EXPECT_GT(peakOf(sonovar_test::pull(40)), 500.0);
    flush_sched();
    ASSERT_EQ(maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr), 0);
}

// At 768 kHz a delay of 50 s needs 38,400,002 samples of line: each delay
// instrument holds that for it (PANECHO for each of its two lines), as it
// does at every rate.
TEST_F(DelayLineRanges, FiftySecondLinesAt768kHz) {
    ASSERT_EQ(maxmsp_rtsetparams(768000, 2, 512, nullptr, nullptr), 0);
    const long long line = (50LL * 768000 + 2) * 4;
    const struct {
        const char *config;
        const char *note;
        long long bytes;
    } cases[] = {
        {"DELAY", "DELAY(0, 0, 0.01, 1, 50, 0.5, 1)", line},
        {"DEL1", "DEL1(0, 0, 0.01, 1, 50, 1)", line},
        {"JDELAY", "JDELAY(0, 0, 0.01, 1, 50, 0.5, 1, 0, 0.5)", line},
        {"PANECHO", "PANECHO(0, 0, 0.01, 1, 50, 50, 0.5, 1)", 2 * line},
    };
    for (const auto &c : cases) {
        const std::string config =
            std::string("bus_config(\"") + c.config + "\", \"aux 0 in\", \"out 0-1\") ";
        EXPECT_EQ(heldBy(config + c.note), c.bytes) << c.note;
    }
    flush_sched();
    ASSERT_EQ(maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr), 0);
}

// A DELAY whose delay moves between 0.01 and 0.3 s holds a line of 0.3 s:
// 0.3 x 44,100 x 4 = 52,920 bytes and the two samples the line needs
// beyond the delay, whatever kind of field moves it.
TEST_F(DelayLineRanges, ADelayBetweenTenMillisecondsAndThreeTenthsHoldsThreeTenthsOfLine) {
    const struct {
        const char *kind;
        const char *field;
    } cases[] = {
        {"constant", "0.3"},
        {"table", "maketable(\"line\", \"nonorm\", 1000, 0,0.01, 1,0.3, 2,0.1)"},
        {"LFO", "makeLFO(\"sine\", 2, 0.01, 0.3)"},
        {"random", "makerandom(\"linear\", 5, 0.01, 0.3, 3)"},
        {"smoothed", "makefilter(makeLFO(\"tri\", 1, 0.01, 0.3), \"smooth\", 20, 0.01)"},
        {"arithmetic", "0.155 + makeLFO(\"sine\", 2, 0.145)"},
        {"converter",
         "makeconverter(maketable(\"line\", \"nonorm\", 1000, 0,-40, 1,-10.4575749), \"ampdb\")"},
    };
    std::string table = "field kind    bytes held\n";
    for (const auto &c : cases) {
        const long long held =
            heldBy(std::string("bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\") DELAY(0, 0, 1, 1, ") +
                   c.field + ", 0.5, 0.1)");
        char line[80];
        std::snprintf(line, sizeof line, "%-12s %11lld\n", c.kind, held);
        table += line;
        EXPECT_GE(held, 52920) << c.kind;
        EXPECT_LE(held, 52920 + 4 * 4) << c.kind;
    }
    std::printf("%s", table.c_str());
}

// A field whose range is not known as the note starts (a power of a field,
// whose range is not worked out) gets a line of ten seconds: 441,002 samples of four bytes, or
// of its starting value when that is longer. Each delay instrument holds
// that for each such line (COMBIT one sample more for its rounding).
TEST_F(DelayLineRanges, AFieldOfUnknownRangeGetsTenSecondsOfLine) {
    const auto unknown = [](const char *start) {
        return std::string("makeconnection(\"pfbus\", 7, ") + start + ") ** 1";
    };
    const struct {
        const char *config;
        std::string note;
        long long bytes;
    } cases[] = {
        {"DELAY", "DELAY(0, 0, 1, 1, " + unknown("0.1") + ", 0.5, 0.1)", 1764008},
        {"DELAY", "DELAY(0, 0, 1, 1, " + unknown("12") + ", 0.5, 0.1)", (12 * 44100 + 2) * 4},
        {"DEL1", "DEL1(0, 0, 1, 1, " + unknown("0.1") + ", 1)", 1764008},
        {"JDELAY", "JDELAY(0, 0, 1, 1, " + unknown("0.1") + ", 0.5, 0.1, 0, 0.5)", 1764008},
        {"PANECHO", "PANECHO(0, 0, 1, 1, " + unknown("0.1") + ", 0.2, 0.5, 0.1)", 1764008 + (8820 + 2) * 4},
        {"COMBIT", "COMBIT(0, 0, 1, 1, " + unknown("100") + ", 0.5)", 1764012},
        {"STRUMFB", "STRUMFB(0, 1, 3000, 7.00, " + unknown("7.00") + ", 1, 1, 0.1, 5, 0.05, 1, 0.3, 0.5)",
         -1},
    };
    for (const auto &c : cases) {
        const std::string config =
            std::string("bus_config(\"") + c.config + "\", \"aux 0 in\", \"out 0-1\") ";
        const long long held = heldBy(config + c.note);
        if (c.bytes >= 0) {
            EXPECT_EQ(held, c.bytes) << c.note;
        } else {
            // The string's own 50 ms loop beside the line.
            EXPECT_GE(held, 1764008) << c.note;
            EXPECT_LE(held, 1764008 + 2205 * 4 + 64) << c.note;
        }
    }
    // A frequency that may reach 0 Hz has no longest period: the comb, which
    // keeps its last frequency above 0, gets the ten seconds too.
    EXPECT_EQ(heldBy("bus_config(\"COMBIT\", \"aux 0 in\", \"out 0-1\") "
                     "COMBIT(0, 0, 1, 1, makeLFO(\"sine\", 1, -100, 200), 0.5)"),
              1764012);
}

// Chorus voices read along their lines as they render: the render thread
// takes no page fault on them after the first blocks, and the output is
// the same to the bit as when every voice had a 500 s line (the hash was
// taken then). A table of delays up to 5 s (a line of 0.9 MB per voice,
// written over its first five seconds) shows the lines are touched where
// they are made.
TEST_F(DelayLineRanges, AChorusTakesNoPageFaultOnTheRenderThread) {
    const struct {
        const char *delay;
        double seconds;
        int blocks;
        uint64_t hash;  // 0: not pinned
    } cases[] = {
        {"makeLFO(\"sine\", RATE, 0.01, 0.02)", 120, 10400, 0x4ed364b6e81cf0daull},
        {"maketable(\"line\", \"nonorm\", 1000, 0,0.01, 1,5)", 12, 1100, 0},
    };
    for (const auto &c : cases) {
        flush_sched();
        sonovar_test::pull(1);
        reset_print();
        ASSERT_EQ(parse(chorus(12, c.seconds, c.delay).c_str()), 0);
        ASSERT_EQ(allMessages().find("FATAL"), std::string::npos) << allMessages();
        const long long held = Instrument::heldBytesTotal();
        const int blocks = c.blocks;
        std::vector<short> out;
        out.reserve(static_cast<std::size_t>(blocks) * 1024);
        short block[1024];
        long faults = 0;
        for (int b = 0; b < blocks; ++b) {
            const long before = minorFaults();
            pullTraverse(nullptr, block);
            if (b >= 100) faults += minorFaults() - before;
            out.insert(out.end(), block, block + 1024);
        }
        std::printf("%s: %lld bytes held, %ld minor faults after the first 100 blocks\n", c.delay, held,
                    faults);
        // A sanitizer's shadow memory is faulted in as the lines are first
        // written, whatever the engine touched.
        if (!sonovar_test::kSanitized) {
            EXPECT_LE(faults, 36) << c.delay;
        }
        if (c.hash != 0) {
            EXPECT_EQ(sonovar_test::hashSamples(out), c.hash) << c.delay;
            EXPECT_LE(held, 4000000) << c.delay;
        }
    }
}

// Delays moved by every kind of field sound as they did when their lines
// were 500 s long (the hashes were taken then).
TEST_F(DelayLineRanges, MovingDelaysSoundAsBefore) {
    const struct {
        const char *delay;
        uint64_t hash;
    } cases[] = {
        {"makeLFO(\"sine\", RATE, 0.01, 0.02)", 0x574b81937694ec16ull},
        {"makerandom(\"linear\", RATE, 0.01, 0.02, 7)", 0x745394ab08b28b21ull},
        {"makefilter(makerandom(\"linear\", RATE, 0.01, 0.3, 9), \"smooth\", 30)", 0xc8417eb9b6cd9272ull},
        {"0.015 + makeLFO(\"tri\", RATE, 0.005)", 0x77a699a74d67fe11ull},
        {"0.25 * maketable(\"line\", \"nonorm\", 1000, 0,0.04, 1,1.2, 2,0.5)", 0xc3380e0a71416575ull},
    };
    for (const auto &c : cases) {
        flush_sched();
        ASSERT_EQ(parse(chorus(12, 3, c.delay).c_str()), 0);
        EXPECT_EQ(sonovar_test::hashSamples(sonovar_test::pull(300)), c.hash) << c.delay;
    }
}

// ---- Fields that a later text changes ---------------------------------------

// A DEL1 over a ramp that rises by 3,000 a second from 0 (the amplitude of
// a constant wave, read at the control rate): its left channel
// is the ramp now, its right the ramp `delay` seconds ago, so every frame
// tells the delay played there. The texts are parsed in turn, each after
// `blocks` blocks of 512 frames from the one before; then the delay is
// measured at each of `at` seconds from the first text.
struct LaterText {
    const char *what;
    std::vector<std::string> texts;
    int blocks;
    std::vector<double> at;
    std::vector<double> delay;  // what the field gives there, in seconds
};

const char *const kRamp =
    "bus_config(\"WAVETABLE\", \"aux 0 out\") bus_config(\"DEL1\", \"aux 0 in\", \"out 0-1\")\n"
    "WAVETABLE(0, 10, maketable(\"line\", \"nonorm\", 1000, 0,0, 1,30000), 440, 0, "
    "maketable(\"literal\", \"nonorm\", 0, 1, 1))\n";

// A note that draws into a table with each reading and sounds nothing.
std::string drawing(const char *table, const char *value) {
    return std::string("WAVETABLE(0, 0.1, 0 * modtable(") + table + ", \"draw\", \"literal\", 1, " + value +
           "), 440)";
}

TEST_F(DelayLineRanges, ADelayFollowsWhatALaterTextChanges) {
    const std::string busCurve = "PFSCHED(0, 2, 1, maketable(\"line\", \"nonorm\", 1000, 0,0.5, 1,2.0))";
    const LaterText cases[] = {
        {"a bus with a curve in the same text",
         {std::string(kRamp) + "b = makeconnection(\"pfbus\", 1, 0.5) DEL1(0, 0, 6, 1, b, 1) " + busCurve},
         0,
         {2.5, 5.0},
         {2.0, 2.0}},
        {"a bus with a curve in a later text",
         {std::string(kRamp) + "b = makeconnection(\"pfbus\", 1, 0.5) DEL1(0, 0, 6, 1, b, 1)", busCurve},
         20,
         {3.0, 5.0},
         {2.0, 2.0}},
        {"a bus connected again",
         {std::string(kRamp) + "b = makeconnection(\"pfbus\", 1, 0.5) DEL1(0, 0, 6, 1, b, 1)",
          "b2 = makeconnection(\"pfbus\", 1, 2.0)"},
         20,
         {3.0, 5.0},
         {2.0, 2.0}},
        {"an inlet given a new value",
         {std::string(kRamp) + "x = makeconnection(\"inlet\", 1, 0.5) DEL1(0, 0, 6, 1, x, 1)",
          "y = makeconnection(\"inlet\", 1, 2.0)"},
         20,
         {3.0, 5.0},
         {2.0, 2.0}},
        // Read over the note and its ring-down of 0.5 s: 0.5 + 1.5 t / 8.5.
        {"a table drawn into after the note starts",
         {std::string(kRamp) + "t = maketable(\"literal\", \"nonorm\", 0, 0.5, 0.5) DEL1(0, 0, 8, 1, t, 1)",
          drawing("t", "2.0")},
         20,
         {4.0, 8.0},
         {0.5 + 1.5 * 4 / 8.5, 0.5 + 1.5 * 8 / 8.5}},
        // A two-point wave read as a triangle from 0.3 up to 2.0 at 4 s.
        {"an LFO over a wave drawn into after the note starts",
         {std::string(kRamp) +
              "w = maketable(\"literal\", \"nonorm\", 0, 0.3, 0.3) DEL1(0, 0, 8, 1, makeLFO(w, 0.125, 1), 1)",
          drawing("w", "2.0")},
         20,
         {3.0, 4.0},
         {0.3 + 1.7 * 3 / 4, 2.0}},
    };
    for (const LaterText &c : cases) {
        flush_sched();
        sonovar_test::pull(1);
        parse("");  // destroys the notes flushed
        reset_print();
        const long long before = Instrument::heldBytesTotal();
        std::vector<short> out;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            ASSERT_EQ(parse(c.texts[i].c_str()), 0) << c.what;
            const std::vector<short> part = sonovar_test::pull(i + 1 < c.texts.size() ? c.blocks : 0);
            out.insert(out.end(), part.begin(), part.end());
        }
        const long long held = Instrument::heldBytesTotal() - before;
        const std::vector<short> rest = sonovar_test::pull(static_cast<int>(c.at.back() * 44100 / 512) + 2);
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(allMessages().find("FATAL"), std::string::npos) << c.what << ": " << allMessages();
        std::printf("%s: %lld bytes held\n", c.what, held);
        for (std::size_t k = 0; k < c.at.size(); ++k) {
            const std::size_t frame = static_cast<std::size_t>(c.at[k] * 44100);
            const double delay = (out[2 * frame] - out[2 * frame + 1]) / 3000.0;
            EXPECT_NEAR(delay, c.delay[k], 0.003) << c.what << " at " << c.at[k] << " s";
        }
    }
}

// The example of the instrument pages: a draw 3 s into an 8 s DEL1 note
// whose delay table holds 0.5, 0.5 makes it 0.5, 2.0, so that the delay,
// read over the note and its ring-down, is 0.5 + 1.5 t / 8.5 (1.03 s at the
// draw). The line held 0.5 s; the longer one is taken over the next 0.1 s
// or so, and the right channel reads silence from then until the delay
// reaches back no farther than the old line did: t - 0.5 - 1.5 t / 8.5 =
// 3.09 - 0.5, t = 3.75 s.
TEST_F(DelayLineRanges, TheDocsExampleOfALineTakenMidNoteIsSilentWhereTheySay) {
    flush_sched();
    sonovar_test::pull(1);
    parse("");
    reset_print();
    ASSERT_EQ(parse((std::string(kRamp) +
                     "t = maketable(\"literal\", \"nonorm\", 0, 0.5, 0.5) DEL1(0, 0, 8, 1, t, 1)")
                        .c_str()),
              0);
    const int blocksToDraw = 3 * 44100 / 512;
    std::vector<short> out = sonovar_test::pull(blocksToDraw);
    ASSERT_EQ(parse(drawing("t", "2.0").c_str()), 0);
    const std::vector<short> rest = sonovar_test::pull(5 * 44100 / 512 - blocksToDraw);
    out.insert(out.end(), rest.begin(), rest.end());
    std::size_t first = 0, last = 0;
    for (std::size_t f = 3 * 44100; 2 * f + 1 < out.size(); ++f) {
        if (out[2 * f + 1] != 0) continue;
        if (!first) first = f;
        last = f;
    }
    ASSERT_GT(first, 0u) << allMessages();
    EXPECT_NEAR(first / 44100.0, 3.09, 0.01);
    EXPECT_NEAR(last / 44100.0, 3.75, 0.01);
}

// A longer line that the budget has no room for is not made: an error
// says so, the note keeps its line and plays on, and the budget holds no
// more than before.
TEST_F(DelayLineRanges, ALongerLineTheBudgetCannotHoldIsRefusedWithAnError) {
    parse("");
    Option::noteMemory(1000000);
    reset_print();
    ASSERT_EQ(parse((std::string(kRamp) +
                     "t = maketable(\"literal\", \"nonorm\", 0, 0.5, 0.5) DEL1(0, 0, 4, 1, t, 1)")
                        .c_str()),
              0);
    ASSERT_EQ(allMessages().find("FATAL"), std::string::npos) << allMessages();
    const long long held = Instrument::heldBytesTotal();
    sonovar_test::pull(20);
    ASSERT_EQ(parse(drawing("t", "2.0").c_str()), 0);
    EXPECT_NE(allMessages().find("*** ERROR [DEL1]: Not enough note memory for the longer delay line that a "
                                 "table drawn into asks: it needs 1764008 bytes more (option note_memory). "
                                 "Longer delays are held at 0.5 seconds."),
              std::string::npos)
        << allMessages();
    EXPECT_EQ(Instrument::heldBytesTotal(), held);
    // The delay rises as the table says until the line's half second.
    const std::vector<short> out = sonovar_test::pull(static_cast<int>(3.0 * 44100 / 512) + 2);
    const std::size_t frame = static_cast<std::size_t>(3.0 * 44100) - 20 * 512;
    EXPECT_NEAR((out[2 * frame] - out[2 * frame + 1]) / 3000.0, 0.5, 0.003);
}

// A killed note, still held by a variable, plays no more: a later draw
// into its table makes it no longer line.
TEST_F(DelayLineRanges, AKilledNoteGetsNoLongerLine) {
    parse("");
    ASSERT_EQ(parse((std::string(kRamp) + "t = maketable(\"literal\", \"nonorm\", 0, 0.5, 0.5)\n"
                                          "n = iwrap(\"DEL1\", 0, 0, 4, 1, t, 1)\n"
                                          "killit(n)")
                        .c_str()),
              0);
    ASSERT_EQ(allMessages().find("FATAL"), std::string::npos) << allMessages();
    sonovar_test::pull(2);
    const long long held = Instrument::heldBytesTotal();
    ASSERT_EQ(parse(drawing("t", "2.0").c_str()), 0);
    EXPECT_EQ(Instrument::heldBytesTotal(), held);
}

// A DEL1 note on aux bus 0, which nothing feeds, whose delay reads table t
// (0.5 s until something draws into it): "#" in `make` is the call's
// p-fields after the name.
std::string heldDel1(const std::string &make, double seconds) {
    std::string call = make;
    char fields[64];
    std::snprintf(fields, sizeof fields, "0, 0, %g, 1, t, 1", seconds);
    call.replace(call.find('#'), 1, fields);
    return "bus_config(\"DEL1\", \"aux 0 in\", \"out 0-1\")\n"
           "t = maketable(\"literal\", \"nonorm\", 0, 0.5, 0.5)\n" +
           call;
}

// A note that will not run again, still held by a variable, gets no longer
// line from a later draw: nothing more is held for it.
TEST_F(DelayLineRanges, NotesThatPlayNoMoreGetNoLongerLine) {
    const struct {
        const char *what;
        std::string score;
        int blocks;  // pulled before the draw
        bool flush;
    } cases[] = {
        {"ended", heldDel1("h = DEL1(#)", 0.05), 100, false},
        {"flushed", heldDel1("h = DEL1(#)", 4), 2, true},
        {"made by makeinstrument", heldDel1("h = makeinstrument(\"DEL1\", #)", 4), 2, false},
    };
    for (const auto &c : cases) {
        flush_sched();
        sonovar_test::pull(1);
        parse("h = 0");
        reset_print();
        ASSERT_EQ(parse(c.score.c_str()), 0) << c.what;
        ASSERT_EQ(allMessages(), "") << c.what;
        sonovar_test::pull(c.blocks);
        if (c.flush) flush_sched();
        sonovar_test::pull(1);
        parse("");
        const long long held = Instrument::heldBytesTotal();
        ASSERT_EQ(parse(drawing("t", "2.0").c_str()), 0) << c.what;
        EXPECT_EQ(Instrument::heldBytesTotal(), held) << c.what;
        EXPECT_EQ(allMessages(), "") << c.what;
    }
}

// The bytes of a longer line that a draw gave a sounding note go back when
// the note ends, is killed or is flushed, as the rest of its bytes do, even
// while a variable still holds the note.
TEST_F(DelayLineRanges, ALongerLinesBytesGoBackWhenItsNoteStops) {
    const struct {
        const char *what;
        const char *stop;  // a text, or "flush"
        int blocks;        // pulled after it
    } cases[] = {
        {"ended", "", 4 * 44100 / 512},
        {"killed", "killit(h)", 2},
        {"flushed", "flush", 1},
    };
    for (const auto &c : cases) {
        flush_sched();
        sonovar_test::pull(1);
        parse("h = 0");
        reset_print();
        const long long before = Instrument::heldBytesTotal();
        ASSERT_EQ(parse(heldDel1("h = DEL1(#)", 1).c_str()), 0) << c.what;
        sonovar_test::pull(10);
        ASSERT_EQ(parse(drawing("t", "2.0").c_str()), 0) << c.what;
        // Ten seconds of line at 44.1 kHz for the draw, besides the first.
        EXPECT_GE(Instrument::heldBytesTotal() - before, 441000 * 4) << c.what;
        sonovar_test::pull(10);  // the note takes its longer line
        if (std::string(c.stop) == "flush")
            flush_sched();
        else
            ASSERT_EQ(parse(c.stop), 0) << c.what;
        sonovar_test::pull(c.blocks);
        EXPECT_EQ(Instrument::heldBytesTotal(), before) << c.what;
        EXPECT_EQ(allMessages(), "") << c.what;
    }
}

// Two DELAY notes whose 9.9 s lines become 10 s lines when their table is
// drawn into: the lines' pasts (436,592 samples each) are taken over many
// blocks, none of which copies more than a few blocks' worth for each line,
// where a take at once copied the whole of both in one block.
TEST_F(DelayLineRanges, LongerLinesAreTakenOverBlocksOfOrdinaryWork) {
    ASSERT_EQ(parse("bus_config(\"NOISE\", \"aux 0 out\") bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\")\n"
                    "t = maketable(\"literal\", \"nonorm\", 0, 9.9, 9.9)\n"
                    "NOISE(0, 20, 1000) DELAY(0, 0, 20, 1, t, 0.5, 0.5) DELAY(0, 0, 20, 1, t, 0.5, 0.5)"),
              0);
    ASSERT_EQ(allMessages(), "");
    sonovar_test::pull(20);
    ASSERT_EQ(parse(drawing("t", "10").c_str()), 0);
    ASSERT_EQ(allMessages(), "");
    const long long past = 2LL * static_cast<long long>(9.9 * 44100 + 2);
    long long copied = 0, most = 0;
    int blocks = 0;
    while (copied < past && blocks < 1000) {
        const long long at = Odelay::takeCopies();
        sonovar_test::pull(1);
        const long long step = Odelay::takeCopies() - at;
        most = std::max(most, step);
        copied += step;
        ++blocks;
    }
    EXPECT_GE(copied, past);
    // Far from the whole of both lines in one block: a block copies, for
    // each line, what it wrote and no more than 16 blocks of the past.
    EXPECT_LE(most, 2 * 17 * 512);
    std::printf("%d blocks took the lines, at most %lld samples copied in one\n", blocks, most);
}

// A comb asks for its loop only when the loop changes: a drawn loop longer
// than the old line, asked for while the longer line is being taken, is
// the loop the comb plays once it is taken. A 5 Hz comb (a line of 0.2 s,
// taken over blocks) drawn to 2 Hz rings a click every 0.5 s.
TEST_F(DelayLineRanges, ACombPlaysTheLoopDrawnWhileItsLineWasTaken) {
    ASSERT_EQ(
        parse("bus_config(\"WAVETABLE\", \"aux 0 out\") bus_config(\"COMBIT\", \"aux 0 in\", \"out 0-1\")\n"
              "t = maketable(\"literal\", \"nonorm\", 0, 5, 5) COMBIT(0, 0, 8, 1, t, 30, 0, 0.5)"),
        0);
    sonovar_test::pull(10);
    ASSERT_EQ(parse("WAVETABLE(0, 0.1, 0 * modtable(t, \"draw\", \"literal\", 0, 2) * modtable(t, \"draw\", "
                    "\"literal\", 1, 2), 440)\n"
                    "WAVETABLE(0.5, 0.002, 20000, 1000)"),
              0);
    ASSERT_EQ(allMessages(), "");
    const std::vector<short> out = sonovar_test::pull(2 * 44100 / 512);
    // The click's first and second rounds through the loop.
    std::vector<std::size_t> onsets;
    for (std::size_t f = 0; f < out.size() / 2 && onsets.size() < 2; ++f)
        if (std::abs(out[2 * f]) > 1000 && (onsets.empty() || f > onsets.back() + 4000)) onsets.push_back(f);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(static_cast<double>(onsets[1] - onsets[0]), 22050.0, 1.0);
}

// ---- Every docs example with moving fields ---------------------------------

// The p-fields each instrument of docs/instruments.md reads as they change:
// the rows of the tables in its section whose last column starts with
// "changes", for every instrument the section's heading names.
std::map<std::string, std::set<int>> changingFields() {
    std::map<std::string, std::set<int>> out;
    std::istringstream in(sonovar_test::readFile(kSource + "/docs/instruments.md"));
    static const std::regex heading("^#{2,3} (.*)$"), name("[A-Z][A-Z0-9_]+"),
        index("p(\\d+)(\\s*(–|-)\\s*p(\\d+))?");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, heading)) {
            names.clear();
            const std::string h = m[1].str();
            for (std::sregex_iterator i(h.begin(), h.end(), name), end; i != end; ++i)
                if (Sonovar::findInstrument(i->str().c_str())) names.push_back(i->str());
            continue;
        }
        if (line.rfind("| p", 0) != 0) continue;
        const std::size_t last = line.rfind('|', line.size() - 2);
        if (last == std::string::npos || line.find("changes", last) != last + 2) continue;
        const std::string first = line.substr(1, line.find('|', 1) - 1);
        for (std::sregex_iterator i(first.begin(), first.end(), index), end; i != end; ++i) {
            const int from = std::stoi((*i)[1].str());
            const int to = (*i)[4].matched ? std::stoi((*i)[4].str()) : from;
            for (int k = from; k <= to; ++k)
                for (const std::string &n : names) out[n].insert(k);
        }
    }
    return out;
}

// `score` with every plain number given to a changing p-field of a note
// replaced by itself plus an LFO of a thousandth of its size, which starts
// from the number.
std::string withMovingFields(const std::string &score, const std::map<std::string, std::set<int>> &changing) {
    static const std::regex call("\\b([A-Z][A-Z0-9_]*)\\s*\\("), number("^\\s*-?[0-9.]+(e-?[0-9]+)?\\s*$");
    std::string out;
    std::size_t done = 0;
    for (std::sregex_iterator i(score.begin(), score.end(), call), end; i != end; ++i) {
        const auto found = changing.find((*i)[1].str());
        const std::size_t open = static_cast<std::size_t>(i->position() + i->length());
        if (found == changing.end() || open <= done) continue;
        // The call's arguments, split at the commas outside brackets.
        std::vector<std::string> args(1);
        int depth = 0;
        bool quoted = false;
        std::size_t k = open;
        for (; k < score.size(); ++k) {
            const char c = score[k];
            if (c == '"') quoted = !quoted;
            if (!quoted && (c == '(' || c == '[')) ++depth;
            if (!quoted && (c == ')' || c == ']') && depth-- == 0) break;
            if (!quoted && c == ',' && depth == 0)
                args.emplace_back();
            else
                args.back() += c;
        }
        if (k >= score.size()) continue;
        out += score.substr(done, open - done);
        for (std::size_t a = 0; a < args.size(); ++a) {
            std::string arg = args[a];
            if (found->second.count(static_cast<int>(a)) && std::regex_match(arg, number)) {
                const double v = std::atof(arg.c_str());
                if (v != 0.0) {
                    char moving[96];
                    std::snprintf(moving, sizeof moving, " (%s + makeLFO(\"sine\", 3, %.6g))", arg.c_str(),
                                  std::fabs(v) * 0.001);
                    arg = moving;
                }
            }
            out += (a ? "," : "") + arg;
        }
        done = k;
    }
    return out + score.substr(done);
}

// Every example of docs/instruments.md, with a moving field on each changing
// p-field its notes give a number, played sixteen times over at once under
// the default budget: no note is refused for memory.
TEST_F(DelayLineRanges, EveryDocsExampleSixteenTimesOverWithMovingFields) {
    const std::map<std::string, std::set<int>> changing = changingFields();
    ASSERT_GT(changing.size(), 60u);
    ASSERT_TRUE(changing.at("DELAY").count(4));
    int moved = 0;
    std::string refused;
    for (const std::string &example :
         sonovar_test::fencedBlocks(sonovar_test::readFile(kSource + "/docs/instruments.md"), "orvo")) {
        sonovar_test::ScoreFolder folder(example, kSource);
        const std::string score = withMovingFields(example, changing);
        moved += score != example;
        flush_sched();
        sonovar_test::pull(1);
        reset_print();
        for (int i = 0; i < 16; ++i) {
            parse(score.c_str());
            if (allMessages().find("Not enough note memory") != std::string::npos) refused += score + "\n";
            reset_print();
        }
        sonovar_test::pull(4);
        if (allMessages().find("Not enough note memory") != std::string::npos) refused += score + "\n";
    }
    EXPECT_GT(moved, 60);
    EXPECT_EQ(refused, "");
}

}  // namespace
