// The common base of concrete devices: the state machine, the engine-side
// frame format and the device's own sample format, clipping and peak
// measurement of outgoing frames, conversion between the two formats and
// the text of the last error. A concrete device implements the primitives
// (doOpen and kin).
//
// Thread contract: the device that drives the callbacks calls runCallback
// and, from inside it, sendFrames on its own thread; the engine's thread
// calls stop, close and the queries. The state and the callbacks are
// atomic, and close runs under a lock so that it happens once even when the
// device's own thread closes it at the same time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "AudioDevice.h"
#include "audio_convert.h"

class AudioDeviceImpl : public AudioDevice {
public:
    using AudioDevice::setStopCallback;
    using AudioDevice::start;

    ~AudioDeviceImpl() override;

    int setFrameFormat(int format, int channels) override;
    int open(int mode, int sampleFormat, int channels, double rate) override;
    int close() override;
    int start(Callback *runCallback) override;
    int setStopCallback(Callback *stopCallback) override;
    int pause(bool paused) override;
    int stop() override;
    int setFormat(int sampleFormat, int channels, double rate) override;
    int setQueueSize(int *queueFrames, int *count) override;
    int getFrames(void *frames, int count) override;
    int sendFrames(void *frames, int count) override;
    bool isOpen() const override { return _state >= 1 && _state <= 4; }
    bool isRunning() const override { return _state == 3 || _state == 4; }
    bool isPaused() const override { return _state == 4; }
    double getPeak(int channel, int64_t *location) override;
    const char *getLastError() const override { return _lastErr; }
    bool runCallback() override;
    bool stopCallback() override;

    int getRecordDeviceChannels() const { return _deviceChannels; }
    int getRecordDeviceFormat() const { return _deviceFormat & kFormatCodeMask; }
    bool isRecordDeviceInterleaved() const { return isInterleaved(_deviceFormat); }
    bool isRecordDeviceFmtNormalized() const { return isNormalized(_deviceFormat); }
    bool isRecordDeviceFmtClipped() const { return fmtClipped(); }
    int getPlaybackDeviceChannels() const { return _deviceChannels; }
    int getPlaybackDeviceFormat() const { return _deviceFormat & kFormatCodeMask; }
    bool isPlaybackDeviceInterleaved() const { return isInterleaved(_deviceFormat); }
    bool isPlaybackDeviceFmtNormalized() const { return isNormalized(_deviceFormat); }
    bool isPlaybackDeviceFmtClipped() const { return fmtClipped(); }

    int state() const { return _state; }

protected:
    AudioDeviceImpl();

    virtual int doOpen(int mode) = 0;
    virtual int doClose() = 0;
    virtual int doStart() = 0;
    virtual int doPause(bool paused) = 0;
    virtual int doStop() = 0;
    virtual int doSetFormat(int sampleFormat, int channels, double rate) = 0;
    virtual int doSetQueueSize(int *queueFrames, int *count) = 0;
    virtual int64_t doGetFrameCount() const = 0;
    virtual int doGetFrames(void *frames, int count) = 0;
    virtual int doSendFrames(void *frames, int count) = 0;

    // Writes "AudioDevice: <message><extra>" as the last error; -1.
    int error(const char *message, const char *extra = nullptr);
    int getDeviceBytesPerFrame() const;
    bool isPassive() const { return (_mode & Passive) != 0; }
    // Closes unless a close is already under way on another thread; for a
    // device's own thread, which must never wait for the engine's close.
    void closeUnlessClosing();
    void setState(int state) { _state = state; }

    float _peaks[kMaxChannels];
    int64_t _peakLocs[kMaxChannels];
    std::atomic<int> _mode{0};
    std::atomic<int> _state{0};
    int _frameFormat = -1;
    int _deviceFormat = -1;
    int _frameChannels = 0;
    int _deviceChannels = 0;
    double _samplingRate = 0;
    int _bufferFrames = 0;

private:
    bool fmtClipped() const {
        return !isFloatFormat(_deviceFormat) || isNormalized(_deviceFormat) ||
               (_deviceFormat & kClippedFloat);
    }
    int closeLocked();
    int setupConversion(bool recording, bool playing);
    int createConvertBuffer(int format, int chans, int frames);
    void destroyConvertBuffer();
    // Clips (when asked), zeroes NaN samples, keeps peaks and reports
    // clipping for `count` frames of channel pointers or one interleaved
    // buffer.
    void measure(float *const *chans, float *interleaved, int count, bool clip);

    std::atomic<Callback *> _runCallback{nullptr};
    std::atomic<Callback *> _stopCallback{nullptr};
    void *_convertBuffer = nullptr;
    int _convertChannels = 0;
    bool _convertInterleaved = true;
    AudioConverter _recConvertFunction = nullptr;
    AudioConverter _playConvertFunction = nullptr;
    // Set by a successful setQueueSize: without it the frames would go out
    // unconverted.
    bool _queueReady = false;
    std::mutex _closeLock;
    char _lastErr[128];
};
