// One thread pulls blocks like an audio callback while another creates
// notes, kills some and flushes the schedule, or parses score text, as the
// host's main thread does. Run under ThreadSanitizer this must be clean;
// everywhere every note must be released in the end.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine_fixture.h"
#include "render_helpers.h"

TEST_F(EngineTest, PullingWhileCreatingKillingAndFlushing) {
    const int before = testinst::g_live;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) {
            pullTraverse(nullptr, block.data());
            check_bang();
            blocks.fetch_add(1);
        }
    });

    for (int round = 0; round < 200; ++round) {
        std::vector<Handle> mine;
        for (int i = 0; i < 10; ++i) {
            Arg ret;
            std::vector<Arg> a = nums({0.0005 * i, 0.002 * (i + 1), 100.0 * i});
            ASSERT_EQ(0, Sonovar::dispatch("CONST", a.data(), (int) a.size(), &ret));
            Handle h = ret;
            refHandle(h);
            mine.push_back(h);
        }
        Arg ret;
        std::vector<Arg> bang = nums({0.001});
        Sonovar::dispatch("MAXBANG", bang.data(), 1, &ret);
        if (Handle h = ret) {
            refHandle(h);
            mine.push_back(h);
        }
        std::vector<Arg> k(1);
        k[0] = mine[round % 10];
        killit(k.data(), 1);
        if (round % 7 == 0) flush_sched();
        for (Handle h : mine) unrefHandle(h);
    }
    // Let everything still scheduled play out.
    const long target = blocks.load() + 50;
    while (blocks.load() < target) std::this_thread::yield();
    stop = true;
    audio.join();
    flush_sched();
    sonovar_test::parse("");  // destroys what the flush dropped
    EXPECT_EQ(before, testinst::g_live.load());
}

// Notes end on the audio thread while parses on this one destroy those that
// have finished: the hand-over between the two must be clean under
// ThreadSanitizer, and no note may be lost or destroyed twice.
TEST_F(EngineTest, NotesFinishingWhileParsesReleaseThem) {
    const int before = testinst::g_live;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) pullTraverse(nullptr, block.data());
    });
    for (int round = 0; round < 300; ++round) {
        char score[256];
        std::snprintf(score, sizeof score,
                      "CONST(0, 0.001, 1)  CONST(0.0005, 0.002, %d)  CONST(0.001, 0.0001, 2)", round);
        EXPECT_EQ(0, sonovar_test::parse(score));
    }
    // Everything plays out within a few blocks; parses (and the audio
    // thread's quiet blocks) destroy the notes meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testinst::g_live.load() > before && std::chrono::steady_clock::now() < deadline) {
        sonovar_test::parse("");
        std::this_thread::yield();
    }
    EXPECT_EQ(before, testinst::g_live.load());
    stop = true;
    audio.join();
    flush_sched();
    sonovar_test::parse("");  // destroys what the flush dropped
    EXPECT_EQ(before, testinst::g_live.load());
}
