// Devices that present two or three devices as one. One member drives (runs
// the thread and the callback); the others are opened passive and only move
// frames when the driving member's callback sends or reads them. A combined
// device owns its members.
//
// Nothing in the embedded engine reaches these: create_audio_file_device
// builds one only around a live recording or playback device, and
// create_audio_devices never makes one, since the host pulls every block.
// Only their tests use them.
#pragma once

#include "AudioDevice.h"

// An input device and an output device; the input drives when
// `inputDrives` is set, else the output.
class AudioIODevice : public AudioDevice {
public:
    using AudioDevice::setStopCallback;
    using AudioDevice::start;

    AudioIODevice(AudioDevice *input, AudioDevice *output, bool inputDrives);
    ~AudioIODevice() override;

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
    bool isOpen() const override;
    bool isRunning() const override;
    bool isPaused() const override;
    double getPeak(int channel, int64_t *location) override;
    const char *getLastError() const override;
    // The members run their own callbacks.
    bool runCallback() override { return false; }
    bool stopCallback() override { return false; }

private:
    AudioDevice *driver() const { return _inputDrives ? _input : _output; }
    AudioDevice *other() const { return _inputDrives ? _output : _input; }

    AudioDevice *_input;
    AudioDevice *_output;
    bool _inputDrives;
};

// Two or three output devices fed the same frames; member 0 drives.
class AudioOutputGroupDevice : public AudioDevice {
public:
    using AudioDevice::setStopCallback;
    using AudioDevice::start;

    // `third` may be null: the group then has two members.
    AudioOutputGroupDevice(AudioDevice *first, AudioDevice *second, AudioDevice *third = nullptr);
    ~AudioOutputGroupDevice() override;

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
    bool isOpen() const override;
    bool isRunning() const override;
    bool isPaused() const override;
    double getPeak(int channel, int64_t *location) override;
    const char *getLastError() const override;
    bool runCallback() override { return false; }
    bool stopCallback() override { return false; }

protected:
    int _count;
    AudioDevice *_devices[3];
};

// A group of exactly two whose member `lastIndex` is written last, and only
// when the other took every frame.
class DualOutputAudioDevice : public AudioOutputGroupDevice {
public:
    DualOutputAudioDevice(AudioDevice *first, AudioDevice *second, bool lastIndex);

    int sendFrames(void *frames, int count) override;
    double getPeak(int channel, int64_t *location) override;

private:
    int _lastIndex;
};
