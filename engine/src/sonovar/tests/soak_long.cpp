// A soak of the host's two-thread road, as the application drives it: the
// audio thread pulls blocks and sends the score again at each end signal,
// while the main thread starts and stops the music. Over about an hour of
// audio every note must be released, memory must stay flat and nothing may
// be reported but the engine's own advisories. Opt-in: LONG=1 ./test.sh.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine_fixture.h"
#include "sanitized.h"
#include "render_helpers.h"

namespace {

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// Fourteen struck-bar notes and a constant test note, then the end signal.
void sendScore() {
    sonovar_test::parse("outsk = 0");
    for (int n = 0; n < 14; ++n) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "MMODALBAR(outsk, 0.5, 6000*ampenv, cpsmidi(%d), 0.%d, 0.5, %d, 0.5)  outsk += 0.125",
                      60 + (n * 7) % 20, 1 + n % 9, n % 9);
        sonovar_test::parse(line);
    }
    sonovar_test::parse("CONST(0, 0.2, 10)");
    sonovar_test::parse("MAXBANG(1.75) ");
}

}  // namespace

TEST_F(EngineTest, HourOfLoopingStartsAndStops) {
    sonovar_test::parse("ampenv = maketable(\"line\", 1000, 0,1, 1,0)");
    const int before = testinst::g_live;
    std::mutex app;  // the application's lock around score sends and stop
    std::atomic<bool> playing{true}, stop{false};
    std::atomic<long> blocks{0}, loud{0};
    long kibAfterWarmUp = 0;

    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) {
            pullTraverse(nullptr, block.data());
            for (short s : block)
                if (s != 0) {
                    loud.fetch_add(1);
                    break;
                }
            if (check_bang()) {
                std::lock_guard<std::mutex> g(app);
                if (playing) sendScore();
            }
            reset_print();
            blocks.fetch_add(1);
        }
    });

    const long kBlocks = 44100L * 3600 / 512;
    {
        std::lock_guard<std::mutex> g(app);
        sendScore();
    }
    for (int cycle = 0; blocks.load() < kBlocks; ++cycle) {
        // Play for a while, then stop and start again, as clicks would.
        const long until = blocks.load() + 2000 + 500 * (cycle % 5);
        while (blocks.load() < until && blocks.load() < kBlocks) std::this_thread::yield();
        {
            std::lock_guard<std::mutex> g(app);
            playing = false;
            flush_sched();
        }
        if (cycle == 2) kibAfterWarmUp = residentKiB();
        {
            std::lock_guard<std::mutex> g(app);
            playing = true;
            sendScore();
        }
    }
    {
        std::lock_guard<std::mutex> g(app);
        playing = false;
        flush_sched();
    }
    const long target = blocks.load() + 4;
    while (blocks.load() < target) std::this_thread::yield();
    stop = true;
    audio.join();
    // Dropped notes are destroyed by the next parse.
    sonovar_test::parse("");

    EXPECT_EQ(before, testinst::g_live);
    EXPECT_GT(loud.load(), kBlocks / 2);
    // Flat memory: after the first cycles nothing grows by more than a few
    // pages of bookkeeping (a sanitizer's runtime holds freed memory back for
    // its own checks).
    if (!sonovar_test::kSanitized) {
        EXPECT_LT(residentKiB() - kibAfterWarmUp, 4096);
    }
}
