// The render thread never calls the allocator once the engine is set up:
// notes leaving the heap, entering and re-entering their run queues and
// finishing all run on storage made on the score thread, and a finished
// note is destroyed on the score side, never in the block where it ends.
// This program replaces the global allocation functions to count the calls
// made while a block is pulled.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine_fixture.h"
#include "render_helpers.h"

namespace {
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
std::atomic<long> g_frees{0};
}  // namespace

// A place for a debugger's breakpoint: called for each counted allocation
// or free.
extern "C" __attribute__((noinline)) void sonovar_counted_allocation() { asm volatile(""); }

void *operator new(std::size_t n) {
    if (t_counting) {
        g_allocations.fetch_add(1);
        sonovar_counted_allocation();
    }
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
// Out of line, so the compiler does not pair this free with a new-expression.
__attribute__((noinline)) void releaseBlock(void *p) { std::free(p); }

void operator delete(void *p) noexcept {
    if (p && t_counting) {
        g_frees.fetch_add(1);
        sonovar_counted_allocation();
    }
    releaseBlock(p);
}
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }

TEST_F(EngineTest, PullingAllocatesAndFreesNothing) {
    const int before = testinst::g_live;
    sonovar_test::parse("env = maketable(\"line\", 1000, 0,1, 1,0)");
    // Overlapping struck-bar notes on both channels, with new ones starting
    // and old ones ending in most blocks, plus notes that end mid-block. The
    // silent CONST holds on past the last pull, so that no block is without
    // a sounding note. A curve drawn on a field bus ends while a wavetable
    // reads it, after a parse has destroyed its PFSCHED note: the bus then
    // holds the curve's table alone.
    sonovar_test::parse(R"(
        for (i = 0; i < 300; i += 1) {
            MMODALBAR(i * 0.013, 0.05 + (i % 7) * 0.04, 3000*env, 200 + 3*i, 0.5, 0.3, i % 9, (i % 5) / 4)
            CONST(i * 0.011, 0.003, 1)
        }
        CONST(0, 6, 0)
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
        g_allocations = 0;
        g_frees = 0;
        t_counting = true;
        pullTraverse(nullptr, block);
        t_counting = false;
        allocations += g_allocations.load();
        frees += g_frees.load();
        bangs += check_bang();
        if (b == 20) sonovar_test::parse("");  // 0.24 s: PFSCHED has ended
    }
    EXPECT_EQ(0, allocations);
    EXPECT_EQ(0, frees);
    EXPECT_EQ(1, bangs);
    // The short notes that ended since that parse wait for the score side;
    // the next parse destroys them before it reads its text.
    EXPECT_LT(before + 250, testinst::g_live.load());
    g_frees = 0;
    t_counting = true;
    sonovar_test::parse("");
    t_counting = false;
    EXPECT_EQ(before + 1, testinst::g_live.load());
    EXPECT_GT(g_frees.load(), 600);  // every note's storage, on this thread
}
