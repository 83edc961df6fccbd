// One open linear-prediction analysis file: a sequence of frames of
// npoles + 4 big-endian floats (amplitude, level, error, pitch, then the
// all-pole coefficients, oldest output first), read through a window of 22
// frames and interpolated between neighbours.
//
// Thread contract: notes read frames while they are set up on the parsing
// thread and while they play on the render thread; getFrame() takes the data
// set's own lock, so calls never overlap. open() runs once, before the data
// set is shared.
#pragma once

#include <cstdint>
#include <mutex>

#include "RefCounted.h"

class DataSet : public RefCounted {
public:
    DataSet();

    // Opens `path`, taking the pole count from the score (npoles 1..64) or,
    // when npoles is 0, from the file's header. A header rate differing from
    // `sr` (when not 0) is warned about. The frame count, or -1 after a
    // message.
    int64_t open(const char *path, int npoles, float sr);

    // The frame at `frameno`, interpolated between the frame below and the
    // one above it (the last frame with itself); frameSize() values into
    // `out`. 0, or -1 after a warning when the frame cannot be read.
    int getFrame(float frameno, float *out);

    int getNPoles() const { return _nPoles; }
    int64_t getFrameCount() const { return _frameCount; }
    int frameSize() const { return _frameSize; }

protected:
    ~DataSet() override;

private:
    int refill(int64_t frame);

    int _nPoles = 0;
    int64_t _frameCount = 0;
    int _fd = -1;
    int _dataOffset = 0;
    float *_buffer = nullptr;
    bool _bufferFilled = false;
    int64_t _firstBuffered = 0;
    int64_t _lastUsable = 0;
    int _frameSize = 0;
    int _bufferFrames = 22;
    int _bufferFloats = 0;
    int _bufferBytes = 0;
    int _frameBytes = 0;
    std::mutex _lock;
};
