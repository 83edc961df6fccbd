// The audio thread's calls never reach the allocator once the engine is set
// up: pullTraverse runs notes on storage made on the score side, a delay
// line is as long as its note will need when the note starts, a finished
// note waits for the score side to be destroyed, and flush_sched only takes
// notes out of play. This program replaces the global allocation functions,
// and the C allocator's too, to count the calls made inside those two calls.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "Instrument.h"
#include "engine_fixture.h"
#include "render_helpers.h"
#include "sanitized.h"

// Under a sanitizer the C allocator belongs to its runtime: only the C++
// allocation functions are counted there.
#define COUNTS_C_ALLOCATOR (!SONOVAR_TEST_SANITIZED)

namespace {
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_frees{0};
}  // namespace

// A place for a debugger's breakpoint: called for each counted allocation
// or free.
extern "C" __attribute__((noinline)) void sonovar_counted_allocation() { asm volatile(""); }

namespace {
inline void countAllocation() {
    if (t_counting) {
        g_allocations.fetch_add(1);
        sonovar_counted_allocation();
    }
}
inline void countFree(void *p) {
    if (p && t_counting) {
        g_frees.fetch_add(1);
        sonovar_counted_allocation();
    }
}
}  // namespace

#if COUNTS_C_ALLOCATOR
// glibc's own entry points, under the names it exports them by.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);

void *malloc(size_t n) {
    countAllocation();
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
    countAllocation();
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) {
    countAllocation();
    return __libc_realloc(p, n);
}
void free(void *p) {
    countFree(p);
    __libc_free(p);
}
void *memalign(size_t alignment, size_t n) {
    countAllocation();
    return __libc_memalign(alignment, n);
}
void *aligned_alloc(size_t alignment, size_t n) {
    countAllocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void **out, size_t alignment, size_t n) {
    countAllocation();
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}  // extern "C"

namespace {
inline void *rawAllocate(std::size_t n) { return __libc_malloc(n); }
inline void rawFree(void *p) { __libc_free(p); }
}  // namespace
#else
namespace {
inline void *rawAllocate(std::size_t n) { return std::malloc(n); }
// Out of line, so the compiler does not pair this free with a new-expression.
__attribute__((noinline)) void rawFree(void *p) { std::free(p); }
}  // namespace
#endif

void *operator new(std::size_t n) {
    countAllocation();
    if (void *p = rawAllocate(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void operator delete(void *p) noexcept {
    countFree(p);
    rawFree(p);
}
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }

namespace {

struct Counts {
    long allocations = 0, frees = 0;
};

// Runs `call` counting the allocator calls made on this thread meanwhile.
Counts counted(const std::function<void()> &call) {
    g_allocations = 0;
    g_frees = 0;
    t_counting = true;
    call();
    t_counting = false;
    return {g_allocations.load(), g_frees.load()};
}

// Pulls `blocks` blocks; the allocator calls made inside pullTraverse.
Counts pullCounted(int blocks) {
    Counts total;
    short block[512 * 2];
    for (int b = 0; b < blocks; ++b) {
        const Counts c = counted([&] { pullTraverse(nullptr, block); });
        total.allocations += c.allocations;
        total.frees += c.frees;
    }
    return total;
}

}  // namespace

TEST_F(EngineTest, PullingAllocatesAndFreesNothing) {
    const int before = testinst::g_live;
    sonovar_test::parse("env = maketable(\"line\", 1000, 0,1, 1,0)");
    // Overlapping struck-bar notes on both channels, with new ones starting
    // and old ones ending in most blocks, plus notes that end mid-block. A
    // curve drawn on a field bus ends while a wavetable reads it, after a
    // parse has destroyed its PFSCHED note: the bus then holds the curve's
    // table alone. The last notes end before the pulls do, so the last
    // blocks are quiet ones.
    sonovar_test::parse(R"(
        for (i = 0; i < 300; i += 1) {
            MMODALBAR(i * 0.013, 0.05 + (i % 7) * 0.04, 3000*env, 200 + 3*i, 0.5, 0.3, i % 9, (i % 5) / 4)
            CONST(i * 0.011, 0.003, 1)
        }
        amp = makeconnection("pfbus", 1, 0)
        PFSCHED(0, 0.1, 1, maketable("line", "nonorm", 100, 0,0, 1,3000))
        WAVETABLE(0.3, 0.5, amp, 440, 0.5, maketable("wave", 1000, 1))
        MAXBANG(4.2)
    )");
    testinst::g_chunks.reserve(10000);  // the test note's own log
    long allocations = 0, frees = 0;
    int bangs = 0;
    short block[512 * 2];
    for (int b = 0; b < 44100 * 5 / 512; ++b) {
        const Counts c = counted([&] { pullTraverse(nullptr, block); });
        allocations += c.allocations;
        frees += c.frees;
        bangs += check_bang();
        if (b == 20) sonovar_test::parse("");  // 0.24 s: PFSCHED has ended
    }
    EXPECT_EQ(0, allocations);
    EXPECT_EQ(0, frees);
    EXPECT_EQ(1, bangs);
    // Every note that ended since that parse waits for the score side; the
    // next parse destroys them before it reads its text.
    EXPECT_LT(before + 250, testinst::g_live.load());
    const Counts parse = counted([] { sonovar_test::parse(""); });
    EXPECT_EQ(before, testinst::g_live.load());
    EXPECT_GT(parse.frees, 600);  // every note's storage, on this thread
}

// Delays whose time follows a table that rises from 10 ms to 4 s while
// noise plays through them: no line grows while the notes play. Then a
// later text draws a longer delay (a lower frequency) into the table: the
// note takes the longer line made by that text, and still nothing is
// allocated or freed while the notes play.
TEST_F(EngineTest, DelaysThatLengthenAllocateNothingWhilePlaying) {
    const struct {
        const char *name;
        const char *config;
        const char *note;   // reads table t
        const char *drawn;  // a value drawn into t later
    } cases[] = {
        {"DELAY", "bus_config(\"DELAY\", \"aux 0 in\", \"out 0-1\")", "DELAY(0, 0, 3, 1, t, 0.3, 1, 0, 0.5)",
         "6"},
        {"JDELAY", "bus_config(\"JDELAY\", \"aux 0 in\", \"out 0-1\")", "JDELAY(0, 0, 3, 1, t, 0.3, 1, 0, 1)",
         "6"},
        {"PANECHO", "bus_config(\"PANECHO\", \"aux 0 in\", \"out 0-1\")",
         "PANECHO(0, 0, 3, 1, t, maketable(\"line\", \"nonorm\", 100, 0,0.02, 1,3), 0.3, 1)", "6"},
        {"DEL1", "bus_config(\"DEL1\", \"aux 0 in\", \"out 0-1\")", "DEL1(0, 0, 3, 1, t, 1)", "6"},
        {"COMBIT", "bus_config(\"COMBIT\", \"aux 0 in\", \"out 0-1\")", "COMBIT(0, 0, 3, 0.1, t, 1)", "0.15"},
        {"STRUMFB", "bus_config(\"STRUMFB\", \"out 0-1\")",
         "STRUMFB(0, 3, 10000, 220, t, 0, 1, 0.1, 1, 0.1, 1, 0.5)", "0.15"},
    };
    for (const auto &c : cases) {
        const bool delay = std::string(c.drawn) == "6";
        flush_sched();
        sonovar_test::parse("bus_config(\"NOISE\", \"aux 0 out\")");
        sonovar_test::parse(c.config);
        reset_print();
        ASSERT_EQ(0, sonovar_test::parse((std::string("t = maketable(\"line\", \"nonorm\", 100, ") +
                                          (delay ? "0,0.01, 1,4" : "0,100, 1,0.25") + ") NOISE(0, 3, 3000) " +
                                          c.note)
                                             .c_str()))
            << c.name;
        EXPECT_EQ("", messages()) << c.name;
        Counts pulled = pullCounted(44100 / 512);
        EXPECT_EQ(0, pulled.allocations) << c.name;
        EXPECT_EQ(0, pulled.frees) << c.name;

        const long long before = Instrument::heldBytesTotal();
        ASSERT_EQ(0,
                  sonovar_test::parse((std::string("WAVETABLE(0, 0.1, 0 * modtable(t, \"draw\", \"literal\", "
                                                   "99, ") +
                                       c.drawn + "), 440)")
                                          .c_str()))
            << c.name;
        EXPECT_EQ("", messages()) << c.name;
        // Ten seconds of line at 44.1 kHz: what a table drawn into gives.
        EXPECT_GE(Instrument::heldBytesTotal() - before, 441000 * 4) << c.name;
        pulled = pullCounted(44100 * 3 / 512);
        EXPECT_EQ(0, pulled.allocations) << c.name;
        EXPECT_EQ(0, pulled.frees) << c.name;
    }
}

// Short notes that all end, then blocks in which nothing sounds: the notes
// stay for the score side however many quiet blocks follow.
TEST_F(EngineTest, QuietBlocksFreeNothing) {
    ASSERT_EQ(0, sonovar_test::parse(R"(
        w = maketable("wave", 1000, 1)
        for (i = 0; i < 40; i += 1) WAVETABLE(i * 0.01, 0.05, 1000, 440, 0.5, w)
    )"));
    const Counts pulled = pullCounted(200);
    EXPECT_EQ(0, pulled.allocations);
    EXPECT_EQ(0, pulled.frees);
    const Counts parse = counted([] { sonovar_test::parse(""); });
    EXPECT_GE(parse.frees, 40);
}

// A flush with 200 notes waiting to start and a few sounding.
TEST_F(EngineTest, FlushAllocatesAndFreesNothing) {
    const int before = testinst::g_live;
    ASSERT_EQ(0, sonovar_test::parse(R"(
        for (i = 0; i < 200; i += 1) CONST(10 + i * 0.01, 0.05, 1)
        for (i = 0; i < 5; i += 1) CONST(0, 10, 0.1)
    )"));
    pullCounted(4);
    const Counts flush = counted([] { flush_sched(); });
    EXPECT_EQ(0, flush.allocations);
    EXPECT_EQ(0, flush.frees);
    // Out of play at once, destroyed by the score side.
    const Counts pulled = pullCounted(2);
    EXPECT_EQ(0, pulled.frees);
    sonovar_test::parse("");
    EXPECT_EQ(before, testinst::g_live.load());
}
