// The bound on notes waiting in the scheduler: notes beyond it are refused
// with one message per text, and a loop that makes a great many notes far in
// the future stays within a gigabyte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "Option.h"
#include "Sonovar.h"
#include "allocated_bytes.h"
#include "engine_fixture.h"
#include "heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define WAITING_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WAITING_UNDER_ASAN 1
#endif
#endif

namespace {

using sonovar_test::allMessages;
using sonovar_test::messages;
using sonovar_test::parse;

const std::string kRefusal = "*** FATAL ERROR [MMODALBAR]:  ";
std::string refusal(int waiting) {
    return kRefusal + std::to_string(waiting) +
           " notes are already waiting to start, the limit set by max_waiting_notes; notes beyond it are "
           "refused (this is reported once per text).\n";
}

int waiting() { return Sonovar::rtHeap ? Sonovar::rtHeap->size() : 0; }

constexpr long kGigabyte = 1L << 30;

// Runs in a process of its own: 150,000 struck-bar notes a quarter of an
// hour away, in an address space of 1 GB more than the process holds (under
// the address sanitizer, which reserves terabytes up front, the heap is
// measured alone). Exits 0 when the notes beyond the default bound were
// refused with one message and the memory stayed under the gigabyte.
void loopOf150000Notes() {
    sonovar_test::startEngine();
    const long before = sonovar_test::allocatedBytes();
#ifndef WAITING_UNDER_ASAN
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    struct rlimit lim;
    getrlimit(RLIMIT_AS, &lim);
    lim.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + kGigabyte;
    if (pages <= 0 || setrlimit(RLIMIT_AS, &lim) != 0) {
        std::fprintf(stderr, "could not limit the address space\n");
        std::_Exit(2);
    }
#endif
    MMPrint::clear();
    const int result =
        parse("for (i = 0; i < 150000; i += 1) { MMODALBAR(1000, 1, 8000, 440, 0.5, 0.5, 1, 0.5) }");
    const long grown = sonovar_test::allocatedBytes() - before;
    const std::string said = allMessages();
    const bool ok = result == 0 && grown < kGigabyte && waiting() == 50000 && said == refusal(50000);
    if (!ok)
        std::fprintf(stderr, "result %d, %ld bytes more, %d waiting, messages:\n%s\n", result, grown,
                     waiting(), said.c_str());
    std::_Exit(ok ? 0 : 1);
}

}  // namespace

TEST(WaitingNotes, ALoopOf150000NotesStaysUnderAGigabyte) {
    // A fresh process for the limit: this one may already run an engine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loopOf150000Notes(), ::testing::ExitedWithCode(0), "");
}

TEST(WaitingNotes, TheOptionBoundsThemWithOneMessagePerText) {
    sonovar_test::startEngine();
    ASSERT_EQ(0, parse("set_option(\"max_waiting_notes = 10\")"));
    EXPECT_EQ(10, Option::maxWaitingNotes());
    const char *note = "MMODALBAR(1000, 1, 8000, 440, 0.5, 0.5, 1, 0.5)";
    MMPrint::clear();
    ASSERT_EQ(0, parse((std::string("for (i = 0; i < 12; i += 1) { ") + note + " }").c_str()));
    EXPECT_EQ(10, waiting());
    EXPECT_EQ(std::vector<std::string>{refusal(10)}, messages());
    // Another text is told again, once, whatever makes its notes.
    MMPrint::clear();
    const std::string wrapped = "h = iwrap(\"MMODALBAR\", 1000, 1, 8000, 440, 0.5, 0.5, 1, 0.5)";
    ASSERT_EQ(0, parse((note + (" " + wrapped + " ") + note).c_str()));
    EXPECT_EQ(10, waiting());
    EXPECT_EQ(std::vector<std::string>{refusal(10)}, messages());
    // Notes that are not scheduled do not wait.
    MMPrint::clear();
    ASSERT_EQ(0, parse("h = makeinstrument(\"MMODALBAR\", 1000, 1, 8000, 440, 0.5, 0.5, 1, 0.5)"));
    EXPECT_EQ("", allMessages());
    // Once the waiting notes are gone there is room again.
    flush_sched();
    ASSERT_EQ(0, parse(note));
    EXPECT_EQ(1, waiting());
    EXPECT_EQ("", allMessages());

    MMPrint::clear();
    EXPECT_EQ(0, parse("set_option(\"max_waiting_notes = 0\")"));
    EXPECT_EQ("*** FATAL ERROR [set_option]:  \"max_waiting_notes\" value must be > 0\n", allMessages());
    EXPECT_EQ(10, Option::maxWaitingNotes());
    flush_sched();
}
