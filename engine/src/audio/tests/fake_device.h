// A device that keeps what it is sent in memory and serves set bytes when
// read, for the device-model and combined-device tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "AudioDeviceImpl.h"

class FakeDevice : public AudioDeviceImpl {
public:
    std::vector<uint8_t> sent;
    std::vector<int> sendCounts;
    std::vector<uint8_t> toRead;
    int64_t frames = 0;
    bool failOpen = false, failRead = false;
    int shortWrite = -1;  // when set, each send writes this many frames
    int queueTaken = 0;   // when set, the queue size this device takes
    int openedMode = 0;
    int starts = 0;

    ~FakeDevice() override { close(); }

protected:
    int doOpen(int mode) override {
        openedMode = mode;
        return failOpen ? error("cannot open") : 0;
    }
    int doClose() override { return 0; }
    int doStart() override {
        ++starts;
        return 0;
    }
    int doPause(bool) override { return 0; }
    int doStop() override { return 0; }
    int doSetFormat(int sampleFormat, int channels, double rate) override {
        _deviceFormat = sampleFormat;
        _deviceChannels = channels;
        _samplingRate = rate;
        return 0;
    }
    int doSetQueueSize(int *queueFrames, int *) override {
        if (queueTaken) *queueFrames = queueTaken;
        return 0;
    }
    int64_t doGetFrameCount() const override { return frames; }
    int doGetFrames(void *out, int count) override {
        if (failRead) return error("read failed");
        const size_t n = size_t(count) * getDeviceBytesPerFrame();
        if (toRead.size() < n) return error("read failed");
        std::memcpy(out, toRead.data(), n);
        toRead.erase(toRead.begin(), toRead.begin() + n);
        return count;
    }
    int doSendFrames(void *data, int count) override {
        if (shortWrite >= 0) count = shortWrite;
        const uint8_t *p = static_cast<const uint8_t *>(data);
        sent.insert(sent.end(), p, p + size_t(count) * getDeviceBytesPerFrame());
        sendCounts.push_back(count);
        frames += count;
        return count;
    }
};
