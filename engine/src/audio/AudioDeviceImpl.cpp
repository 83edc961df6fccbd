/*
 * Supplies the shared logic of an audio device on top of do* hooks provided by a concrete backend.
 * It tracks a state number: 0 not open, 1 open without a format, 2 configured, 3 running, 4
 * paused. It owns the run and stop callbacks and converts between the engine's frame format and
 * the device's through a scratch buffer. Calls must come in this order: open, which also sets the
 * format, then setQueueSize, which builds the conversion, then start. Frames being sent pass
 * through measure, which zeroes NaNs, can clip to the 16-bit range and records each channel's peak
 * before conversion.
 */
#include "AudioDeviceImpl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

AudioDeviceImpl::AudioDeviceImpl() {
    for (int c = 0; c < kMaxChannels; ++c) _peaks[c] = 0, _peakLocs[c] = 0;
    _lastErr[0] = '\0';
}

AudioDeviceImpl::~AudioDeviceImpl() {
    destroyConvertBuffer();
    delete _runCallback.exchange(nullptr);
    delete _stopCallback.exchange(nullptr);
}

int AudioDeviceImpl::error(const char *message, const char *extra) {
    // Output longer than _lastErr is cut short; a null message or extra counts as empty. Returning
    // -1 every time lets callers write return error(...).
    std::snprintf(_lastErr, sizeof _lastErr, "AudioDevice: %s%s", message ? message : "", extra ? extra : "");
    return -1;
}

int AudioDeviceImpl::getDeviceBytesPerFrame() const {
    return audio_bytes_per_sample(_deviceFormat & kFormatCodeMask) * _deviceChannels;
}

int AudioDeviceImpl::setFrameFormat(int format, int channels) {
    if (channels < 1 || channels > kMaxChannels) return error("Too many channels for the device");
    _frameFormat = format;
    _frameChannels = channels;
    return 0;
}

int AudioDeviceImpl::open(int mode, int sampleFormat, int channels, double rate) {
    // Clears any earlier error, so getLastError reports only this open.
    _lastErr[0] = '\0';
    if (channels < 1 || channels > kMaxChannels) return error("Too many channels for the device");
    _mode = mode;
    // Closing first lets open be called again on an open device. A failed setFormat closes once
    // more, so open never leaves the device in state 1.
    close();
    if (doOpen(mode) != 0) return -1;
    _state = 1;
    const int r = setFormat(sampleFormat, channels, rate);
    if (r != 0) close();
    return r;
}

int AudioDeviceImpl::close() {
    std::lock_guard<std::mutex> g(_closeLock);
    return closeLocked();
}

// Returns without closing when another caller holds the close lock, instead of waiting for it.
void AudioDeviceImpl::closeUnlessClosing() {
    if (!_closeLock.try_lock()) return;
    closeLocked();
    _closeLock.unlock();
}

int AudioDeviceImpl::closeLocked() {
    if (!isOpen()) return 0;
    // Stops the device and drops the run callback before the backend closes the device.
    stop();
    const int r = doClose();
    // When doClose fails, the state and buffers stay as they were and the device still counts as
    // open.
    if (r != 0) return r;
    destroyConvertBuffer();
    _queueReady = false;
    _state = 0;
    _frameFormat = -1;
    _frameChannels = 0;
    _samplingRate = 0;
    return 0;
}

int AudioDeviceImpl::start(Callback *runCallback) {
    if (isRunning()) {
        // The callback is deleted even when the device is already running, because start always
        // takes ownership of it.
        delete runCallback;
        return 0;
    }
    delete _runCallback.exchange(runCallback);
    // Running before the thread exists: a thread that ends at once must find
    // the state it will change, not have it set behind its back.
    const int before = _state.exchange(3);
    const int r = doStart();
    if (r != 0) {
        // Rolls back only while the state is still 3. If the device's thread has already changed
        // the state, that change stands.
        int running = 3;
        _state.compare_exchange_strong(running, before);
    }
    return r;
}

int AudioDeviceImpl::setStopCallback(Callback *stopCallback) {
    Callback *old = _stopCallback.exchange(stopCallback);
    // Setting the same callback twice must not free the one now held.
    if (old != stopCallback) delete old;
    return 0;
}

int AudioDeviceImpl::pause(bool paused) {
    // Nothing happens when the device is not running or is already in the requested state. The
    // state changes only when the backend succeeds.
    if (!isRunning() || paused == isPaused()) return 0;
    const int r = doPause(paused);
    if (r == 0) _state = paused ? 4 : 3;
    return r;
}

int AudioDeviceImpl::stop() {
    int r = 0;
    if (isRunning()) {
        r = doStop();
        // The device's own thread may have closed it meanwhile: only a
        // device still running or paused becomes configured.
        int running = 3, paused = 4;
        // On success the state becomes 2 from running or paused. If the device was closed
        // meanwhile, the state is left closed.
        if (r == 0 && !_state.compare_exchange_strong(running, 2)) _state.compare_exchange_strong(paused, 2);
    }
    delete _runCallback.exchange(nullptr);
    return r;
}

int AudioDeviceImpl::setFormat(int sampleFormat, int channels, double rate) {
    if (!isOpen()) return error("Audio device not open");
    if (doSetFormat(sampleFormat, channels, rate) != 0) return -1;
    _state = 2;
    return 0;
}

int AudioDeviceImpl::setQueueSize(int *queueFrames, int *count) {
    int state = _state;
    // A passive device, driven by another one, may have its queue set while marked running or
    // paused.
    if ((state == 3 || state == 4) && isPassive()) state = 2;
    const char *refusal = nullptr;
    switch (state) {
    case 0:
        refusal = "Audio device not open";
        break;
    case 1:
        refusal = "Cannot set queue size before setting format";
        break;
    case 2:
        break;
    case 3:
    case 4:
        refusal = "Cannot set queue size while running";
        break;
    default:
        refusal = "Unknown state!";
        break;
    }
    // Cleared before any check, so a refused or failed call blocks sends and reads until a later
    // call succeeds.
    _queueReady = false;
    if (refusal) {
        *queueFrames = -1;
        return error(refusal);
    }
    if (doSetQueueSize(queueFrames, count) != 0) {
        *queueFrames = -1;
        return -1;
    }
    // The product is taken in 64 bits so that, for example, 65,536 × 65,536 cannot overflow an
    // int. The limit is 1 << 24 = 16,777,216 frames.
    const int64_t frames = int64_t(*queueFrames) * *count;
    if (*queueFrames < 1 || *count < 1 || frames > (1 << 24)) {
        *queueFrames = -1;
        return error("Queue size out of range");
    }
    // The total over all buffers sizes the convert buffer and sets the largest chunk that
    // sendFrames and getFrames convert at once.
    _bufferFrames = int(frames);
    const int r = setupConversion((_mode & Record) != 0, (_mode & Playback) != 0);
    _queueReady = r == 0;
    return r;
}

int AudioDeviceImpl::setupConversion(bool recording, bool playing) {
    destroyConvertBuffer();
    _recConvertFunction = _playConvertFunction = nullptr;
    // One device format and channel count serves both directions here, so
    // full duplex always has matching formats.
    const int chans = _deviceChannels;
    // With one direction and matching format and channels, the converters stay null and frames
    // pass straight to the device. Full duplex always builds a conversion.
    if (!(recording && playing) && _frameFormat == _deviceFormat && chans == _frameChannels) return 0;
    if (createConvertBuffer(_deviceFormat, chans, _bufferFrames) != 0) return -1;
    if (audio_choose_converters(_frameFormat, _frameChannels, _deviceFormat, _deviceChannels,
                                &_recConvertFunction, &_playConvertFunction) != 0)
        return error("Only floating point frame data supported");
    if ((playing && !_playConvertFunction) || (recording && !_recConvertFunction))
        return error("This format conversion is currently not supported!");
    return 0;
}

int AudioDeviceImpl::createConvertBuffer(int format, int chans, int frames) {
    const int bytes = audio_bytes_per_sample(format & kFormatCodeMask);
    if (isInterleaved(format)) {
        if (!bytes) return error("createInterleavedBuffer: unknown sample format!");
        _convertBuffer = std::calloc(size_t(chans) * frames, bytes);
        if (!_convertBuffer) return error("createInterleavedBuffer: out of memory");
        _convertInterleaved = true;
    } else {
        if (!bytes) return error("createNoninterleavedBuffer: unsupported sample format!");
        void **channels = static_cast<void **>(std::calloc(size_t(chans), sizeof(void *)));
        if (!channels) return error("createNoninterleavedBuffer: out of memory");
        for (int c = 0; c < chans; ++c) {
            channels[c] = std::calloc(size_t(frames), bytes);
            if (!channels[c]) {
                // After a partial failure, frees the channel blocks made so far and leaves
                // _convertBuffer null.
                for (int k = 0; k < c; ++k) std::free(channels[k]);
                std::free(channels);
                return error("createNoninterleavedBuffer: out of memory");
            }
        }
        _convertBuffer = channels;
        _convertInterleaved = false;
    }
    // Kept so that destroyConvertBuffer frees exactly the blocks it allocated, even if
    // _deviceChannels changes later.
    _convertChannels = chans;
    return 0;
}

void AudioDeviceImpl::destroyConvertBuffer() {
    if (!_convertBuffer) return;
    if (!_convertInterleaved) {
        void **channels = static_cast<void **>(_convertBuffer);
        for (int c = 0; c < _convertChannels; ++c) std::free(channels[c]);
    }
    std::free(_convertBuffer);
    _convertBuffer = nullptr;
    // Clearing the converters along with the buffer means a conversion is never chosen without a
    // buffer to write into.
    _recConvertFunction = _playConvertFunction = nullptr;
}

void AudioDeviceImpl::measure(float *const *chans, float *interleaved, int count, bool clip) {
    // A closed device measures no channels.
    const int nch = isOpen() ? _frameChannels : 0;
    const bool peaks = (_mode & CheckPeaks) != 0;
    // The device's frame count at the start of the chunk, so a peak's location is an absolute
    // frame, base + f.
    const int64_t base = doGetFrameCount();
    int clipped = 0;
    float maxClipped = 0.0f;
    for (int c = 0; c < nch; ++c) {
        float *p = interleaved ? interleaved + c : chans[c];
        const int stride = interleaved ? nch : 1;
        float peak = _peaks[c];
        int64_t loc = _peakLocs[c];
        for (int f = 0; f < count; ++f, p += stride) {
            float v = *p;
            // v != v holds only for NaN. The sample is set to 0 in the caller's buffer as well.
            if (v != v) v = *p = 0.0f;
            if (clip) {
                // Clips to -32768 .. 32767. A sample of 40000 becomes 32767, counts once and sets
                // maxClipped to 40000.
                if (v < -32768.0f) {
                    ++clipped;
                    if (-v > maxClipped) maxClipped = -v;
                    v = *p = -32768.0f;
                } else if (v > 32767.0f) {
                    ++clipped;
                    if (v > maxClipped) maxClipped = v;
                    v = *p = 32767.0f;
                }
            }
            const float a = std::fabs(v);
            // Peaks are tracked only with CheckPeaks, but NaN removal and clipping happen either
            // way.
            if (peaks && a > peak) peak = a, loc = base + f;
        }
        _peaks[c] = peak;
        _peakLocs[c] = loc;
    }
    if (clipped > 0 && (_mode & ReportClipping)) {
        // Start time in seconds: a base of 44,100 frames at 44,100 Hz gives 1.0.
        const float start = float(double(base) / _samplingRate);
        std::fprintf(stderr, "%s  CLIPPING: %4d samps, max: %g, time range: %f - %f\n", "\n", clipped,
                     double(maxClipped), double(start), start + count / _samplingRate);
    }
}

int AudioDeviceImpl::sendFrames(void *frames, int count) {
    if (!(_mode & Playback)) return error("Not in playback mode");
    if (!_queueReady) return error("Cannot send frames before setting the queue size");
    if (count <= 0 || !frames) return 0;
    // Clips only unnormalized floats that are not already marked as clipped, and only when the
    // playback device format needs it.
    const bool clip = isFloatFormat(_frameFormat) && !isNormalized(_frameFormat) &&
                      !(_frameFormat & kClippedFloat) && isPlaybackDeviceFmtClipped();
    const bool framesI = isInterleaved(_frameFormat);
    const int nch = _frameChannels;
    float *chans[kMaxChannels];
    int done = 0;
    while (done < count) {
        const int left = count - done;
        // With a converter, chunks are limited to _bufferFrames, the size of the convert buffer.
        // Without one, all frames go in one call.
        const int n = _playConvertFunction && left > _bufferFrames ? _bufferFrames : left;
        float *inter = nullptr;
        void *in;
        if (framesI) {
            inter = static_cast<float *>(frames) + size_t(done) * nch;
            in = inter;
        } else {
            float **src = static_cast<float **>(frames);
            for (int c = 0; c < nch; ++c) chans[c] = src[c] + done;
            in = chans;
        }
        // measure reads inter when it is set and chans otherwise, so only the pointer that matches
        // the layout needs filling.
        measure(chans, inter, n, clip);
        void *out = in;
        if (_playConvertFunction) {
            _playConvertFunction(in, _convertBuffer, isOpen() ? nch : 0, getPlaybackDeviceChannels(), n);
            out = _convertBuffer;
        }
        const int r = doSendFrames(out, n);
        if (r < 0) return -1;
        done += r;
        // A short write ends the loop, and the frames written so far are returned.
        if (r < n) break;
    }
    return done;
}

int AudioDeviceImpl::getFrames(void *frames, int count) {
    if (!(_mode & Record)) return error("Not in record mode");
    if (count <= 0) return 0;
    if (!frames) return -1;
    // With matching formats, frames are read straight into the caller's buffer. Success returns 0,
    // not a count.
    if (_frameFormat == _deviceFormat) return doGetFrames(frames, count) < 0 ? -1 : 0;
    if (!_convertBuffer || !_recConvertFunction || !_queueReady)
        return error("Cannot read frames before setting the queue size");
    const bool framesI = isInterleaved(_frameFormat);
    const int nch = _frameChannels;
    float *chans[kMaxChannels];
    int done = 0;
    while (done < count) {
        // Each read is at most _bufferFrames, the size of the convert buffer.
        const int n = count - done > _bufferFrames ? _bufferFrames : count - done;
        if (doGetFrames(_convertBuffer, n) < 0) return -1;
        void *out;
        if (framesI) {
            out = static_cast<float *>(frames) + size_t(done) * nch;
        } else {
            float **dst = static_cast<float **>(frames);
            for (int c = 0; c < nch; ++c) chans[c] = dst[c] + done;
            out = chans;
        }
        _recConvertFunction(_convertBuffer, out, getRecordDeviceChannels(), nch, n);
        done += n;
    }
    return 0;
}

double AudioDeviceImpl::getPeak(int channel, int64_t *location) {
    // A channel outside 0 .. kMaxChannels - 1 reports a peak of 0 at location 0.
    if (channel < 0 || channel >= kMaxChannels) {
        if (location) *location = 0;
        return 0.0;
    }
    if (location) *location = _peakLocs[channel];
    return _peaks[channel];
}

bool AudioDeviceImpl::runCallback() {
    Callback *cb = _runCallback.load();
    // Without a run callback the result is false, which ends the device's run.
    return cb ? cb->call() : false;
}

bool AudioDeviceImpl::stopCallback() {
    // Taking the callback out of the slot means it runs at most once for each time it is set, and
    // it is deleted afterwards.
    Callback *cb = _stopCallback.exchange(nullptr);
    if (!cb) return false;
    const bool r = cb->call();
    delete cb;
    return r;
}
