// One thread renders notes that read a sound file while another asks about
// files and opens inputs: the readers, the peak scan on the same
// descriptor and the header reads share their state only under locks (run
// under ThreadSanitizer with -DTSAN=ON).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixtures.h"
#include "engine_fixture.h"
#include "render_helpers.h"
#include "stringids.h"

namespace {

std::atomic<long> g_readErrors{0};

// COPYIN(start, dur): copies its two input channels to its outputs and
// counts frames whose left channel is not the file's 1000.
class CopyIn : public Instrument {
public:
    int init(double p[], int) override {
        if (rtsetoutput(p[0], p[1], this) == -1) return -1;
        if (rtsetinput(0, this) == -1) return -1;
        return (int) nSamps();
    }
    int configure() override {
        _in.assign((size_t) RTBUFSAMPS * 2, 0.0f);
        return 0;
    }
    int run() override {
        const int frames = framesToRun();
        rtgetin(_in.data(), this, frames * inputChannels());
        for (int f = 0; f < frames; ++f) {
            if (_in[2 * f] != 1000.0f && _read + f < 44100) ++g_readErrors;
            rtaddout(&_in[2 * f]);
            increment();
        }
        _read += frames;
        return frames;
    }

private:
    std::vector<float> _in;
    long _read = 0;
};

Instrument *makeCopyIn() {
    Instrument *inst = new CopyIn;
    inst->set_bus_config("COPYIN");
    return inst;
}
rt_item g_item{nullptr, makeCopyIn, "COPYIN"};

double callNum(const char *name, std::vector<Arg> args) {
    Arg ret;
    Sonovar::dispatch(name, args.data(), (int) args.size(), &ret);
    return ret;
}

}  // namespace

class AudioThreadsTest : public EngineTest {};

TEST_F(AudioThreadsTest, QueriesWhileNotesReadTheFile) {
    AUDIOTEST_NEED_SOX();
    sfltest::TempDir dir;
    const std::string f = audiotest::patternFile(dir, "t.wav");
    const std::string g = audiotest::patternFile(dir, "u.wav", {"-b", "24"});
    if (!Sonovar::findInstrument("COPYIN")) addrtInst(&g_item);
    ASSERT_EQ(0, callNum("bus_config", {sonovar_test::strArg("COPYIN"), sonovar_test::strArg("in 0-1"),
                                        sonovar_test::strArg("out 0-1")}));
    ASSERT_EQ(0, callNum("rtinput", {sonovar_test::strArg(f)}));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(call("COPYIN", {sonovar_test::numArg(i * 0.05), sonovar_test::numArg(0.9)}));

    // The render thread starts once the queries have, and the queries run
    // at least once, so that the two overlap however the threads are
    // scheduled on a loaded machine.
    std::atomic<bool> asking{false}, done{false};
    std::thread render([&] {
        while (!asking) std::this_thread::yield();
        short block[1024];
        for (int b = 0; b < 100; ++b) pullTraverse(nullptr, block);
        done = true;
    });
    long asked = 0;
    asking = true;
    do {
        EXPECT_EQ(16384, callNum("PEAK", {sonovar_test::numArg(0), sonovar_test::numArg(0)}));
        EXPECT_EQ(1, callNum("filedur", {sonovar_test::strArg(g)}));
        EXPECT_EQ(1000, callNum("filepeak", {sonovar_test::strArg(g), sonovar_test::numArg(0),
                                             sonovar_test::numArg(0.1), sonovar_test::numArg(0)}));
        EXPECT_EQ(1, callNum("rtinput", {sonovar_test::strArg(g)}));
        EXPECT_EQ(0, callNum("rtinput", {sonovar_test::strArg(f)}));
        ++asked;
    } while (!done);
    render.join();
    EXPECT_GT(asked, 0);
    EXPECT_EQ(0, g_readErrors.load());
}
