// Data files: a stream of control values behind a 12-byte header (magic,
// number format, values per second). The monitoring field writes them while
// a note plays; maketable reads them into tables.
#pragma once

#include <cstdio>

// A named file opened through buffered streams.
class RawDataFile {
public:
    explicit RawDataFile(const char *fileName);
    virtual ~RawDataFile();
    RawDataFile(const RawDataFile &) = delete;
    RawDataFile &operator=(const RawDataFile &) = delete;

    // Opens for writing from the start. An existing file is replaced only
    // when `clobber` is set, and then only a regular file, never through a
    // link (open_file_for_writing). Returns 0 or -1.
    int openFileWrite(bool clobber);
    // Opens a regular file (or a link to one) for reading, never waiting on
    // a FIFO (open_file_for_reading). Returns 0 or -1.
    int openFileRead();
    bool isOpen() const { return _stream != nullptr; }
    const char *fileName() const { return _fileName; }

protected:
    char *_fileName;
    FILE *_stream;
    bool _swap;
};

class DataFile : public RawDataFile {
public:
    enum Format { kDouble = 0, kFloat = 1, kInt64 = 2, kInt32 = 3, kInt16 = 4, kByte = 5 };
    static constexpr int kMagic = 0x6B6C6176;  // 'klav'
    static constexpr int kHeaderSize = 12;

    // controlRate: calls per second the owner makes (below 1 counts as 1).
    DataFile(const char *fileName, int controlRate, double timeFactor = 1.0);

    // The code of a format word, -1 for any other word or none.
    static int formatStringToCode(const char *word);
    // Bytes per value of a format code, -1 for an invalid code.
    static int formatSize(int code);

    // Writes the header; a file rate below 1 becomes 1. Returns 0 or -1.
    int writeHeader(int fileRate, int formatCode, bool swap);
    // The number of values in the file, or -1. A file without the magic is
    // read as raw values in `formatCode` at `defaultRate` (-1: the control
    // rate), byte-reversed when `swap` is set.
    long readHeader(int defaultRate, int formatCode, bool swap);
    // Writes `value` as often as the rate conversion asks; values outside
    // the format's range saturate. Returns 0, or -1 when a write failed.
    int writeOne(double value);
    // The next value; past the end of the file the last one read.
    double readOne();
    // Fills `array` with `count` values, one per slot. Returns 0.
    int readFile(double *array, long count);

    int format() const { return _format; }
    int fileRate() const { return _fileRate; }
    bool swapped() const { return _swap; }

private:
    void setIncrement();
    int writeValue(double value);
    bool readValue(double &value);

    int _headerSize;
    int _format;
    int _valueSize;
    long _numValues;
    int _controlRate;
    int _fileRate;
    double _timeFactor;
    double _increment;
    double _counter;
    double _lastValue;
};
