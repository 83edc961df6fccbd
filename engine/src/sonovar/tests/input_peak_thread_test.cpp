// The peak queries of the current input (PEAK, LEFT_PEAK, RIGHT_PEAK) scan
// the whole file on the score thread while a note streams the same input
// on the audio thread: the blocks must go on being rendered in their usual
// time, and the peaks must be those of the samples sox wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "sanitized.h"
#include "sox_files.h"

using namespace sonovar_test;

namespace {

// Long enough that a scan holding up the audio thread shows plainly (tens
// of milliseconds even from the page cache), short enough to make quickly.
constexpr int kSeconds = 120;

TEST(InputPeakThread, AScanOfTheInputNeverHoldsUpTheBlocks) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    SoxDir dir;
    ASSERT_TRUE(dir.ok());
    // Two tones of different levels, one per channel.
    const std::string path = dir.make(
        "long.wav", {"-n", "-r", "44100", "-c", "2", "-b", "16", "long.wav", "synth",
                     std::to_string(kSeconds), "sine", "440", "sine", "660", "remix", "1v0.5", "2v0.25"});
    ASSERT_FALSE(path.empty());
    const std::vector<int16_t> samples = soxSamples(path);
    ASSERT_EQ(size_t(2) * kSeconds * 44100, samples.size());
    double left = 0, right = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        left = std::max(left, std::abs(double(samples[i])));
        right = std::max(right, std::abs(double(samples[i + 1])));
    }

    startEngine();
    ASSERT_EQ(0, parse(("rtinput(\"" + path + "\") TRANS(0, 0, " + std::to_string(8 * kSeconds) +
                        ", 1, -3.00, 0, 0.5)")
                           .c_str()))
        << allMessages();
    reset_print();

    std::atomic<bool> stop{false}, scanning{false};
    std::atomic<long> worstNanos{0}, worstNanosOutside{0}, blocksDuringScan{0}, blocks{0};
    std::atomic<int> loudest{0};
    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) {
            const bool during = scanning.load();
            const auto t0 = std::chrono::steady_clock::now();
            pullTraverse(nullptr, block.data());
            const long ns = long(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                    .count());
            // A block counts when any part of it fell within the scans.
            if (during || scanning.load()) {
                if (ns > worstNanos.load()) worstNanos = ns;
                blocksDuringScan.fetch_add(1);
            } else if (ns > worstNanosOutside.load()) {
                worstNanosOutside = ns;
            }
            for (short s : block)
                if (std::abs(s) > loudest.load()) loudest = std::abs(s);
            blocks.fetch_add(1);
        }
    });
    // The note streams the file three octaves down, so that it reads the
    // input in every block of the scans however fast blocks are pulled; the
    // blocks before them give the worst time of a block outside the scans.
    while (blocks.load() < 5000) std::this_thread::yield();
    scanning = true;
    const auto scanStart = std::chrono::steady_clock::now();
    const int parsed = parse(
        "p = PEAK(0, 0)  l = LEFT_PEAK(0, 0)  r = RIGHT_PEAK(0, 0)  "
        "printf(\"peaks %f %f %f\\n\", p, l, r)");
    const double scanMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scanStart).count();
    scanning = false;
    stop = true;
    audio.join();

    EXPECT_EQ(0, parsed) << allMessages();
    EXPECT_GT(loudest.load(), 1000);  // the note was heard
    double p = -1, l = -1, r = -1;
    bool found = false;
    for (const std::string &m : messages())
        found = found || std::sscanf(m.c_str(), "peaks %lf %lf %lf", &p, &l, &r) == 3;
    ASSERT_TRUE(found) << allMessages();
    EXPECT_EQ(std::max(left, right), p);
    EXPECT_EQ(left, l);
    EXPECT_EQ(right, r);
    // A block takes a fraction of a millisecond; a scan that held the
    // input's lock held each block up for its whole length.
    const double worstMs = worstNanos.load() / 1e6;
    std::printf("worst pullTraverse during the scans: %.3f ms over %ld blocks (outside them: %.3f ms)\n",
                worstMs, blocksDuringScan.load(), worstNanosOutside.load() / 1e6);
    // A block held up by the scans waits about as long as they take (three
    // scans of the file); an unhindered one, a small share of that even on
    // a loaded machine. The sanitizers slow every block by a varying
    // factor: there this test checks what they see and the peaks.
    if (!kSanitized) {
        EXPECT_LT(worstMs, std::max(20.0, scanMs / 2)) << "the scans took " << scanMs << " ms";
    }
}

}  // namespace
