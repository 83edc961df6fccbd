// Buffers sized from p-fields: every size has a cap, a note over it is
// refused before anything is allocated, and the buffers of all notes alive
// share one budget of bytes (the option note_memory).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "budget_fixture.h"
#include "Instrument.h"
#include "Option.h"
#include "instrument_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define SONOVAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONOVAR_ASAN 1
#endif
#endif

namespace {

using sonovar_test::allMessages;
using sonovar_test::parse;

struct Case {
    const char *setup;  // bus configuration, tables, room
    const char *note;
    const char *refusal;
};

// Each note asks, through one p-field, for a buffer (or work per sample) far
// past its cap: about 8 GB of grain, 2 GB per flanger line, 2^31 taps.
const Case kCases[] = {
    {"bus_config(\"JFIR\", \"aux 0 in\", \"out 0-1\") r = maketable(\"line\", 100, 0,1, 1,0)",
     "JFIR(0, 0, 1, 1, 1.0e30, 0, 0.5, 0, r)", "Order (p4) must be at most 4096 taps."},
    {"bus_config(\"JFIR\", \"aux 0 in\", \"out 0-1\") r = maketable(\"line\", 100, 0,1, 1,0)",
     "JFIR(0, 0, 1, 1, 528000, 0, 0.5, 0, r)", "Order (p4) must be at most 4096 taps."},
    {"bus_config(\"PVOC\", \"aux 0 in\", \"out 0\")", "PVOC(0, 0, 1, 1, 0, 1073741824, 1024, 256, 256)",
     "FFT size (p5) must be at most 65536 samples."},
    {"bus_config(\"PVOC\", \"aux 0 in\", \"out 0\")", "PVOC(0, 0, 1, 1, 0, 1024, 1.0e9, 256, 256)",
     "Window size (p6) must be at most 131072 samples."},
    {"bus_config(\"PVOC\", \"aux 0 in\", \"out 0\")", "PVOC(0, 0, 1, 1, 0, 1024, 1024, 256, 256, 2, 1.0e9)",
     "Prediction order (p10) must be at most 256 poles."},
    {"bus_config(\"JCHOR\", \"aux 0 in\", \"out 0-1\") e = maketable(\"window\", 1000, \"hanning\")",
     "JCHOR(0, 0, 1, 1.0e30, 0, 0, 8, 0.2, 0.6, 0, 0.1, 0.3, -1, 1, e)",
     "Grain duration (p3), before and after transposition (p5), must be at most 10 seconds."},
    {"bus_config(\"JCHOR\", \"aux 0 in\", \"out 0-1\") e = maketable(\"window\", 1000, \"hanning\")",
     "JCHOR(0, 0, 1, 0.1, 1, 100, 8, 0.2, 0.6, 0, 0.1, 0.3, -1, 1, e)",
     "Grain duration (p3), before and after transposition (p5), must be at most 10 seconds."},
    {"bus_config(\"JCHOR\", \"aux 0 in\", \"out 0-1\") e = maketable(\"window\", 1000, \"hanning\")",
     "JCHOR(0, 0, 1, 0.1, 0, 0, 1.0e30, 0.2, 0.6, 0, 0.1, 0.3, -1, 1, e)",
     "Voices (p6) must be at most 1000 voices."},
    {"bus_config(\"FLANGE\", \"aux 0 in\", \"out 0-1\")", "FLANGE(0, 0, 1, 1, 0.5, 1.0e30, 50, 1, 0.5, 0, 0)",
     "Maximum delay (p5) must be at most 10 seconds."},
    {"bus_config(\"FLANGE\", \"aux 0 in\", \"out 0-1\")", "FLANGE(0, 0, 1, 1, 0.5, 1000, 50, 1, 0.5, 0, 0)",
     "Maximum delay (p5) must be at most 10 seconds."},
    {"bus_config(\"JDELAY\", \"aux 0 in\", \"out 0-1\")", "JDELAY(0, 0, 1, 1, 1.0e30, 0.5, 1, 0, 0.5)",
     "Delay time (p4) must be at most 500 seconds."},
    {"bus_config(\"PANECHO\", \"aux 0 in\", \"out 0-1\")", "PANECHO(0, 0, 1, 1, 1.0e30, 0.25, 0.5, 1)",
     "Delay time (p4) must be at most 500 seconds."},
    {"bus_config(\"PANECHO\", \"aux 0 in\", \"out 0-1\")", "PANECHO(0, 0, 1, 1, 0.25, 501, 0.5, 1)",
     "Delay time (p5) must be at most 500 seconds."},
    {"bus_config(\"DEL1\", \"aux 0 in\", \"out 0-1\")", "DEL1(0, 0, 1, 1, 600, 1, 0, 1)",
     "Delay time (p4) must be at most 500 seconds."},
    {"bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\")", "DELAY(0, 0, 1, 1, 1.0e30, 0.5, 1)",
     "Delay time (p4) must be at most 500 seconds."},
    {"bus_config(\"COMBIT\", \"aux 0 in\", \"out 0-1\")", "COMBIT(0, 0, 1, 1, 1.0e-30, 1)",
     "Frequency (p4) must be at least 0.002 Hz."},
    {"bus_config(\"MULTICOMB\", \"aux 0 in\", \"out 0-1\")", "MULTICOMB(0, 0, 1, 1, 1.0e-30, 1.0e-30, 1)",
     "Comb frequencies (p4, p5) must be at least 0.002 Hz."},
    {"bus_config(\"STRUMFB\", \"out 0-1\")",
     "STRUMFB(0, 1, 10000, 8.00, -1.0e30, 1, 1, 0.1, 10, 0.5, 0.5, 0.5)",
     "Feedback pitch (p4) must be at least 0.002 Hz."},
    {"bus_config(\"COMPLIMIT\", \"aux 0 in\", \"out 0-1\")",
     "COMPLIMIT(0, 0, 1, 0, 0, 0.01, 0.1, -10, 2, 1.0e30, 0)",
     "Look-ahead time (p9) must be at most 10 seconds."},
    {"bus_config(\"REVERBIT\", \"aux 0 in\", \"out 0-1\")", "REVERBIT(0, 0, 1, 1, 1, 0.5, 1.0e30, 0)",
     "Right chan delay time (p6) must be at most 10 seconds."},
    {"bus_config(\"VOCODE3\", \"aux 0-1 in\", \"out 0-1\") t = maketable(\"line\", \"nonorm\", 1000, 0,100, "
     "1,1000)",
     "VOCODE3(0, 0, 1, 1, t, t, 0, 0, 0, 0, 1, 1)", "Modulator table size (p4) must be at most 200 bands."},
    {"bus_config(\"PLACE\", \"aux 0 in\", \"out 0-1\") space(20, 15, -20, -15, 12, 3, 1)",
     "PLACE(0, 0, 1, 1, 8, -60, 1.0e30, 0.3)", "Separation (p6) must be at most 1000 feet."},
    {"bus_config(\"MOVE\", \"aux 0 in\", \"out 0-1\") space(20, 15, -20, -15, 12, 3, 1) path(0, 10, 45, 1, "
     "10, 225)",
     "MOVE(0, 0, 1, 1, -1.0e30, 0.3)", "Separation (p4) must be at most 1000 feet."},
    {"bus_config(\"PLACE\", \"aux 0 in\", \"out 0-1\") space(1.0e30, 15, -20, -15, 12, 3, 1)", "",
     "The walls and the ceiling must lie within 10000 feet of the listener."},
};

// Runs every case; the descriptions of those that failed, empty when none.
std::string runCases() {
    std::string failed;
    for (const Case &c : kCases) {
        flush_sched();
        Option::noteMemory(1LL << 30);
        reset_print();
        parse(c.setup);
        parse(c.note);
        const std::string said = allMessages();
        if (said.find(c.refusal) == std::string::npos)
            failed += std::string(c.note) + ": expected \"" + c.refusal + "\", got \"" + said + "\"\n";
        if (Instrument::heldBytesTotal() != 0)
            failed += std::string(c.note) + ": holds bytes after the refusal\n";
    }
    flush_sched();
    return failed;
}

class BufferCapsTest : public sonovar_test::BudgetTest {};

// In a child whose address space may grow by no more than 1 GB: a note that
// allocated before checking would fail there, and the refusal would not be
// the cap's. (Under AddressSanitizer, whose shadow memory needs a vast
// address space, the cases run without the limit.)
TEST_F(BufferCapsTest, EachHostileSizeIsRefusedByItsCapWithoutAllocating) {
#ifdef SONOVAR_ASAN
    EXPECT_EQ(runCases(), "");
#else
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (1ULL << 30);
        const rlimit rl = {limit, limit};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
        const std::string failed = runCases();
        if (write(pipeFds[1], failed.data(), failed.size()) < 0) _exit(3);
        _exit(failed.empty() ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string report;
    char buf[512];
    for (ssize_t got; (got = read(pipeFds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal: " << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
#endif
}

// Every PANECHO line holds the delay's whole samples and two more, of four
// bytes each: with delays of 0.5 s a note needs and holds 2 x 22,052 x 4 =
// 176,416 bytes, so five fit a budget of a million bytes and the sixth does
// not.
TEST_F(BufferCapsTest, NotesEachUnderTheirCapsTogetherMeetTheBudget) {
    ASSERT_EQ(
        parse("bus_config(\"NOISE\", \"aux 0 out\") bus_config(\"PANECHO\", \"aux 0 in\", \"out 0-1\")"), 0);
    ASSERT_EQ(parse("set_option(\"note_memory = 1000000\")"), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(parse("PANECHO(0, 0, 0.01, 1, 0.5, 0.5, 0, 0.01)"), 0) << allMessages();
    EXPECT_EQ(Instrument::heldBytesTotal(), 5 * 176416);
    reset_print();
    parse("PANECHO(0, 0, 0.01, 1, 0.5, 0.5, 0, 0.01)");
    EXPECT_EQ(allMessages(),
              "*** FATAL ERROR [PANECHO]:  Not enough note memory: the note needs 176416 bytes and "
              "882080 of the budget of 1000000 bytes are in use (option note_memory).\n");
    EXPECT_EQ(Instrument::heldBytesTotal(), 5 * 176416);

    // Once they have played out the budget is free, and a later note sounds.
    sonovar_test::pull(10);
    EXPECT_EQ(Instrument::heldBytesTotal(), 0);
    reset_print();
    const sonovar_test::Stereo s =
        sonovar_test::playStereo("NOISE(0, 0.02, 10000) PANECHO(0, 0, 0.02, 1, 0.01, 0.01, 0.5, 0.05)", 8);
    EXPECT_EQ(allMessages(), "");
    double peak = 0.0;
    for (double v : s.left) peak = std::fmax(peak, std::fabs(v));
    EXPECT_GT(peak, 1000.0);
}

// A delay that lengthens while the note plays gets a line for its longest
// value when the note starts, and holds exactly its bytes: from 0.01 s to
// 3 s, 3 x 44,100 + 2 samples of four bytes (529,208 bytes). The line never
// grows after. From 0.01 s to 300 s the line (52.9 MB) does not fit a
// budget of 4 MB, and the note is refused with the budget's message rather
// than given a line its delay would outgrow.
TEST_F(BufferCapsTest, ALineForALengtheningDelayIsHeldWholeOrRefused) {
    ASSERT_EQ(parse("bus_config(\"JDELAY\", \"aux 0 in\", \"out 0-1\")"), 0);
    ASSERT_EQ(parse("set_option(\"note_memory = 4000000\")"), 0);
    ASSERT_EQ(parse("d = maketable(\"line\", \"nonorm\", 1000, 0,0.01, 1,3) "
                    "JDELAY(0, 0, 1, 1, d, 0.5, 0, 0, 0.5)"),
              0)
        << allMessages();
    EXPECT_EQ(allMessages().find("FATAL"), std::string::npos) << allMessages();
    const long long atStart = Instrument::heldBytesTotal();
    EXPECT_EQ(atStart, 529208);
    long long most = atStart;
    for (int b = 0; b < 90; ++b) {
        sonovar_test::pull(1);
        most = std::max(most, Instrument::heldBytesTotal());
    }
    EXPECT_EQ(most, atStart);
    sonovar_test::pull(10);
    EXPECT_EQ(Instrument::heldBytesTotal(), 0);

    reset_print();
    parse("d = maketable(\"line\", \"nonorm\", 1000, 0,0.01, 1,300) JDELAY(0, 0, 1, 1, d, 0.5, 0, 0, 0.5)");
    EXPECT_NE(
        allMessages().find("Not enough note memory: the note needs 52920008 bytes and 0 of the budget of "
                           "4000000 bytes are in use (option note_memory)."),
        std::string::npos)
        << allMessages();
    EXPECT_EQ(Instrument::heldBytesTotal(), 0);
}

}  // namespace

// A note held by a score variable gives its bytes back when it ends or is
// killed, not when the variable lets go: with a budget of 2 MB, a note of
// more than 1 MB whose handle is kept makes room again for the next one.
TEST_F(BufferCapsTest, ANoteHeldByAVariableGivesItsBytesBackWhenItEnds) {
    ASSERT_EQ(parse(R"(
        bus_config("NOISE", "aux 0 out")
        bus_config("DELAY", "aux 0 in", "out 0-1")
        bus_config("JDELAY", "aux 0 in", "out 0-1")
        bus_config("PANECHO", "aux 0 in", "out 0-1")
        bus_config("DEL1", "aux 0 in", "out 0-1")
        bus_config("FLANGE", "aux 0 in", "out 0-1")
        set_option("note_memory = 2000000")
    )"),
              0);
    // Each after its start time.
    const char *notes[] = {
        ", 0, 0.02, 1, 10, 0.5, 0.01)",
        ", 0, 0.02, 1, 10, 0.5, 0.01, 0, 1)",
        ", 0, 0.02, 1, 5, 5, 0.5, 0.01)",
        ", 0, 0.02, 1, 10, 1, 0, 0.01)",
        ", 0, 0.02, 1, 0.5, 1, 50, 1, 1, 0, 0, 0.5, 0.01)",
    };
    const char *names[] = {"DELAY(", "JDELAY(", "PANECHO(", "DEL1(", "FLANGE("};
    enum Way { kEnds, kKilledSounding, kKilledWaiting };
    const char *ways[] = {"ends", "killed as it sounds", "killed before it starts"};
    for (int n = 0; n < 5; ++n) {
        for (const Way way : {kEnds, kKilledSounding, kKilledWaiting}) {
            const std::string what = std::string(names[n]) + ": " + ways[way];
            flush_sched();
            parse("");
            ASSERT_EQ(Instrument::heldBytesTotal(), 0) << what;
            reset_print();
            // Twice over: the second note fits only once the first one's
            // bytes are back.
            for (int i = 0; i < 2; ++i) {
                const std::string h = "h" + std::to_string(i);
                const std::string start = way == kKilledWaiting ? "10" : "0";
                ASSERT_EQ(parse((h + " = " + names[n] + start + notes[n]).c_str()), 0) << what;
                EXPECT_GT(Instrument::heldBytesTotal(), 1000000) << what;
                if (way == kKilledSounding) sonovar_test::pull(2);
                if (way != kEnds) parse(("killit(" + h + ")").c_str());
                if (way != kKilledWaiting) sonovar_test::pull(10);
                EXPECT_EQ(Instrument::heldBytesTotal(), 0) << what;
            }
            EXPECT_EQ(allMessages(), "") << what;
        }
    }
}
