// The base of devices that run their own thread: the descriptor they work
// on, the thread, the count of frames transferred, and the flags that the
// thread and the engine use to pause, stop and close.
//
// Thread contract: the thread runs run(); the engine's thread calls pause,
// stop and close. The flags are atomics; a paused thread sleeps on a
// condition variable until it is resumed or stopped; stop joins the thread,
// and so does destruction when the thread ended by itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include "AudioDeviceImpl.h"

class ThreadedAudioDevice : public AudioDeviceImpl {
public:
    ~ThreadedAudioDevice() override;

protected:
    ThreadedAudioDevice();

    // Creates the thread (none for a passive device). 0 or -1.
    virtual int startThread();
    // The thread's body.
    virtual void run() = 0;
    // Waits until the descriptor is ready (readable when recording, else
    // writable), for at most `milliseconds` (0: no limit). 0 ready, 1 when a
    // stop was requested, -1 otherwise.
    virtual int waitForDevice(unsigned int milliseconds);

    void setDevice(int descriptor) { _device = descriptor; }
    int device() const { return _device; }

    int doStop() override;
    int64_t doGetFrameCount() const override { return _frameCount; }

    // Pauses or resumes the run loop.
    void setPaused(bool paused);
    // Blocks while paused; false when a stop was requested.
    bool waitWhilePaused();
    // Ends and joins the thread (not from the thread itself).
    void endThread();
    bool onDeviceThread() const;

    int _device = -1;
    std::atomic<int64_t> _frameCount{0};
    std::atomic<bool> _starting{false};
    std::atomic<bool> _paused{false};
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _closing{false};

private:
    static void *threadEntry(void *self);

    pthread_t _thread;
    bool _haveThread = false;
    std::mutex _pauseLock;
    std::condition_variable _pauseWake;
};
