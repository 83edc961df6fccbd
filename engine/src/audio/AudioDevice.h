// The engine's one interface to audio hardware and sound files. A device is
// opened for recording, playback or both with a sample format, channel
// count and rate, given a queue size, started with a callback that it runs
// whenever it wants frames, fed with sendFrames or read with getFrames, and
// paused, stopped and closed. Every int result is 0 (or a count) for success
// and -1 for failure, with the reason in getLastError().
#pragma once

#include <cstdint>

class AudioDevice {
public:
    // Mode bits given to open.
    enum {
        Record = 0x1,
        Playback = 0x2,
        RecordPlayback = 0x3,
        DirectionMask = 0xf,
        // Runs no thread of its own: another device drives it.
        Passive = 0x10,
        CheckPeaks = 0x100,
        ReportClipping = 0x200
    };
    // Bits of a format word (engine frames and device samples alike).
    enum {
        kFormatCodeMask = 0xfff,  // the sound-file data format code
        kLayoutMask = 0x3000,
        kNonInterleaved = 0x1000,  // one buffer per channel
        kInterleaved = 0x2000,     // one buffer of whole frames
        kNormalized = 0x10000,     // floats in -1 .. 1 instead of the 16-bit scale
        kClippedFloat = 0x100000   // floats that must stay within the 16-bit scale
    };
    // Channels a device handles: its peak arrays hold this many.
    static constexpr int kMaxChannels = 32;

    typedef bool (*CallbackFunction)(AudioDevice *device, void *context);

    // A routine and its context, owned by the device it is given to.
    class Callback {
    public:
        Callback(AudioDevice *device, CallbackFunction function, void *context)
            : _device(device), _function(function), _context(context) {}
        // True when no routine is set.
        bool call() { return _function ? _function(_device, _context) : true; }

    private:
        AudioDevice *_device;
        CallbackFunction _function;
        void *_context;
    };

    virtual ~AudioDevice() = default;
    virtual int setFrameFormat(int format, int channels) = 0;
    virtual int open(int mode, int sampleFormat, int channels, double rate) = 0;
    virtual int close() = 0;
    // Takes ownership of the callback, whatever the result.
    virtual int start(Callback *runCallback) = 0;
    virtual int setStopCallback(Callback *stopCallback) = 0;
    virtual int pause(bool paused) = 0;
    virtual int stop() = 0;
    virtual int setFormat(int sampleFormat, int channels, double rate) = 0;
    // Asks for *count buffers of *queueFrames frames; both come back as taken.
    virtual int setQueueSize(int *queueFrames, int *count) = 0;
    virtual int getFrames(void *frames, int count) = 0;
    // The frames written, or -1.
    virtual int sendFrames(void *frames, int count) = 0;
    virtual bool isOpen() const = 0;
    virtual bool isRunning() const = 0;
    virtual bool isPaused() const = 0;
    virtual double getPeak(int channel, int64_t *location) = 0;
    virtual const char *getLastError() const = 0;
    // False ends the device's run.
    virtual bool runCallback() = 0;
    virtual bool stopCallback() = 0;

    int start(CallbackFunction function, void *context) {
        return start(new Callback(this, function, context));
    }
    int setStopCallback(CallbackFunction function, void *context) {
        return setStopCallback(new Callback(this, function, context));
    }

    static bool isFloatFormat(int format) { return ((format & kFormatCodeMask) & ~8) == 4; }
    static bool isNormalized(int format) { return (format & kNormalized) != 0; }
    static bool isInterleaved(int format) { return (format & kLayoutMask) == kInterleaved; }
};
