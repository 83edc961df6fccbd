// The device model with a fake device, the sound-file device read back by
// sox, soxi and sndfile-info, and the combined devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioFileDevice.h"
#include "AudioIODevice.h"
#include "audio_fixtures.h"
#include "fake_device.h"
#include "sfl_test_util.h"

namespace {

// Short names for the two layouts, joined with a sample-format code in the low bits, as in NI |
// 12.
constexpr int NI = AudioDevice::kNonInterleaved;
constexpr int IL = AudioDevice::kInterleaved;
constexpr int kFrames = NI | 12;  // the engine's float frames, one buffer per channel

// A fake opened for playback of `format` with one channel and a queue.
void openFake(FakeDevice &d, int format, int chans = 1, int mode = AudioDevice::Playback, int queue = 64) {
    // The frame format is set before open and the queue size after it; conversion is checked only
    // at setQueueSize, as RefusalsHaveTheirTexts shows.
    ASSERT_EQ(d.setFrameFormat(kFrames, chans), 0);
    ASSERT_EQ(d.open(mode, format, chans, 44100), 0) << d.getLastError();
    int q = queue, n = 1;
    ASSERT_EQ(d.setQueueSize(&q, &n), 0) << d.getLastError();
}

// Takes the samples by value so braced lists work; sends them as one non-interleaved channel and
// returns what sendFrames returns: frames written, or -1.
int send(AudioDevice &d, std::vector<float> mono) {
    float *chans[1] = {mono.data()};
    return d.sendFrames(chans, int(mono.size()));
}

std::vector<int16_t> samples16(const std::vector<uint8_t> &b) {
    std::vector<int16_t> s;
    // Pairs little-endian bytes; a trailing odd byte is dropped. {0x00, 0x80} becomes 0x8000,
    // which the cast turns into -32768.
    for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(int16_t(b[i] | (b[i + 1] << 8)));
    return s;
}

TEST(AudioDeviceModel, QueueSizeNeedsAnOpenDevice) {
    FakeDevice d;
    int q = 512, n = 1;
    // Before open the call fails, writes -1 back into the size and sets the not-open text.
    EXPECT_EQ(d.setQueueSize(&q, &n), -1);
    EXPECT_EQ(q, -1);
    EXPECT_STREQ(d.getLastError(), "AudioDevice: Audio device not open");
    d.failOpen = true;
    EXPECT_EQ(d.open(AudioDevice::Playback, IL | 10, 2, 44100), -1);
    q = 512;
    // A failed open leaves the device unopened, so the queue size is still refused.
    EXPECT_EQ(d.setQueueSize(&q, &n), -1);
    d.failOpen = false;
    ASSERT_EQ(d.setFrameFormat(kFrames, 2), 0);
    ASSERT_EQ(d.open(AudioDevice::Playback, IL | 10, 2, 44100), 0);
    // 2 is the state open leaves; the same value is seen after stop.
    EXPECT_EQ(d.state(), 2);
    q = 512;
    EXPECT_EQ(d.setQueueSize(&q, &n), 0);
    EXPECT_EQ(q, 512);
}

TEST(AudioDeviceModel, LoudFramesClipOnceEachAndAreReported) {
    FakeDevice d;
    openFake(d, IL | 10, 1, AudioDevice::Playback | AudioDevice::ReportClipping);
    testing::internal::CaptureStderr();
    EXPECT_EQ(send(d, {40000.0f}), 1);
    const std::string report = testing::internal::GetCapturedStderr();
    // 40000 exceeds the 16-bit maximum, so the frame is clipped and one report goes to stderr
    // naming the count and the unclipped maximum.
    EXPECT_NE(report.find("CLIPPING:    1 samps, max: 40000, time range: 0.000000 - "), std::string::npos)
        << report;
    EXPECT_EQ(send(d, {-40000.0f}), 1);
    // Both directions clip to the 16-bit limits: 40000 to 32767, -40000 to -32768.
    EXPECT_EQ(samples16(d.sent), (std::vector<int16_t>{32767, -32768}));
}

TEST(AudioDeviceModel, PeaksKeepTheirFrame) {
    FakeDevice d;
    openFake(d, IL | 10, 1, AudioDevice::Playback | AudioDevice::CheckPeaks, 512);
    send(d, std::vector<float>(100, 0.0f));
    send(d, {0.5f, -0.75f});
    int64_t at = -1;
    // The peak is an absolute value and its frame counts across sends: after 100 zeros, -0.75
    // lands at frame 101.
    EXPECT_EQ(d.getPeak(0, &at), 0.75);
    EXPECT_EQ(at, 101);
    // A channel the device lacks gives 0 with frame 0.
    EXPECT_EQ(d.getPeak(99, &at), 0.0);
    EXPECT_EQ(at, 0);
}

TEST(AudioDeviceModel, NaNFramesGoOutAsSilence) {
    FakeDevice d;
    openFake(d, IL | 10);
    send(d, {std::nanf(""), 3.0f});
    // A NaN sample leaves as 0; the next sample converts normally.
    EXPECT_EQ(samples16(d.sent), (std::vector<int16_t>{0, 3}));
}

TEST(AudioDeviceModel, LongSendsAreSplitAtTheConversionBuffer) {
    FakeDevice d;
    openFake(d, IL | 10, 1, AudioDevice::Playback, 4);
    std::vector<float> ramp;
    for (int i = 0; i < 10; ++i) ramp.push_back(float(i * 100));
    EXPECT_EQ(send(d, ramp), 10);
    // With a queue of 4 frames, 10 frames reach the device as 4, 4 and 2, in order.
    EXPECT_EQ(d.sendCounts, (std::vector<int>{4, 4, 2}));
    EXPECT_EQ(samples16(d.sent), (std::vector<int16_t>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
}

TEST(AudioDeviceModel, SameFormatGoesOutUnconverted) {
    FakeDevice d;
    ASSERT_EQ(d.setFrameFormat(IL | 12, 1), 0);
    ASSERT_EQ(d.open(AudioDevice::Playback, IL | 12, 1, 44100), 0);
    int q = 64, n = 1;
    ASSERT_EQ(d.setQueueSize(&q, &n), 0);
    float x = 1.25f;
    // Interleaved frames are sent as a flat float pointer; with matching formats the bytes reach
    // the device as stored.
    EXPECT_EQ(d.sendFrames(&x, 1), 1);
    // 1.25 as a little-endian IEEE single.
    const uint8_t le125[4] = {0x00, 0x00, 0xA0, 0x3F};
    EXPECT_EQ(d.sent, std::vector<uint8_t>(le125, le125 + 4));
}

TEST(AudioDeviceModel, RefusalsHaveTheirTexts) {
    struct Case {
        int mode, format;
        const char *text;
    };
    const Case cases[] = {
        {AudioDevice::Record, IL | 8, "AudioDevice: This format conversion is currently not supported!"},
        {AudioDevice::Playback, IL | 2, "AudioDevice: createInterleavedBuffer: unknown sample format!"},
        {AudioDevice::Playback, NI | 2,
         "AudioDevice: createNoninterleavedBuffer: unsupported sample format!"},
        {AudioDevice::Playback, IL | 5, "AudioDevice: This format conversion is currently not supported!"},
    };
    for (const Case &c : cases) {
        FakeDevice d;
        ASSERT_EQ(d.setFrameFormat(kFrames, 1), 0);
        // Open accepts each of these; only setQueueSize, which prepares the conversion, refuses.
        ASSERT_EQ(d.open(c.mode, c.format, 1, 44100), 0);
        int q = 64, n = 1;
        EXPECT_EQ(d.setQueueSize(&q, &n), -1);
        EXPECT_STREQ(d.getLastError(), c.text);
        // Unconverted frames would be garbage to the device: refused.
        if (c.mode == AudioDevice::Playback) {
            // Only playback is tried here; a record device refuses sends for its mode, as checked
            // at the end.
            EXPECT_EQ(send(d, {1.0f}), -1);
            EXPECT_TRUE(d.sent.empty());
        }
    }
    FakeDevice d;
    // 33 channels are refused by both calls.
    EXPECT_EQ(d.setFrameFormat(kFrames, 33), -1);
    EXPECT_EQ(d.open(AudioDevice::Playback, IL | 10, 33, 44100), -1);
    // Normalized frames into a float device format of the same code are refused at setQueueSize.
    ASSERT_EQ(d.setFrameFormat(kFrames | AudioDevice::kNormalized, 1), 0);
    ASSERT_EQ(d.open(AudioDevice::Playback, IL | 12, 1, 44100), 0);
    int q = 64, n = 1;
    EXPECT_EQ(d.setQueueSize(&q, &n), -1);
    EXPECT_STREQ(d.getLastError(), "AudioDevice: This format conversion is currently not supported!");
    FakeDevice r;
    openFake(r, IL | 10, 1, AudioDevice::Playback);
    float x;
    EXPECT_EQ(r.getFrames(&x, 1), -1);
    EXPECT_STREQ(r.getLastError(), "AudioDevice: Not in record mode");
    // Closing lets the same object be opened again in the other direction.
    r.close();
    openFake(r, IL | 10, 1, AudioDevice::Record);
    EXPECT_EQ(send(r, {1.0f}), -1);
    EXPECT_STREQ(r.getLastError(), "AudioDevice: Not in playback mode");
}

TEST(AudioDeviceModel, RecordedSamplesConvertAndFailedReadsFail) {
    FakeDevice d;
    openFake(d, IL | 1, 1, AudioDevice::Record);
    d.toRead = {0x04, 0xD2, 0xFB, 0x2E};  // 1234, -1234 big-endian
    float mono[2];
    float *chans[1] = {mono};
    // getFrames returns 0 on success, not the frame count; a read the device fails makes it -1.
    EXPECT_EQ(d.getFrames(chans, 2), 0);
    EXPECT_EQ(mono[0], 1234.0f);
    EXPECT_EQ(mono[1], -1234.0f);
    d.failRead = true;
    EXPECT_EQ(d.getFrames(chans, 2), -1);
}

// Call counts for the two callbacks; nothing resets them, so the test counts from zero only on its
// first run in a process.
int g_calls[2];
// The comma operator counts, then returns true so a run would continue.
bool countA(AudioDevice *, void *) { return ++g_calls[0], true; }
bool countB(AudioDevice *, void *) { return ++g_calls[1], true; }

TEST(AudioDeviceModel, StartOnARunningDeviceKeepsItsCallback) {
    FakeDevice d;
    openFake(d, IL | 10);
    // Pause on a device that is not running returns 0 and changes nothing.
    EXPECT_EQ(d.pause(true), 0);  // not running: nothing
    EXPECT_EQ(d.state(), 2);
    EXPECT_EQ(d.start(countA, nullptr), 0);
    // A second start while running returns 0 but leaves the first callback in place; the device's
    // own start ran once.
    EXPECT_EQ(d.start(countB, nullptr), 0);  // freed, not kept
    EXPECT_EQ(d.starts, 1);
    // runCallback calls the kept callback once: countA, not countB.
    d.runCallback();
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[1], 0);
    EXPECT_EQ(d.pause(false), 0);
    EXPECT_EQ(d.pause(true), 0);
    EXPECT_TRUE(d.isPaused());
    EXPECT_EQ(d.stop(), 0);
    EXPECT_EQ(d.state(), 2);
    EXPECT_EQ(d.close(), 0);
    // A second close returns 0 too; the device format and channels survive close.
    EXPECT_EQ(d.close(), 0);
    EXPECT_EQ(d.getPlaybackDeviceFormat(), 10);  // the device format stays
    EXPECT_EQ(d.getPlaybackDeviceChannels(), 1);
}

// ---- The sound-file device -----------------------------------------------------

// 1,000 stereo frames of the 16-bit pattern: left 1000, right +-16384.
std::vector<float> left(1000, 1000.0f), right;

// A file's path and the bytes it held after close.
struct Written {
    std::string path;
    std::vector<uint8_t> bytes;
};

Written writeFile(const sfltest::TempDir &dir, const std::string &name, int kind, int format,
                  int mode = AudioDevice::Playback | AudioDevice::Passive | AudioDevice::CheckPeaks) {
    // right is rebuilt on each call, alternating from 16384 at frame 0.
    right.clear();
    for (int f = 0; f < 1000; ++f) right.push_back(f % 2 == 0 ? 16384.0f : -16384.0f);
    Written w{dir.file(name), {}};
    AudioFileDevice d(w.path.c_str(), kind);
    EXPECT_EQ(d.setFrameFormat(kFrames, 2), 0);
    EXPECT_EQ(d.open(mode, format | IL, 2, 44100), 0) << d.getLastError();
    int q = 512, n = 1;
    EXPECT_EQ(d.setQueueSize(&q, &n), 0) << d.getLastError();
    float *chans[2] = {left.data(), right.data()};
    // With a 512-frame queue, the 1000 frames go as 512 and then 488 from the offsets after them.
    EXPECT_EQ(d.sendFrames(chans, 512), 512);
    float *rest[2] = {left.data() + 512, right.data() + 512};
    EXPECT_EQ(d.sendFrames(rest, 488), 488);
    // Closing finishes the header; the second close also returns 0.
    EXPECT_EQ(d.close(), 0);
    EXPECT_EQ(d.close(), 0);
    w.bytes = sfltest::read_file(w.path);
    return w;
}

std::string sndfileInfo(const std::string &path) {
    std::string out;
    // The exit status is ignored; only the printed text is used.
    sfltest::run({"sndfile-info", path}, &out);
    return out;
}

TEST(AudioFileDevice, FinishedFilesReadBackInOtherTools) {
    AUDIOTEST_NEED_SOX();
    if (!sfltest::have_tool("sndfile-info")) GTEST_SKIP() << "sndfile-info missing";
    struct Case {
        const char *name;
        int kind, format;
        size_t header;
    };
    // Name, device kind, format code, and the header size each writes before its 4000 sample bytes
    // (1000 frames × 2 channels × 2 bytes).
    const Case cases[] = {{"a.wav", 2, 10, 820}, {"a.aiff", 56, 1, 872}, {"a.au", 0, 1, 792}};
    sfltest::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = writeFile(dir, c.name, c.kind, c.format);
        ASSERT_EQ(w.bytes.size(), c.header + 4000);
        EXPECT_EQ(audiotest::soxi("-s", w.path), "1000");
        EXPECT_EQ(audiotest::soxi("-c", w.path), "2");
        const std::string header(w.bytes.begin(), w.bytes.begin() + c.header);
        // Both peaks are at frame 0, which already holds left 1000 and right 16384.
        EXPECT_NE(header.find("[maxamp: 1000 at 0, 16384 at 0; time="), std::string::npos);
        const std::string info = sndfileInfo(w.path);
        EXPECT_NE(info.find("Frames      : 1000"), std::string::npos) << info;
        EXPECT_NE(info.find("Channels    : 2"), std::string::npos) << info;
        // The samples follow the header as sent.
        const std::vector<double> dat = audiotest::soxDat(w.path);
        ASSERT_EQ(dat.size(), 2000u);
        // soxDat scales to -1 .. 1, so × 32768 gives back the 16-bit values; entries alternate
        // left and right, so index 3 is frame 1's right, -16384.
        EXPECT_EQ(std::lround(dat[0] * 32768), 1000);
        EXPECT_EQ(std::lround(dat[1] * 32768), 16384);
        EXPECT_EQ(std::lround(dat[3] * 32768), -16384);
    }
}

TEST(AudioFileDevice, NormalizedFloatPeaksAreStoredInFullScale) {
    sfltest::TempDir dir;
    const Written w = writeFile(dir, "n.wav", 2, 12 | AudioDevice::kNormalized);
    const std::string all(w.bytes.begin(), w.bytes.end());
    // With normalized frames the peaks are stored divided by 32768: 1000 / 32768 = 0.030517578125,
    // printed as 0.0305175781, and 16384 / 32768 = 0.5.
    EXPECT_NE(all.find("[maxamp: 0.0305175781 at 0, 0.5 at 0;"), std::string::npos);
}

TEST(AudioFileDevice, RecordingIsRefusedAndCreatesNothing) {
    sfltest::TempDir dir;
    const std::string path = dir.file("r.wav");
    AudioFileDevice d(path.c_str(), 2);
    // Refused at open, before the file is made: afterwards the path does not exist.
    EXPECT_EQ(d.open(AudioDevice::Record, 10, 2, 44100), -1);
    EXPECT_STREQ(d.getLastError(), "AudioDevice: Record from file device not supported");
    EXPECT_TRUE(sfltest::read_file(path).empty());
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

TEST(AudioFileDevice, ExistingFilesAreKeptUnlessOverwriting) {
    sfltest::TempDir dir;
    const std::string path = dir.file("x.wav");
    ASSERT_TRUE(sfltest::write_file(path, {1, 2, 3}));
    {
        AudioFileDevice d(path.c_str(), 2);
        // Without the third constructor argument, an existing file makes open fail and its 3 bytes
        // stay.
        EXPECT_EQ(d.open(AudioDevice::Playback | AudioDevice::Passive, 10, 2, 44100), -1);
        EXPECT_STREQ(d.getLastError(), "AudioDevice: File exists");
        EXPECT_EQ(sfltest::read_file(path).size(), 3u);
    }
    const std::string link = dir.file("link.wav");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    {
        // Even with that argument, a path that is a symbolic link is refused and its target kept.
        AudioFileDevice d(link.c_str(), 2, true);
        EXPECT_EQ(d.open(AudioDevice::Playback | AudioDevice::Passive, 10, 2, 44100), -1);
        EXPECT_EQ(sfltest::read_file(path).size(), 3u);
    }
    AudioFileDevice d(path.c_str(), 2, true);
    EXPECT_EQ(d.open(AudioDevice::Playback | AudioDevice::Passive, 10, 2, 44100), 0) << d.getLastError();
    EXPECT_EQ(d.open(AudioDevice::Playback | AudioDevice::Passive, 10, 2, 44100), 0);  // already open
    d.close();
    // With no frames sent, close leaves just the 820-byte header.
    EXPECT_EQ(sfltest::read_file(path).size(), 820u);
}

// ---- Combined devices ----------------------------------------------------------

TEST(AudioCombinedDevices, GroupedFileDevicesWriteIdenticalFiles) {
    if (!sfltest::have_tool("cmp")) GTEST_SKIP() << "cmp missing";
    sfltest::TempDir dir;
    const std::string a = dir.file("a.wav"), b = dir.file("b.wav");
    {
        AudioOutputGroupDevice group(new AudioFileDevice(a.c_str(), 2), new AudioFileDevice(b.c_str(), 2));
        ASSERT_EQ(group.setFrameFormat(kFrames, 1), 0);
        ASSERT_EQ(group.open(AudioDevice::Playback | AudioDevice::Passive, 10 | IL, 1, 44100), 0);
        int q = 256, n = 1;
        ASSERT_EQ(group.setQueueSize(&q, &n), 0);
        for (int block = 0; block < 4; ++block) {
            std::vector<float> s;
            // Frame n gets (n × 37 mod 60000) − 30000, so frame 1 is -29963 and every value stays
            // within 16 bits.
            for (int f = 0; f < 256; ++f) s.push_back(float((block * 256 + f) * 37 % 60000) - 30000.0f);
            ASSERT_EQ(send(group, s), 256);
        }
        EXPECT_TRUE(group.isOpen());
        ASSERT_EQ(group.close(), 0);
    }
    // 1024 mono frames of 2 bytes after the 820-byte header.
    EXPECT_EQ(sfltest::read_file(a).size(), 820u + 2048u);
    // cmp exits 0 only when the two files match byte for byte.
    EXPECT_EQ(sfltest::run({"cmp", a, b}), 0);
}

TEST(AudioCombinedDevices, AFailingFirstWriteLeavesTheOtherMemberEmpty) {
    sfltest::TempDir dir;
    const std::string path = dir.file("b.wav");
    FakeDevice *first = new FakeDevice;
    // The first member writes 0 frames on every send.
    first->shortWrite = 0;
    DualOutputAudioDevice dual(first, new AudioFileDevice(path.c_str(), 2), true);
    ASSERT_EQ(dual.setFrameFormat(kFrames, 1), 0);
    ASSERT_EQ(dual.open(AudioDevice::Playback, 10 | IL, 1, 44100), 0);
    int q = 64, n = 1;
    ASSERT_EQ(dual.setQueueSize(&q, &n), 0);
    // The first member opens with the mode as given, without Passive.
    EXPECT_EQ(first->openedMode, AudioDevice::Playback);
    // The pair returns the first member's 0 and the file member gets nothing, so only its header
    // remains.
    EXPECT_EQ(send(dual, std::vector<float>(64, 5.0f)), 0);
    EXPECT_EQ(sfltest::read_file(path).size(), 820u);
}

TEST(AudioCombinedDevices, AShortWriteStopsTheGroup) {
    FakeDevice *m[3] = {new FakeDevice, new FakeDevice, new FakeDevice};
    m[1]->shortWrite = 3;
    AudioOutputGroupDevice group(m[0], m[1], m[2]);
    ASSERT_EQ(group.setFrameFormat(kFrames, 1), 0);
    ASSERT_EQ(group.open(AudioDevice::Playback, 10 | IL, 1, 44100), 0);
    // The last member is opened with Passive added to the given mode.
    EXPECT_EQ(m[2]->openedMode, AudioDevice::Playback | AudioDevice::Passive);
    int q = 64, n = 1;
    ASSERT_EQ(group.setQueueSize(&q, &n), 0);
    // m[1] writes 3 of 8: the send returns 3, m[0] has already taken all 8, and m[2] is never sent
    // to.
    EXPECT_EQ(send(group, std::vector<float>(8, 1.0f)), 3);
    EXPECT_EQ(m[0]->frames, 8);
    EXPECT_TRUE(m[2]->sent.empty());
}

TEST(AudioCombinedDevices, InputOutputPairsNeedBothDirections) {
    FakeDevice *in = new FakeDevice, *out = new FakeDevice;
    AudioIODevice io(in, out, true);
    // This open fails and leaves neither member open.
    EXPECT_EQ(io.open(AudioDevice::Playback, 10 | IL, 1, 44100), -1);
    EXPECT_FALSE(in->isOpen());
    EXPECT_FALSE(out->isOpen());
    ASSERT_EQ(io.setFrameFormat(kFrames, 1), 0);
    ASSERT_EQ(io.open(AudioDevice::RecordPlayback | AudioDevice::CheckPeaks, 10 | IL, 1, 44100), 0);
    // RecordPlayback is split: the input gets Record, the output Playback with Passive, and
    // CheckPeaks goes to both.
    EXPECT_EQ(in->openedMode, AudioDevice::Record | AudioDevice::CheckPeaks);
    EXPECT_EQ(out->openedMode, AudioDevice::Playback | AudioDevice::Passive | AudioDevice::CheckPeaks);
}

struct Reconcile {
    int takenA, takenB;  // 0: takes what is asked
    // result is setQueueSize's return, size the queue it writes back, message what it prints to
    // stderr.
    int result, size;
    const char *message;
};

TEST(AudioCombinedDevices, QueueSizesAreReconciledInOneSecondRound) {
    const Reconcile groupCases[] = {
        {0, 0, 0, 512, ""},
        {0, 256, 0, 256, ""},
        {0, 100, -1, 100, "Cannot reconcile output queue sizes.\n"},
    };
    for (const Reconcile &c : groupCases) {
        FakeDevice *a = new FakeDevice, *b = new FakeDevice;
        AudioOutputGroupDevice group(a, b);
        group.setFrameFormat(kFrames, 1);
        ASSERT_EQ(group.open(AudioDevice::Playback, 10 | IL, 1, 44100), 0);
        // Set after open, so only setQueueSize sees the fixed sizes.
        a->queueTaken = c.takenA, b->queueTaken = c.takenB;
        int q = 512, n = 1;
        testing::internal::CaptureStderr();
        // With 512 asked, a member fixed at 256 brings both to 256; one fixed at 100 fails, prints
        // the message and leaves 100 in q.
        EXPECT_EQ(group.setQueueSize(&q, &n), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(q, c.size);
    }
    // Output first, then the input; a larger input asks for twice.
    const Reconcile ioCases[] = {
        {0, 0, 0, 512, ""},     {0, 256, 0, 256, ""},
        {0, 1024, 0, 1024, ""}, {0, 100, -1, 100, "Cannot reconcile input and output queue sizes.\n"},
        {300, 0, 0, 300, ""},   {300, 200, -1, 300, "Cannot reconcile input and output queue sizes.\n"},
    };
    for (const Reconcile &c : ioCases) {
        FakeDevice *out = new FakeDevice, *in = new FakeDevice;
        AudioIODevice io(in, out, true);
        io.setFrameFormat(kFrames, 1);
        ASSERT_EQ(io.open(AudioDevice::RecordPlayback, 10 | IL, 1, 44100), 0);
        out->queueTaken = c.takenA, in->queueTaken = c.takenB;
        int q = 512, n = 1;
        testing::internal::CaptureStderr();
        // Out fixed at 300 gives 300 and in fixed at 1024 gives 1024; in fixed at 100, or at 200
        // against out at 300, fails and prints the message.
        EXPECT_EQ(io.setQueueSize(&q, &n), c.result) << c.takenA << " " << c.takenB;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(q, c.size);
    }
}

}  // namespace

namespace {

// A file device whose frame count can be moved near what its header can
// describe, without writing gigabytes.
class NearlyFullFile : public AudioFileDevice {
public:
    using AudioFileDevice::AudioFileDevice;
    // Writes the protected frame count directly, so later sends are measured against the moved
    // count while the file keeps only the bytes really written.
    void pretendWritten(int64_t frames) { _frameCount = frames; }
};

TEST(AudioFileDevice, ABlockPastWhatTheHeaderHoldsIsRefused) {
    sfltest::TempDir dir;
    const std::string path = dir.file("full.au");
    NearlyFullFile d(path.c_str(), 0);
    ASSERT_EQ(d.setFrameFormat(kFrames, 1), 0);
    ASSERT_EQ(d.open(AudioDevice::Playback | AudioDevice::Passive, IL | 1, 1, 44100), 0);
    int q = 64, n = 1;
    ASSERT_EQ(d.setQueueSize(&q, &n), 0);
    ASSERT_EQ(send(d, std::vector<float>(64, 1.0f)), 64);
    // updateHeader succeeds at 64 frames, before the count is moved.
    ASSERT_EQ(d.updateHeader(), 0);
    // 32-bit size fields: 0xffffffff bytes less the 792-byte header hold
    // 2,147,483,251 16-bit frames.
    d.pretendWritten(2147483251LL - 63);
    EXPECT_EQ(send(d, std::vector<float>(63, 1.0f)), 63);
    // The count now stands at the most the header holds, so one more frame is refused and the send
    // returns -1.
    EXPECT_EQ(send(d, std::vector<float>(1, 1.0f)), -1);
    EXPECT_STREQ(d.getLastError(),
                 "AudioDevice: The sound file is full: its header cannot describe more data.");
    // 127 frames really written, 2 bytes each, after the 792-byte header: 1046 bytes.
    EXPECT_EQ(sfltest::read_file(path).size(), 792u + 2 * (64 + 63));
}

}  // namespace
