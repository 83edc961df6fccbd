/*
 * Runs a device's transfer loop on a thread of its own. startThread asks for round-robin real-time
 * scheduling at that policy's lowest priority, and falls back to default attributes when that is
 * refused; threadEntry then runs run() on the new thread. The engine's thread pauses the loop
 * through setPaused and stops it through doStop or endThread. Both take _pauseLock and wake the
 * condition variable that waitWhilePaused sleeps on, so a paused loop still sees a stop.
 * waitForDevice polls the descriptor in the mode's direction.
 */
#include "ThreadedAudioDevice.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>

ThreadedAudioDevice::ThreadedAudioDevice() {}

ThreadedAudioDevice::~ThreadedAudioDevice() { endThread(); }

bool ThreadedAudioDevice::onDeviceThread() const {
    // _haveThread is tested first because _thread holds no valid id until a create has succeeded.
    return _haveThread && pthread_equal(_thread, pthread_self());
}

void *ThreadedAudioDevice::threadEntry(void *arg) {
    ThreadedAudioDevice *self = static_cast<ThreadedAudioDevice *>(arg);
    // Only this thread's own priority changes; the result does not matter.
    (void) setpriority(PRIO_PROCESS, 0, -20);
    // Cleared on the new thread itself, so _starting stays true until run() is about to begin.
    self->_starting = false;
    self->run();
    return nullptr;
}

int ThreadedAudioDevice::startThread() {
    // Cleared before the passive return as well, so that waitForDevice does not keep answering 1
    // after a restart.
    _stopping = false;
    if (isPassive()) return 0;
    // A thread from an earlier start that ended by itself is joined first.
    if (_haveThread && !onDeviceThread()) {
        pthread_join(_thread, nullptr);
        _haveThread = false;
    }
    _starting = true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    bool realtime = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0 &&
                    pthread_attr_setschedpolicy(&attr, SCHED_RR) == 0;
    if (realtime) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        realtime = pthread_attr_setschedparam(&attr, &param) == 0;
    }
    if (!realtime) std::fputs("startThread: Failed to set scheduling policy\n", stderr);
    int r = pthread_create(&_thread, &attr, threadEntry, this);
    // Without the privilege for the real-time policy the thread runs under
    // the ordinary one.
    if (r == EPERM && realtime) {
        std::fputs("startThread: Failed to set scheduling policy\n", stderr);
        r = pthread_create(&_thread, nullptr, threadEntry, this);
    }
    pthread_attr_destroy(&attr);
    if (r != 0) {
        _starting = false;
        error("Failed to create thread");
        return -1;
    }
    _haveThread = true;
    return 0;
}

void ThreadedAudioDevice::setPaused(bool paused) {
    {
        std::lock_guard<std::mutex> g(_pauseLock);
        _paused = paused;
    }
    _pauseWake.notify_all();
}

bool ThreadedAudioDevice::waitWhilePaused() {
    std::unique_lock<std::mutex> lock(_pauseLock);
    // The predicate is checked under the lock, so a notify sent between a flag change and this
    // wait is not lost, and a spurious wakeup only sleeps again.
    _pauseWake.wait(lock, [this] { return !_paused || _stopping; });
    return !_stopping;
}

void ThreadedAudioDevice::endThread() {
    {
        std::lock_guard<std::mutex> g(_pauseLock);
        _paused = false;
        _stopping = true;
    }
    _pauseWake.notify_all();
    // Joining from the device thread itself would never return, so there the thread is left to end
    // by itself, and the next startThread joins it.
    if (_haveThread && !onDeviceThread()) {
        pthread_join(_thread, nullptr);
        _haveThread = false;
    }
    _starting = false;
}

int ThreadedAudioDevice::doStop() {
    if (_stopping) return 0;
    endThread();
    return 0;
}

int ThreadedAudioDevice::waitForDevice(unsigned int milliseconds) {
    if (_stopping) return 1;
    pollfd p{};
    p.fd = _device;
    p.events = (_mode & Record) ? POLLIN : POLLOUT;
    // A limit of 0 becomes poll's -1, which waits with no limit.
    const int r = poll(&p, 1, milliseconds == 0 ? -1 : int(milliseconds));
    if (r > 0 && (p.revents & p.events)) return 0;
    if (r < 0 && errno == EINTR) return -1;
    std::fprintf(stderr, "ThreadedAudioDevice::waitForDevice: select %s\n",
                 r == 0 ? "timed out" : "returned error");
    return -1;
}
