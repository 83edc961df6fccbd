// A playback-only device that writes the engine's output into a sound
// file: it creates the file with its header, writes converted frames (on
// its own thread when it is started, or when another caller sends them to a
// passive one), and on close stores the peak statistics in the header
// comment and patches the header's data size.
#pragma once

#include <string>

#include "ThreadedAudioDevice.h"
#include "sfheaders.h"

class AudioFileDevice : public ThreadedAudioDevice {
public:
    using AudioDeviceImpl::open;

    // Header kinds 0 (NeXT/Sun), 1 (AIFC), 2 (WAVE), 10 (raw), 14 (IRCAM)
    // and 56 (AIFF) are written. Without `overwrite` the file must not
    // exist yet; with it an existing regular file (never a link) is
    // truncated.
    AudioFileDevice(const char *fileName, int headerKind, bool overwrite = false);
    ~AudioFileDevice() override;

    int open(int mode, int sampleFormat, int channels, double rate) override;

    // Patches the header's data size to the frames written so far, so that
    // the file is complete while it is still being written. 0 or -1.
    int updateHeader();
    const char *fileName() const { return _name.c_str(); }
    int headerKind() const { return _headerKind; }

protected:
    int doOpen(int mode) override;
    int doClose() override;
    int doStart() override { return startThread(); }
    int doPause(bool paused) override {
        setPaused(paused);
        return 0;
    }
    int doSetFormat(int, int, double) override { return 0; }
    int doSetQueueSize(int *, int *) override { return 0; }
    int64_t doGetFrameCount() const override { return _frameCount; }
    int doGetFrames(void *, int) override { return error("Reading from file device not yet supported"); }
    int doSendFrames(void *frames, int count) override;
    void run() override;

private:
    std::string _name;
    int _headerKind;
    bool _overwrite;
    // Data bytes the header kind can describe.
    int64_t _maxDataBytes = 0;
    int64_t _dataLocation = 0;
    // The header's size fields, found when the file is made.
    sfh_size_patch _sizePatch;
    bool _havePatch = false;
};
