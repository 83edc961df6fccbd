/*
 * Forwards each call of a combined device to its members. Open marks every member but the driving
 * one Passive, and start starts the passive members first and the driver last, with the run
 * callback. Pause, the stop callback and the running state go to the driver alone. Calls that
 * touch several members stop at the first nonzero result and return it, so the members after a
 * failure are left untouched. Queue sizes are reconciled by handing each member the size the
 * previous one settled on, with one retry at double or half the request, and the destructors
 * delete the members.
 */
#include "AudioIODevice.h"

#include <cstdio>

// ---- AudioIODevice ----------------------------------------------------------

AudioIODevice::AudioIODevice(AudioDevice *input, AudioDevice *output, bool inputDrives)
    : _input(input), _output(output), _inputDrives(inputDrives) {}

// The members are owned and deleted here, so the two pointers must be distinct heap objects that
// nothing else deletes.
AudioIODevice::~AudioIODevice() {
    delete _input;
    delete _output;
}

int AudioIODevice::setFrameFormat(int format, int channels) {
    // The input is set first; if it fails, the output's frame format is left unchanged.
    const int r = _input->setFrameFormat(format, channels);
    return r != 0 ? r : _output->setFrameFormat(format, channels);
}

int AudioIODevice::open(int mode, int sampleFormat, int channels, double rate) {
    // Only a request for both directions is accepted; the bits outside DirectionMask go to both
    // members, each with its own single direction.
    if ((mode & DirectionMask) != RecordPlayback) return -1;
    const int upper = mode & ~DirectionMask;
    // The input opens first; if it fails, the output is never opened.
    int r = _input->open(upper | Record | (_inputDrives ? 0 : Passive), sampleFormat, channels, rate);
    if (r != 0) return r;
    return _output->open(upper | Playback | (_inputDrives ? Passive : 0), sampleFormat, channels, rate);
}

int AudioIODevice::close() {
    // The driver closes first; if that fails, the other member stays open.
    const int r = driver()->close();
    return r != 0 ? r : other()->close();
}

int AudioIODevice::start(Callback *runCallback) {
    // The passive member starts without callbacks, before the driver, so it is running when the
    // driver's callback first moves frames; on failure the run callback is deleted here, as no
    // member received it.
    const int r = other()->start(nullptr, nullptr);
    if (r != 0) {
        delete runCallback;
        return r;
    }
    return driver()->start(runCallback);
}

int AudioIODevice::setStopCallback(Callback *stopCallback) { return driver()->setStopCallback(stopCallback); }
int AudioIODevice::pause(bool paused) { return driver()->pause(paused); }

int AudioIODevice::stop() {
    const int r = driver()->stop();
    return r != 0 ? r : other()->stop();
}

int AudioIODevice::setFormat(int sampleFormat, int channels, double rate) {
    const int r = _output->setFormat(sampleFormat, channels, rate);
    return r != 0 ? r : _input->setFormat(sampleFormat, channels, rate);
}

int AudioIODevice::setQueueSize(int *queueFrames, int *count) {
    const int asked = *queueFrames;
    int size = asked;
    int r = _output->setQueueSize(&size, count);
    if (r != 0) {
        *queueFrames = size;
        return r;
    }
    const int outputSize = size;
    // The input is asked with the size the output settled on, not the original request, so a
    // member that takes any size simply matches the output.
    r = _input->setQueueSize(&size, count);
    if (r != 0) {
        *queueFrames = size;
        return r;
    }
    if (size == outputSize) {
        *queueFrames = size;
        return 0;
    }
    // A member with limits of its own gets one second round, at twice the
    // size when the input's is the larger, else at half; then it is refused.
    const int second = size > outputSize ? asked * 2 : asked / 2;
    // Example: asked 512, the output kept 512 and the input answered 1024, so second is 1024; if
    // either member then returns anything but 1024, the call fails with -1.
    size = second;
    r = _output->setQueueSize(&size, count);
    if (r != 0) {
        *queueFrames = size;
        return r;
    }
    if (size != second) {
        std::fputs("Cannot reconcile input and output queue sizes.\n", stderr);
        *queueFrames = size;
        return -1;
    }
    r = _input->setQueueSize(&size, count);
    *queueFrames = size;
    if (r != 0) return r;
    if (size != second) {
        std::fputs("Cannot reconcile input and output queue sizes.\n", stderr);
        return -1;
    }
    return 0;
}

int AudioIODevice::getFrames(void *frames, int count) { return _input->getFrames(frames, count); }
int AudioIODevice::sendFrames(void *frames, int count) { return _output->sendFrames(frames, count); }
bool AudioIODevice::isOpen() const { return _input->isOpen() && _output->isOpen(); }
bool AudioIODevice::isRunning() const { return driver()->isRunning(); }
bool AudioIODevice::isPaused() const { return driver()->isPaused(); }
double AudioIODevice::getPeak(int channel, int64_t *location) { return _output->getPeak(channel, location); }

const char *AudioIODevice::getLastError() const {
    const char *d = driver()->getLastError();
    // The driver's error wins when non-empty; otherwise the other member's text is returned, even
    // if that is empty too.
    return d && *d ? d : other()->getLastError();
}

// ---- AudioOutputGroupDevice -------------------------------------------------

AudioOutputGroupDevice::AudioOutputGroupDevice(AudioDevice *first, AudioDevice *second, AudioDevice *third)
    : _count(third ? 3 : 2), _devices{first, second, third} {}

AudioOutputGroupDevice::~AudioOutputGroupDevice() {
    for (int i = 0; i < _count; ++i) delete _devices[i];
}

int AudioOutputGroupDevice::setFrameFormat(int format, int channels) {
    for (int i = 0; i < _count; ++i)
        if (int r = _devices[i]->setFrameFormat(format, channels)) return r;
    return 0;
}

int AudioOutputGroupDevice::open(int mode, int sampleFormat, int channels, double rate) {
    if ((mode & DirectionMask) != Playback) return -1;
    for (int i = 0; i < _count; ++i)
        if (int r = _devices[i]->open(i == 0 ? mode : mode | Passive, sampleFormat, channels, rate)) return r;
    return 0;
}

int AudioOutputGroupDevice::close() {
    for (int i = 0; i < _count; ++i)
        if (int r = _devices[i]->close()) return r;
    return 0;
}

int AudioOutputGroupDevice::start(Callback *runCallback) {
    // Members from the last down to 1 start first, without callbacks; on a failure the run
    // callback is deleted and member 0 is never started.
    for (int i = _count - 1; i >= 1; --i)
        if (int r = _devices[i]->start(nullptr, nullptr)) {
            delete runCallback;
            return r;
        }
    return _devices[0]->start(runCallback);
}

int AudioOutputGroupDevice::setStopCallback(Callback *stopCallback) {
    return _devices[0]->setStopCallback(stopCallback);
}
int AudioOutputGroupDevice::pause(bool paused) { return _devices[0]->pause(paused); }

int AudioOutputGroupDevice::stop() {
    for (int i = 0; i < _count; ++i)
        if (int r = _devices[i]->stop()) return r;
    return 0;
}

int AudioOutputGroupDevice::setFormat(int sampleFormat, int channels, double rate) {
    for (int i = 0; i < _count; ++i)
        if (int r = _devices[i]->setFormat(sampleFormat, channels, rate)) return r;
    return 0;
}

int AudioOutputGroupDevice::setQueueSize(int *queueFrames, int *count) {
    const int asked = *queueFrames;
    int size = asked;
    for (int i = 0; i < _count; ++i)
        if (int r = _devices[i]->setQueueSize(&size, count)) {
            *queueFrames = size;
            return r;
        }
    // Here size is what the last member settled on, after each member was handed its predecessor's
    // answer.
    if (size == asked) {
        *queueFrames = size;
        return 0;
    }
    // One second round at twice or half the size first asked for; the
    // members must then all take it.
    const int second = size > asked ? asked * 2 : asked / 2;
    // Example: asked 256 and the members end at 512, so all are asked again at 512; if any member
    // still changes it, the call returns -1.
    size = second;
    for (int i = 0; i < _count; ++i)
        if (int r = _devices[i]->setQueueSize(&size, count)) {
            *queueFrames = size;
            return r;
        }
    *queueFrames = size;
    if (size != second) {
        std::fputs("Cannot reconcile output queue sizes.\n", stderr);
        return -1;
    }
    return 0;
}

int AudioOutputGroupDevice::getFrames(void *frames, int count) {
    return _devices[0]->getFrames(frames, count);
}

// Every member gets the same buffer in order; a short count or error from one is returned at once,
// and the later members get nothing of this block.
int AudioOutputGroupDevice::sendFrames(void *frames, int count) {
    int r = 0;
    for (int i = 0; i < _count; ++i) {
        r = _devices[i]->sendFrames(frames, count);
        if (r != count) return r;
    }
    return r;
}

bool AudioOutputGroupDevice::isOpen() const {
    for (int i = 0; i < _count; ++i)
        if (!_devices[i]->isOpen()) return false;
    return true;
}
bool AudioOutputGroupDevice::isRunning() const { return _devices[0]->isRunning(); }
bool AudioOutputGroupDevice::isPaused() const { return _devices[0]->isPaused(); }

double AudioOutputGroupDevice::getPeak(int channel, int64_t *location) {
    // Peaks come from the last member.
    return _devices[_count - 1]->getPeak(channel, location);
}

const char *AudioOutputGroupDevice::getLastError() const {
    for (int i = 0; i < _count; ++i) {
        const char *e = _devices[i]->getLastError();
        if (e && *e) return e;
    }
    // No member has a non-empty error, so the last member's text is returned.
    return _devices[_count - 1]->getLastError();
}

// ---- DualOutputAudioDevice --------------------------------------------------

DualOutputAudioDevice::DualOutputAudioDevice(AudioDevice *first, AudioDevice *second, bool lastIndex)
    : AudioOutputGroupDevice(first, second, nullptr), _lastIndex(lastIndex ? 1 : 0) {}

int DualOutputAudioDevice::sendFrames(void *frames, int count) {
    // With lastIndex false, member 1 is written first and member 0 last; the last member gets the
    // block only when the first took all count frames.
    const int r = _devices[1 - _lastIndex]->sendFrames(frames, count);
    if (r != count) return r;
    return _devices[_lastIndex]->sendFrames(frames, count);
}

double DualOutputAudioDevice::getPeak(int channel, int64_t *location) {
    return _devices[_lastIndex]->getPeak(channel, location);
}
