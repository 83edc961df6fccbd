// Input sources of notes: one entry of the input-file table per open sound
// file (read from disk block by block, or held in memory) or the audio
// input, and the opening and reading of sound files shared by the input,
// the file queries and the sound-file tables.
//
// Thread contract: entries are opened, selected and attached on the score
// thread; notes read them on the render thread. Every read of an entry's
// descriptor gives its position (pread), so no reader depends on the
// descriptor's offset. The notes reading an entry share its read buffer,
// so each of their reads holds the entry's mutex, for one block's read;
// nothing on the score thread takes it (the peak query scans into a buffer
// of its own). An entry is never closed while the engine is interactive,
// so its fields stay put once it is in use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Most channels a sound-file input may have.
constexpr int kMaxInputChans = 8;
// Most entries the input-file table holds.
constexpr int kMaxInputFiles = 256;
// Most bytes all inputs held in memory take together: 57,600,000 samples as
// floats, ten minutes of stereo at 48 kHz, as many samples as the longest
// sound-file table holds. Each entry counts the samples it read, whatever
// its name, so one file named under several spellings counts each time; an
// input that would pass the bound is read from its file instead.
constexpr int64_t kMaxInputMemoryBytes = int64_t(57600000) * int64_t(sizeof(float));

struct InputFile {
    enum Type { InputFromFile = 0, InputFromAudioDevice = 1, InputFromMemory = 2 };

    // Reads `frames` frames at byte `position` into dest (destChans
    // channels) as floats in the 16-bit scale, zeroing what the file does
    // not hold up to `endbyte`. The whole frames the file gave.
    typedef int (*ReadFunc)(int fd, int chans, int64_t position, int64_t endbyte, float *dest, int destChans,
                            int frames, unsigned char *scratch);

    std::mutex mutex;
    char *_filename = nullptr;
    int _fd = -1;
    Type _fileType = InputFromFile;
    int16_t _headerType = -1;
    int16_t _dataFormat = -1;
    bool _isFloatFormat = false;
    int64_t _dataLocation = 0;
    int64_t _endbyte = 0;
    float _srate = 0.0f;
    int16_t _chans = 0;
    double _duration = 0.0;
    int64_t _frames = 0;
    unsigned char *_readBuffer = nullptr;
    int _readBufferFrames = 0;
    float *_memBuffer = nullptr;
    int64_t _memFrames = 0;
    // What _memBuffer counts against kMaxInputMemoryBytes.
    int64_t _memBytes = 0;
    std::atomic<int> _refcount{0};
    ReadFunc _readFunc = nullptr;

    InputFile() = default;
    ~InputFile() { close(); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Fills a free entry. 0, or -1 after a fatal message (the entry stays
    // free and fd is left to the caller).
    int init(int fd, const char *path, Type type, int headerType, int dataFormat, int64_t dataLocation,
             int64_t frames, float rate, int chans, double duration);
    void reference() { ++_refcount; }
    // Closes the entry when the last reference goes.
    void unreference();
    void close();
    bool inUse() const { return _fd > 0; }
    int bytesPerSample() const;

    // Reads `frames` frames from byte `position` into dest (destChans <=
    // _chans channels). Returns the bytes the position advances by: frames
    // x bytes per sample x _chans, also when the read fell short.
    int64_t readSamps(int64_t position, float *dest, int destChans, int frames, const short *inList = nullptr,
                      int inCount = 0);
    // Loads the whole file into _memBuffer, at most `frames` frames: what
    // the file gives, within what inputs held in memory have left of
    // kMaxInputMemoryBytes. 0, or -1 with nothing held.
    int loadSamps(int64_t frames);
    // The in-memory form of readSamps; frames outside the file read 0.
    void copySamps(int64_t position, float *dest, int destChans, int frames) const;
};

// Opens `path` for reading and checks that it is a sound file the engine
// can read (16- and 24-bit integer or 32-bit float samples, 1 to 8
// channels, a positive rate). The descriptor, positioned at the first
// sample, or -1 after an error under `caller` (nothing stays open). Any out
// pointer may be null.
int open_sound_file(const char *caller, const char *path, int *headerType, int *dataFormat,
                    int64_t *dataLocation, double *rate, int *chans, int64_t *samples);

// Reads `frames` frames from frame `skip` of a sound file open on fd
// (sample data at dataLocation, a format open_sound_file accepts, `chans`
// channels) into dest as doubles in the 16-bit scale: every channel
// interleaved (channel -1) or the one channel. Reads at most blockBytes at a
// time and stops at the end of the file, leaving the rest of dest as it
// was. The frames read; -1 when the position cannot be reached, -2 when a
// read fails (errno tells why).
int64_t read_sound_frames(int fd, int format, int chans, int64_t dataLocation, int64_t skip, int64_t frames,
                          int channel, double *dest, size_t blockBytes);

// Reads up to `frames` frames as read_sound_frames does into an array it
// makes (new double[]), never longer than the file's bytes on disk can
// fill, whatever its header claimed, and holding only the frames read. The
// frames read, with *array and *values (frames times the values a frame
// gives) set, or nothing made: 0 when the file held none, -1 when the
// position cannot be reached, -2 when a read fails (errno tells why), -3
// when the array cannot be made.
int64_t load_sound_frames(int fd, int format, int chans, int64_t dataLocation, int64_t skip, int64_t frames,
                          int channel, size_t blockBytes, double **array, int *values);

// The index of the current input, or -1.
int get_last_input_index();
// The channel count of the current input, or -1 when there is none.
int last_input_channels();
