/*
 * Reads frames from a linear-prediction analysis file. open() checks the pole count and the
 * header, then sizes a window buffer of _bufferFrames frames and counts the frames from the file
 * size. getFrame() serves interpolated frames from that window while holding the lock. When a
 * frame or its upper neighbour lies outside the window, it calls refill() to reload the window
 * starting at that frame. The buffer keeps the file's raw bytes, and values are converted from
 * big-endian one at a time as they are interpolated.
 */
#include "DataSet.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "BufferTally.h"
#include "fileopen.h"
#include "lpcdefs.h"
#include "lpcheader.h"
#include "message.h"

namespace {

// Reads the four bytes in memory order, most significant first, so the result is the same on
// either host byte order.
float fromBigEndian(float raw) {
    uint32_t u;
    std::memcpy(&u, &raw, sizeof u);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&u);
    const uint32_t h =
        (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    float f;
    std::memcpy(&f, &h, sizeof f);
    return f;
}

}  // namespace

DataSet::DataSet() = default;

DataSet::~DataSet() {
    // Descriptor 0 is a real file when standard input was closed.
    if (_fd >= 0) close(_fd);
    delete[] _buffer;
}

int64_t DataSet::open(const char *path, int npoles, float sr) {
    FileRefusal refusal;
    _fd = open_file_for_reading(path, &refusal);
    // A refusal of kind kSystem is reported without a reason text; every other kind is explained
    // by file_refusal_text.
    if (_fd < 0 && refusal != FileRefusal::kSystem) {
        rterror("dataset", "Can't open %s: %s", path, file_refusal_text(refusal, errno));
        return -1;
    }
    if (_fd < 0) {
        rterror("dataset", "Can't open %s", path);
        return -1;
    }
    // The instruments hold at most MAXPOLES coefficients a frame.
    if (npoles < 0 || npoles > MAXPOLES) {
        rterror("dataset", "npoles %d is out of range (1 to %d).", npoles, MAXPOLES);
        return -1;
    }
    _nPoles = npoles;
    sonovar_advise("dataset", "Opened lpc dataset %s.", path);
    // checkForHeader gets a pointer to _nPoles and may replace it, so every size computed below
    // uses the pole count left after the header check.
    _dataOffset = checkForHeader(_fd, &_nPoles, sr);
    if (_dataOffset < 0) {
        rterror("dataset", "Failed to check header");
        return -1;
    }
    // Frees the buffer of an earlier open so that a second open replaces it rather than leaking
    // it.
    delete[] _buffer;
    _frameSize = _nPoles + kFrameHeadValues;
    _bufferFloats = _bufferFrames * _frameSize;
    _bufferBytes = static_cast<int>(sizeof(float)) * _bufferFloats;
    // The 16 bytes hold the four head values, so 24 poles give 4 * 24 + 16 = 112 bytes a frame.
    _frameBytes = static_cast<int>(sizeof(float)) * _nPoles + 16;
    _buffer = tallyNew<float>(_bufferFloats);
    _bufferFilled = false;

    // The size of the file opened, not of whatever the path names now.
    struct stat st;
    if (fstat(_fd, &st) != 0) {
        rterror("dataset", "Unable to stat dataset file.");
        return -1;
    }
    const int64_t bytes = static_cast<int64_t>(st.st_size) - _dataOffset;
    // For example, 11,200 data bytes at 112 bytes a frame give 100 frames; a trailing partial
    // frame is not counted.
    _frameCount = bytes > 0 ? bytes / _frameBytes : 0;
    return _frameCount;
}

int DataSet::refill(int64_t frame) {
    // The window always begins at the requested frame, so the frame below a later request is
    // reloaded rather than kept.
    const off_t at = static_cast<off_t>(_dataOffset) + static_cast<off_t>(frame) * _frameBytes;
    if (frame < 0 || lseek(_fd, at, SEEK_SET) < 0) {
        sonovar_warn("LPC", "bad lseek on analysis file");
        return -1;
    }
    unsigned char *dest = reinterpret_cast<unsigned char *>(_buffer);
    size_t got = 0;
    const size_t want = static_cast<size_t>(_bufferBytes);
    // A read interrupted by a signal is retried; end of file or an error ends the loop with
    // whatever has arrived.
    while (got < want) {
        const ssize_t r = read(_fd, dest + got, want - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    // Partial frames are dropped here: 3.5 frames read from frame 200 leave _lastUsable at 202.
    const int64_t frames = static_cast<int64_t>(got / static_cast<size_t>(_frameBytes));
    if (frames < 1) {
        _bufferFilled = false;
        sonovar_warn("LPC", "reached eof on analysis file");
        return -1;
    }
    _firstBuffered = frame;
    _lastUsable = frame + frames - 1;
    _bufferFilled = true;
    return 0;
}

int DataSet::getFrame(float frameno, float *out) {
    std::lock_guard<std::mutex> hold(_lock);
    if (!_buffer) return -1;
    // Positions that no frame number can hold seek nowhere.
    if (!(std::fabs(frameno) < 1e15f)) {
        sonovar_warn("LPC", "bad lseek on analysis file");
        return -1;
    }
    const int64_t i = static_cast<int64_t>(frameno);
    const float fraction = frameno - static_cast<float>(i);
    // The last frame of the file has no neighbour above: it interpolates
    // with itself, and one frame in the window is then enough.
    const bool last = i == _frameCount - 1;
    // With frames 100..121 in the window, 120.5 is served, interpolating 120 and 121. A request
    // for 121.3 reloads the window from 121 unless 121 is the file's last frame.
    const bool served =
        _bufferFilled && i >= _firstBuffered && (i < _lastUsable || (last && i == _lastUsable));
    if (!served && refill(i) != 0) return -1;
    const float *a = _buffer + (i - _firstBuffered) * _frameSize;
    // When i is the last usable frame, b points at a itself, so the fraction has no effect.
    const float *b = i < _lastUsable ? a + _frameSize : a;
    for (int k = 0; k < _frameSize; ++k) {
        const float va = fromBigEndian(a[k]);
        const float vb = fromBigEndian(b[k]);
        out[k] = va + (vb - va) * fraction;
    }
    return 0;
}
