// Entries of the input-file table, the sample readers behind them, and the
// opening and block reading of sound files that the input, the file
// queries and the sound-file tables share.
#include "InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Sonovar.h"
#include "fileopen.h"
#include "message.h"
#include "sfheaders.h"
#include "sflopen.h"

namespace {

// ---- Sample decoding -------------------------------------------------------

// Each readable data format: its sample size and its value in the 16-bit
// scale (24-bit samples divided by 256; floats as stored).
template <int Format>
struct Sample;

template <>
struct Sample<SFH_16_LINEAR> {
    static constexpr int kBytes = 2;
    static float value(const unsigned char *p) { return float(int16_t(uint16_t((p[0] << 8) | p[1]))); }
};
template <>
struct Sample<SFH_L16_LINEAR> {
    static constexpr int kBytes = 2;
    static float value(const unsigned char *p) { return float(int16_t(uint16_t((p[1] << 8) | p[0]))); }
};
inline float from24(uint32_t v) {
    const int32_t s = (v & 0x800000u) ? int32_t(v) - 0x1000000 : int32_t(v);
    return float(s) / 256.0f;
}
template <>
struct Sample<SFH_24_LINEAR> {
    static constexpr int kBytes = 3;
    static float value(const unsigned char *p) {
        return from24((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
    }
};
template <>
struct Sample<SFH_L24_LINEAR> {
    static constexpr int kBytes = 3;
    static float value(const unsigned char *p) {
        return from24((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
    }
};
inline float fromBits(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
template <>
struct Sample<SFH_32_FLOAT> {
    static constexpr int kBytes = 4;
    static float value(const unsigned char *p) {
        return fromBits((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
    }
};
template <>
struct Sample<SFH_L32_FLOAT> {
    static constexpr int kBytes = 4;
    static float value(const unsigned char *p) {
        return fromBits((uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
    }
};

bool readableFormat(int format) {
    switch (format) {
    case SFH_16_LINEAR:
    case SFH_L16_LINEAR:
    case SFH_24_LINEAR:
    case SFH_L24_LINEAR:
    case SFH_32_FLOAT:
    case SFH_L32_FLOAT:
        return true;
    default:
        return false;
    }
}

// The reader of one data format: whole frames from the file, not past
// endbyte; a read error ends the read like the end of the file, and the rest
// of the request reads 0. The whole frames read.
template <int Format>
int readFrames(int fd, int chans, int64_t position, int64_t endbyte, float *dest, int destChans, int frames,
               unsigned char *scratch) {
    constexpr int bps = Sample<Format>::kBytes;
    const int64_t frameBytes = int64_t(bps) * chans;
    int64_t want = frameBytes * frames;
    if (position < 0 || position > endbyte)
        want = 0;
    else if (want > endbyte - position)
        want = endbyte - position;
    ssize_t got = want > 0 ? read_fully_at(fd, scratch, size_t(want), position) : 0;
    if (got < 0) got = 0;
    const int whole = int(int64_t(got) / frameBytes);
    const unsigned char *p = scratch;
    float *d = dest;
    for (int f = 0; f < whole; ++f, p += frameBytes, d += destChans)
        for (int c = 0; c < destChans; ++c) d[c] = Sample<Format>::value(p + c * bps);
    for (int i = whole * destChans; i < frames * destChans; ++i) dest[i] = 0.0f;
    return whole;
}

InputFile::ReadFunc readerFor(int format) {
    switch (format) {
    case SFH_16_LINEAR:
        return readFrames<SFH_16_LINEAR>;
    case SFH_L16_LINEAR:
        return readFrames<SFH_L16_LINEAR>;
    case SFH_24_LINEAR:
        return readFrames<SFH_24_LINEAR>;
    case SFH_L24_LINEAR:
        return readFrames<SFH_L24_LINEAR>;
    case SFH_32_FLOAT:
        return readFrames<SFH_32_FLOAT>;
    case SFH_L32_FLOAT:
        return readFrames<SFH_L32_FLOAT>;
    default:
        return nullptr;
    }
}

// Frames of `buf` (all channels, or one) into dest as doubles.
template <int Format>
void convertFrames(const unsigned char *buf, int64_t frames, int chans, int channel, double *dest) {
    constexpr int bps = Sample<Format>::kBytes;
    if (channel < 0) {
        for (int64_t i = 0; i < frames * chans; ++i) dest[i] = Sample<Format>::value(buf + i * bps);
    } else {
        for (int64_t f = 0; f < frames; ++f)
            dest[f] = Sample<Format>::value(buf + (f * chans + channel) * bps);
    }
}

void convert(int format, const unsigned char *buf, int64_t frames, int chans, int channel, double *dest) {
    switch (format) {
    case SFH_16_LINEAR:
        convertFrames<SFH_16_LINEAR>(buf, frames, chans, channel, dest);
        break;
    case SFH_L16_LINEAR:
        convertFrames<SFH_L16_LINEAR>(buf, frames, chans, channel, dest);
        break;
    case SFH_24_LINEAR:
        convertFrames<SFH_24_LINEAR>(buf, frames, chans, channel, dest);
        break;
    case SFH_L24_LINEAR:
        convertFrames<SFH_L24_LINEAR>(buf, frames, chans, channel, dest);
        break;
    case SFH_32_FLOAT:
        convertFrames<SFH_32_FLOAT>(buf, frames, chans, channel, dest);
        break;
    case SFH_L32_FLOAT:
        convertFrames<SFH_L32_FLOAT>(buf, frames, chans, channel, dest);
        break;
    default:
        break;
    }
}

// Why a header could not be read: the system's error, else the header
// library's own reason (its first line, without the file name it may begin
// with), such as a chunk the file lacks, else that none was recognised.
std::string headerFault(const char *path, int err) {
    if (err) return std::strerror(err);
    std::string reason = sfh_error_text();
    reason.erase(std::min(reason.find('\n'), reason.size()));
    const std::string named = std::string(path) + ": ";
    if (reason.compare(0, named.size(), named) == 0) reason.erase(0, named.size());
    return reason.empty() ? "no valid header" : reason;
}

// The bytes all inputs held in memory take. Entries load on the score
// thread, but the last note of an entry may close it elsewhere.
std::atomic<int64_t> g_inputMemoryBytes{0};

// Counts `bytes` against kMaxInputMemoryBytes; false, counting nothing,
// when they do not fit.
bool takeInputMemory(int64_t bytes) {
    int64_t held = g_inputMemoryBytes.load();
    do {
        if (bytes > kMaxInputMemoryBytes - held) return false;
    } while (!g_inputMemoryBytes.compare_exchange_weak(held, held + bytes));
    return true;
}

void giveInputMemory(int64_t bytes) { g_inputMemoryBytes.fetch_sub(bytes); }

}  // namespace

// ---- Opening ---------------------------------------------------------------

int open_sound_file(const char *caller, const char *path, int *headerType, int *dataFormat,
                    int64_t *dataLocation, double *rate, int *chans, int64_t *samples) {
    if (!path) {
        rterror(caller, "NULL filename!");
        return -1;
    }
    FileRefusal why;
    const int fd = open_file_for_reading(path, &why);
    if (fd < 0) {
        if (why == FileRefusal::kNotRegular)
            rterror(caller, "\"%s\" is not a regular file or a link.\n", path);
        else
            rterror(caller, "\"%s\": %s", path, std::strerror(errno));
        return -1;
    }

    // The header state belongs to whoever holds the lock: read the fields
    // before letting go.
    SflLock lock;
    errno = 0;
    if (sfl_read_opened(fd, path) != 0) {
        rterror(caller, "Can't read header from \"%s\" (%s)\n", path, headerFault(path, errno).c_str());
        ::close(fd);
        return -1;
    }
    const int kind = sfh_header_type();
    const int format = sfh_header_format();
    const int nchans = sfh_header_chans();
    const int srate = sfh_header_srate();
    const int64_t location = sfh_header_data_location();
    const int64_t count = sfh_header_samples64();
    const char *refusal = nullptr;
    if (kind == -1 || kind == SFH_RAW)
        refusal = "\"%s\" is probably not a sound file\n";
    else if (format <= 0)
        refusal = "\"%s\" has invalid sound data format\n";
    else if (!readableFormat(format))
        refusal = "Can't open \"%s\": can read only 16-bit integer, 24-bit integer and 32-bit float files.";
    if (refusal) {
        rterror(caller, refusal, path);
    } else if (nchans < 1 || nchans > kMaxInputChans) {
        rterror(caller, "\"%s\" has %d channels; sound files of 1 to %d channels can be read.", path, nchans,
                kMaxInputChans);
        refusal = "";
    } else if (srate <= 0) {
        rterror(caller, "\"%s\" has an invalid sampling rate (%d).", path, srate);
        refusal = "";
    }
    if (refusal) {
        sfl_close(fd, 0, 0, 0, 0);
        return -1;
    }
    if (headerType) *headerType = kind;
    if (dataFormat) *dataFormat = format;
    if (dataLocation) *dataLocation = location;
    if (rate) *rate = srate;
    if (chans) *chans = nchans;
    if (samples) *samples = count;
    return fd;
}

int64_t read_sound_frames(int fd, int format, int chans, int64_t dataLocation, int64_t skip, int64_t frames,
                          int channel, double *dest, size_t blockBytes) {
    if (!readableFormat(format) || chans < 1 || frames < 0 || skip < 0) return -1;
    const int64_t frameBytes = int64_t(sfh_data_format_to_bytes_per_sample(format)) * chans;
    int64_t offset = 0;
    if (__builtin_mul_overflow(skip, frameBytes, &offset) ||
        __builtin_add_overflow(offset, dataLocation, &offset))
        return -1;
    int64_t blockFrames = int64_t(blockBytes) / frameBytes;
    if (blockFrames < 1) blockFrames = 1;
    unsigned char *buf = new (std::nothrow) unsigned char[size_t(blockFrames * frameBytes)];
    if (!buf) {
        errno = ENOMEM;
        return -2;
    }
    const int stride = channel < 0 ? chans : 1;
    int64_t done = 0;
    while (done < frames) {
        const int64_t want = frames - done < blockFrames ? frames - done : blockFrames;
        const ssize_t got = read_fully_at(fd, buf, size_t(want * frameBytes), offset);
        if (got < 0) {
            delete[] buf;
            return -2;
        }
        const int64_t whole = int64_t(got) / frameBytes;
        convert(format, buf, whole, chans, channel, dest + done * stride);
        done += whole;
        offset += whole * frameBytes;
        if (whole < want) break;
    }
    delete[] buf;
    return done;
}

int64_t load_sound_frames(int fd, int format, int chans, int64_t dataLocation, int64_t skip, int64_t frames,
                          int channel, size_t blockBytes, double **array, int *values) {
    *array = nullptr;
    *values = 0;
    if (!readableFormat(format) || chans < 1 || frames < 0 || skip < 0 || dataLocation < 0) return -1;
    const int64_t frameBytes = int64_t(sfh_data_format_to_bytes_per_sample(format)) * chans;
    // The header was checked against the file's length when it was read,
    // but the file may have been cut since: the bytes there now bound the
    // array, so a claim the file does not back is never allocated.
    struct stat sb;
    if (fstat(fd, &sb) != 0) return -2;
    const int64_t onDisk = (int64_t(sb.st_size) - dataLocation) / frameBytes - skip;
    if (frames > onDisk) frames = onDisk > 0 ? onDisk : 0;
    const int stride = channel < 0 ? chans : 1;
    if (frames < 1) return 0;
    if (frames > INT_MAX / stride) return -3;
    const int slots = int(frames * stride);
    double *dest = new (std::nothrow) double[size_t(slots)];
    if (!dest) return -3;
    int64_t got = read_sound_frames(fd, format, chans, dataLocation, skip, frames, channel, dest, blockBytes);
    if (got > 0 && got < frames) {
        // A file that gave less than it held when measured: keep only what
        // it gave.
        double *exact = new (std::nothrow) double[size_t(got * stride)];
        if (!exact) {
            delete[] dest;
            return -3;
        }
        std::memcpy(exact, dest, size_t(got * stride) * sizeof(double));
        delete[] dest;
        dest = exact;
    }
    if (got < 1) {
        delete[] dest;
        return got;
    }
    *array = dest;
    *values = int(got * stride);
    return got;
}

// ---- Entries ---------------------------------------------------------------

int InputFile::bytesPerSample() const { return sfh_data_format_to_bytes_per_sample(_dataFormat); }

int InputFile::init(int fd, const char *path, Type type, int headerType, int dataFormat, int64_t dataLocation,
                    int64_t frames, float rate, int chans, double duration) {
    const size_t len = std::strlen(path ? path : "");
    char *name = new (std::nothrow) char[len + 1];
    const int bps = sfh_data_format_to_bytes_per_sample(dataFormat);
    // Room for one block of the largest channel count the table admits.
    const int blockFrames = Sonovar::RTBUFSAMPS > 0 ? Sonovar::RTBUFSAMPS : 1;
    unsigned char *readBuffer =
        type == InputFromAudioDevice
            ? nullptr
            : new (std::nothrow) unsigned char[size_t(bps) * size_t(blockFrames) * kMaxInputChans];
    if (!name || (type != InputFromAudioDevice && !readBuffer)) {
        delete[] name;
        delete[] readBuffer;
        die("rtinput", "Unable to allocate read buffer for input file");
        return -1;
    }
    std::memcpy(name, path ? path : "", len + 1);
    _filename = name;
    _fileType = type;
    _headerType = int16_t(headerType);
    _dataFormat = int16_t(dataFormat);
    _isFloatFormat = dataFormat == SFH_32_FLOAT || dataFormat == SFH_L32_FLOAT;
    _dataLocation = dataLocation;
    _srate = rate;
    _chans = int16_t(chans);
    _duration = duration;
    _frames = frames;
    _refcount = 0;
    _readFunc = readerFor(dataFormat);
    _readBuffer = readBuffer;
    _readBufferFrames = blockFrames;
    const int64_t dataBytes = frames * bps * chans;
    _endbyte = dataLocation + dataBytes;
    // Marks the entry in use last, once everything else is in place.
    _fd = fd;
    if (type == InputFromMemory) {
        _endbyte = dataBytes;
        if (loadSamps(frames) != 0) {
            sonovar_warn("rtinput", "File '%s' cannot be loaded into memory -- defaulting to regular load",
                         path);
            _fileType = InputFromFile;
            _endbyte = dataLocation + dataBytes;
        }
    }
    return 0;
}

void InputFile::unreference() {
    if (_refcount.fetch_sub(1) <= 1) close();
}

void InputFile::close() {
    if (_fd > 0 && _fileType != InputFromAudioDevice) sfl_close(_fd, 0, 0, 0, 0);
    _fd = -1;
    delete[] _readBuffer;
    _readBuffer = nullptr;
    std::free(_memBuffer);
    _memBuffer = nullptr;
    _memFrames = 0;
    giveInputMemory(_memBytes);
    _memBytes = 0;
    delete[] _filename;
    _filename = nullptr;
    _headerType = -1;
    _dataFormat = -1;
    _fileType = InputFromFile;
    _isFloatFormat = false;
    _dataLocation = _endbyte = 0;
    _srate = 0.0f;
    _chans = 0;
    _duration = 0.0;
    _frames = 0;
    _refcount = 0;
    _readFunc = nullptr;
    _readBufferFrames = 0;
}

int InputFile::loadSamps(int64_t frames) {
    if (frames < 0 || _chans < 1 || !_readFunc) return -1;
    const int64_t frameBytes = int64_t(bytesPerSample()) * _chans;
    // The header was measured against the file when it was read, but the
    // file may have been cut since: the bytes there now bound what is
    // counted and made, so a claim the file does not back takes nothing.
    struct stat sb;
    if (fstat(_fd, &sb) != 0) return -1;
    const int64_t onDisk = (int64_t(sb.st_size) - _dataLocation) / frameBytes;
    if (frames > onDisk) frames = onDisk > 0 ? onDisk : 0;
    const int64_t floatFrame = int64_t(sizeof(float)) * _chans;
    if (frames > kMaxInputMemoryBytes / floatFrame) return -1;
    const int64_t bytes = frames * floatFrame;
    if (!takeInputMemory(bytes)) return -1;
    float *buf = static_cast<float *>(std::malloc(bytes ? size_t(bytes) : 1));
    if (!buf) {
        giveInputMemory(bytes);
        rterror("rtinput", "malloc: %s", std::strerror(errno));
        return -1;
    }
    unsigned char scratch[4096];
    const int piece = int(sizeof scratch / size_t(frameBytes));
    const int64_t end = _dataLocation + frames * frameBytes;
    int64_t got = 0;
    while (got < frames) {
        const int n = frames - got < piece ? int(frames - got) : piece;
        const int gave = _readFunc(_fd, _chans, _dataLocation + got * frameBytes, end, buf + got * _chans,
                                   _chans, n, scratch);
        got += gave;
        if (gave < n) break;
    }
    int64_t counted = bytes;
    if (got < frames) {
        // A file that gave less than it held when measured: keep and count
        // only what it gave.
        if (float *exact = static_cast<float *>(std::realloc(buf, got ? size_t(got * floatFrame) : 1))) {
            buf = exact;
            giveInputMemory(bytes - got * floatFrame);
            counted = got * floatFrame;
        }
    }
    _memBuffer = buf;
    _memFrames = got;
    _memBytes = counted;
    return 0;
}

void InputFile::copySamps(int64_t position, float *dest, int destChans, int frames) const {
    const int bps = bytesPerSample();
    // Positions count bytes from the data start; frames before the data or
    // past the buffer read 0.
    const int64_t offset = position - _dataLocation;
    const int64_t frameBytes = int64_t(bps) * _chans;
    const int64_t first = offset >= 0 ? offset / frameBytes : -((-offset + frameBytes - 1) / frameBytes);
    for (int f = 0; f < frames; ++f) {
        const int64_t frame = first + f;
        float *d = dest + int64_t(f) * destChans;
        if (frame < 0 || frame >= _memFrames) {
            for (int c = 0; c < destChans; ++c) d[c] = 0.0f;
            continue;
        }
        const float *s = _memBuffer + frame * _chans;
        for (int c = 0; c < destChans; ++c) d[c] = s[c];
    }
}

int64_t InputFile::readSamps(int64_t position, float *dest, int destChans, int frames, const short *, int) {
    const int bps = bytesPerSample();
    if (destChans > _chans) destChans = _chans;
    if (_fileType == InputFromMemory && _memBuffer) {
        copySamps(position, dest, destChans, frames);
    } else if (_readFunc && _readBuffer) {
        std::lock_guard<std::mutex> guard(mutex);
        // The read buffer holds one block as it was when the entry opened.
        const int64_t frameBytes = int64_t(bps) * _chans;
        for (int done = 0; done < frames;) {
            const int n = frames - done < _readBufferFrames ? frames - done : _readBufferFrames;
            _readFunc(_fd, _chans, position + done * frameBytes, _endbyte, dest + done * destChans, destChans,
                      n, _readBuffer);
            done += n;
        }
    } else {
        for (int i = 0; i < frames * destChans; ++i) dest[i] = 0.0f;
    }
    return int64_t(frames) * bps * _chans;
}
