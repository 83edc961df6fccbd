#include "AudioFileDevice.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "fileopen.h"
#include "sfheaders.h"
#include "sflsupport.h"

namespace {
// The size fields of NeXT/Sun, AIFF, AIFC and WAVE headers are 32 bits
// wide and count the header too.
constexpr int64_t kU32Max = 0xffffffffLL;
}  // namespace

AudioFileDevice::AudioFileDevice(const char *fileName, int headerKind, bool overwrite)
    : _name(fileName ? fileName : ""), _headerKind(headerKind), _overwrite(overwrite) {}

AudioFileDevice::~AudioFileDevice() {
    // The thread may still be running this device's run(): it ends first.
    endThread();
    close();
}

int AudioFileDevice::open(int mode, int sampleFormat, int channels, double rate) {
    if (mode & Record) return error("Record from file device not supported");
    if (isOpen()) return 0;
    if (channels < 1 || channels > kMaxChannels) return error("Too many channels for the device");
    _deviceFormat = (sampleFormat & ~kLayoutMask) | kInterleaved;
    _deviceChannels = channels;
    _samplingRate = rate;
    _mode = mode;
    if (doOpen(mode) != 0) {
        setState(0);
        return -1;
    }
    setState(1);
    doSetFormat(sampleFormat, channels, rate);
    setState(2);
    return 0;
}

int AudioFileDevice::doOpen(int mode) {
    _mode = mode;
    const int format = _deviceFormat & kFormatCodeMask;
    FileRefusal refusal;
    const int fd = open_file_for_writing(_name.c_str(), _overwrite, &refusal, O_RDWR);
    if (fd < 0) {
        if (refusal == FileRefusal::kNotRegular) return error("not a regular file: ", _name.c_str());
        return error(file_refusal_text(refusal, errno));
    }
    int location = 0;
    if (sfl_create_opened(fd, _name.c_str(), _headerKind, format, int(_samplingRate), _deviceChannels,
                          &location) != 0) {
        ::close(fd);
        return error("Can't write the sound-file header");
    }
    _dataLocation = location;
    {
        SflLock lock;
        _havePatch = sfh_header_size_patch_prepare(fd, _headerKind, &_sizePatch) == 0;
    }
    // Reading the header moved the position; the samples go at the end.
    if (lseek(fd, 0, SEEK_END) < 0) {
        sfh_file_close_descriptors(fd);
        ::close(fd);
        return error(std::strerror(errno));
    }
    _maxDataBytes = (_headerKind == SFH_RAW || _headerKind == SFH_IRCAM) ? INT64_MAX : kU32Max - location;
    setDevice(fd);
    _closing = false;
    _frameCount = 0;
    return fd >= 0 ? 0 : -1;
}

int AudioFileDevice::doSendFrames(void *frames, int count) {
    const int64_t bytesPerFrame = getDeviceBytesPerFrame();
    const int64_t bytes = bytesPerFrame * count;
    // A block that the header could not describe is refused whole, so the
    // file stays valid up to the last accepted block.
    if ((_frameCount + count) * bytesPerFrame > _maxDataBytes)
        return error("The sound file is full: its header cannot describe more data.");
    const char *p = static_cast<const char *>(frames);
    int64_t written = 0;
    while (written < bytes) {
        const ssize_t r = ::write(_device, p + written, size_t(bytes - written));
        if (r < 0) {
            if (errno == EINTR) continue;
            return error("Error writing to file.");
        }
        if (r == 0) break;
        written += r;
    }
    if (written < bytes) return error("Incomplete write to file (disk full?)");
    _frameCount += count;
    return count;
}

int AudioFileDevice::updateHeader() {
    if (_device < 0) return -1;
    SflLock lock;
    const int64_t bytes = _frameCount * getDeviceBytesPerFrame();
    if (_havePatch) return sfh_header_size_patch(_device, &_sizePatch, bytes);
    if (sfh_header_update_with_fd(_device, _headerKind, bytes) != 0) return -1;
    // The patch moves the file position; the samples go on at the end.
    return lseek(_device, 0, SEEK_END) < 0 ? -1 : 0;
}

int AudioFileDevice::doClose() {
    if (_closing.exchange(true)) return 0;
    const int fd = _device;
    if (fd < 0) return 0;
    const int format = _deviceFormat & kFormatCodeMask;
    if (_mode & CheckPeaks) {
        float peaks[kMaxChannels];
        const int chans = _deviceChannels < kMaxChannels ? _deviceChannels : kMaxChannels;
        for (int c = 0; c < chans; ++c)
            peaks[c] = isNormalized(_deviceFormat) ? float(_peaks[c] * std::ldexp(1.0, -15)) : _peaks[c];
        sfl_put_header_comment(fd, peaks, _peakLocs, nullptr);
    }
    const int64_t samples = isOpen() ? _frameCount * _deviceChannels : 0;
    const int r = sfl_close(fd, 1, _headerKind, format, samples);
    setDevice(-1);
    return r;
}

void AudioFileDevice::run() {
    while (!_stopping) {
        if (_paused && !waitWhilePaused()) break;
        if (_stopping) break;
        if (runCallback()) continue;
        // The engine has nothing more to send: the device closes itself,
        // unless the engine is stopping it anyway.
        if (!_stopping) {
            setState(2);
            if (!_closing) closeUnlessClosing();
        }
        break;
    }
    stopCallback();
}
