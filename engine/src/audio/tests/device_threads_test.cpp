// The sound-file device on its own thread: the run loop asks the callback
// for blocks until it says no more, pauses without asking, and ends on a
// stop; closing from either thread happens once. Run under ThreadSanitizer
// with -DTSAN=ON.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "AudioFileDevice.h"
#include "audio_fixtures.h"
#include "sfl_test_util.h"

namespace {

// One block in frames; openDevice also makes it the queue size, so each callback call sends one
// full queue and a file holds sent × 64 frames.
constexpr int kBlock = 64;

// What the callbacks share with the test thread.
struct Feed {
    int blocksToSend = 0;  // the run callback says no more after these
    std::atomic<int> sent{0};
    std::mutex lock;
    std::condition_variable wake;
    bool stopped = false;
    std::vector<float> samples = std::vector<float>(kBlock, 1000.0f);

    // Sleeps until noteStop sets stopped; the predicate form returns at once if the stop came
    // before the wait.
    void waitForStop() {
        std::unique_lock<std::mutex> l(lock);
        wake.wait(l, [this] { return stopped; });
    }
    void waitForBlocks(int n) {
        std::unique_lock<std::mutex> l(lock);
        // sent is atomic, but it is raised under the lock, so this predicate cannot miss an
        // increment between its check and the sleep.
        wake.wait(l, [this, n] { return sent >= n; });
    }
};

bool sendBlock(AudioDevice *device, void *context) {
    Feed *feed = static_cast<Feed *>(context);
    // A limit of 0 never says no more; with 10, the eleventh call sees sent == 10 and returns
    // false, which ends the run.
    if (feed->blocksToSend > 0 && feed->sent >= feed->blocksToSend) return false;
    float *chans[1] = {feed->samples.data()};
    // A short or failed write also ends the run, so sent counts only whole blocks.
    if (device->sendFrames(chans, kBlock) != kBlock) return false;
    {
        std::lock_guard<std::mutex> g(feed->lock);
        ++feed->sent;
    }
    feed->wake.notify_all();
    return true;
}

bool noteStop(AudioDevice *, void *context) {
    Feed *feed = static_cast<Feed *>(context);
    {
        std::lock_guard<std::mutex> g(feed->lock);
        feed->stopped = true;
    }
    feed->wake.notify_all();
    return true;
}

void openDevice(AudioFileDevice &d) {
    ASSERT_EQ(d.setFrameFormat(AudioDevice::kNonInterleaved | 12, 1), 0);
    ASSERT_EQ(d.open(AudioDevice::Playback | AudioDevice::CheckPeaks, 10, 1, 44100), 0) << d.getLastError();
    int q = kBlock, n = 1;
    ASSERT_EQ(d.setQueueSize(&q, &n), 0);
}

TEST(AudioFileDeviceThread, TheDeviceClosesItselfWhenTheEngineHasNoMore) {
    AUDIOTEST_NEED_SOX();
    sfltest::TempDir dir;
    const std::string path = dir.file("t.wav");
    Feed feed;
    feed.blocksToSend = 10;
    {
        AudioFileDevice d(path.c_str(), 2);
        openDevice(d);
        d.setStopCallback(noteStop, &feed);
        ASSERT_EQ(d.start(sendBlock, &feed), 0);
        feed.waitForStop();
        // The run ended itself after the tenth block: by the time the stop callback is seen the
        // device is closed, and a second close from the test still returns 0.
        EXPECT_FALSE(d.isOpen());
        EXPECT_EQ(d.close(), 0);
    }
    EXPECT_EQ(feed.sent, 10);
    EXPECT_EQ(audiotest::soxi("-s", path), std::to_string(10 * kBlock));
    // 820 header bytes plus 2 bytes for each mono frame: 820 + 10 × 64 × 2 = 2100.
    EXPECT_EQ(sfltest::read_file(path).size(), 820u + 10 * kBlock * 2);
}

TEST(AudioFileDeviceThread, StopAndCloseFromTheEngineWhileRunning) {
    AUDIOTEST_NEED_SOX();
    sfltest::TempDir dir;
    const std::string path = dir.file("s.wav");
    Feed feed;
    AudioFileDevice d(path.c_str(), 2);
    openDevice(d);
    ASSERT_EQ(d.start(sendBlock, &feed), 0);
    feed.waitForBlocks(3);
    // stop returns with the state open leaves, 2; sent is read only after it, and the file's
    // length must match that count.
    EXPECT_EQ(d.stop(), 0);
    EXPECT_EQ(d.state(), 2);
    const int blocks = feed.sent;
    EXPECT_EQ(d.close(), 0);
    EXPECT_EQ(audiotest::soxi("-s", path), std::to_string(blocks * kBlock));
}

TEST(AudioFileDeviceThread, AStopWhilePausedEndsTheRun) {
    sfltest::TempDir dir;
    const std::string path = dir.file("p.wav");
    Feed feed;
    AudioFileDevice d(path.c_str(), 2);
    openDevice(d);
    d.setStopCallback(noteStop, &feed);
    ASSERT_EQ(d.start(sendBlock, &feed), 0);
    feed.waitForBlocks(1);
    // Pausing holds the run without asking the callback for more; a stop while paused still calls
    // the stop callback.
    ASSERT_EQ(d.pause(true), 0);
    EXPECT_TRUE(d.isPaused());
    EXPECT_EQ(d.stop(), 0);
    feed.waitForStop();
    EXPECT_FALSE(d.isRunning());
    // Started again after the stop, it runs until it has no more.
    feed.blocksToSend = feed.sent + 2;
    feed.stopped = false;
    d.setStopCallback(noteStop, &feed);
    ASSERT_EQ(d.start(sendBlock, &feed), 0);
    feed.waitForStop();
    // The limit is counted from where the first run stopped, so the restarted run sends exactly
    // two more blocks and ends itself.
    EXPECT_EQ(feed.sent, feed.blocksToSend);
}

}  // namespace
