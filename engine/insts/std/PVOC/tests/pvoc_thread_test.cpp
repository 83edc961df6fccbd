// PVOC notes being set up on the score thread while others transform on
// the render thread, as a host's two threads do: under ThreadSanitizer the
// set-up must share nothing writable with the transforms.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "sox_files.h"

using namespace sonovar_test;

namespace {

TEST(PvocThreads, NotesSetUpWhileOthersRender) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    SoxDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.make("in.wav", {"-r", "44100", "-n", "-b", "16", "-c", "1", "in.wav",
                                                 "synth", "2", "sine", "440", "vol", "0.5"});
    ASSERT_FALSE(path.empty());
    startEngine();
    ASSERT_EQ(0, parse(("bus_config(\"PVOC\", \"in 0\", \"out 0\") rtinput(\"" + path + "\")").c_str()));

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<double> peak{0};
    std::thread audio([&] {
        std::vector<short> block(1024);
        while (!stop.load()) {
            pullTraverse(nullptr, block.data());
            for (size_t i = 0; i < block.size(); i += 2)
                if (std::fabs(block[i]) > peak.load()) peak = std::fabs(block[i]);
            blocks.fetch_add(1);
        }
    });
    // Each parse sets up a note while the ones before it are transforming.
    for (int i = 0; i < 40; ++i) {
        const long seen = blocks.load();
        EXPECT_EQ(0, parse("PVOC(0, 0, 0.05, 0.5, 0, 1024, 1024, 256, 256)")) << allMessages();
        while (blocks.load() < seen + 2) std::this_thread::yield();
    }
    const long target = blocks.load() + 20;
    while (blocks.load() < target) std::this_thread::yield();
    stop = true;
    audio.join();
    // The notes sounded: half the input's 0.5 of full scale, summed where
    // notes overlap.
    EXPECT_GT(peak.load(), 0.2 * 32767);
}

}  // namespace
