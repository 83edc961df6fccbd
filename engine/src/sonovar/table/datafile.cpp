/*
 * Reads and writes binary streams of control values in one of six number formats, with an optional
 * 12-byte header holding a magic word, a format code and a rate. RawDataFile keeps the name and
 * the stream, and DataFile is opened through it. Call writeHeader before writeOne, or readHeader
 * before readOne or readFile, since those calls set the format, value size, byte order and file
 * rate and derive the increment. A counter shared by readOne and writeOne spends one unit per call
 * and moves a file value each time it runs out; this converts between the caller's control rate
 * and the file's rate. Failures are reported through rterror and returned as -1.
 */
#include "datafile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fileopen.h"
#include "message.h"

// ---- RawDataFile ---------------------------------------------------------------

RawDataFile::RawDataFile(const char *fileName) : _fileName(nullptr), _stream(nullptr), _swap(false) {
    // A null name is kept as an empty one, so _fileName is always a NUL-terminated copy owned by
    // the object and freed in the destructor.
    const char *n = fileName ? fileName : "";
    const size_t len = std::strlen(n);
    _fileName = new char[len + 1];
    std::memcpy(_fileName, n, len + 1);
}

RawDataFile::~RawDataFile() {
    // fclose flushes whatever is still buffered, so a write failure can first appear here; it is
    // only reported, and the destructor goes on to free the name.
    if (_stream && std::fclose(_stream) != 0)
        rterror(nullptr, "Error closing data file \"%s\": %s\n", _fileName, std::strerror(errno));
    delete[] _fileName;
}

int RawDataFile::openFileWrite(bool clobber) {
    FileRefusal refusal;
    // The refusal code records why the open was declined, and file_refusal_text combines it with
    // errno for the message; 0644 gives the permission bits for a newly made file.
    _stream = fopen_file_for_writing(_fileName, clobber, "wb", &refusal, 0644);
    if (!_stream) {
        rterror(nullptr, "Can't open data file \"%s\" for writing: %s\n", _fileName,
                file_refusal_text(refusal, errno));
        return -1;
    }
    return 0;
}

int RawDataFile::openFileRead() {
    FileRefusal refusal;
    _stream = fopen_file_for_reading(_fileName, "rb", &refusal);
    if (!_stream) {
        rterror(nullptr, "Can't open data file \"%s\" for reading: %s\n", _fileName,
                file_refusal_text(refusal, errno));
        return -1;
    }
    return 0;
}

// ---- DataFile ------------------------------------------------------------------

namespace {

// Reverses the byte order of one value in place; used both for the header words and for each value
// when _swap is set.
void reverseBytes(void *p, int size) {
    unsigned char *b = static_cast<unsigned char *>(p);
    std::reverse(b, b + size);
}

const char *formatDescription(int code) {
    static const char *const kNames[] = {"doubles",
                                         "floats",
                                         "64-bit signed integers",
                                         "32-bit signed integers",
                                         "16-bit signed integers",
                                         "8-bit signed bytes"};
    // The names are in Format order, so a code indexes them directly; codes outside 0..5 get a
    // generic text.
    return code >= 0 && code <= 5 ? kNames[code] : "unknown values";
}

// Saturates into lo..hi and truncates toward zero; NaN becomes 0. Done in
// double so that no out-of-range conversion is ever attempted.
int64_t saturate(double v, double lo, double hi) {
    // v == v is false only for NaN.
    if (!(v == v)) return 0;
    // Every bound passed here is an 8-, 16- or 32-bit limit that int64_t holds exactly, so these
    // casts never overflow; e.g. 1e10 into the int32 range gives 2147483647, and -3.9 into the
    // int8 range gives -3.
    if (v <= lo) return static_cast<int64_t>(lo);
    if (v >= hi) return static_cast<int64_t>(hi);
    return static_cast<int64_t>(std::trunc(v));
}

}  // namespace

// _increment starts at 1 and _counter at 1, so until a header is read or written each call moves
// exactly one file value, the first call included.
DataFile::DataFile(const char *fileName, int controlRate, double timeFactor)
    : RawDataFile(fileName),
      _headerSize(0),
      _format(kFloat),
      _valueSize(4),
      _numValues(0),
      _controlRate(controlRate < 1 ? 1 : controlRate),
      _fileRate(controlRate < 1 ? 1 : controlRate),
      _timeFactor(timeFactor),
      _increment(1.0),
      _counter(1.0),
      _lastValue(0.0) {}

int DataFile::formatStringToCode(const char *word) {
    if (!word) return -1;
    static const struct {
        const char *word;
        int code;
    } kWords[] = {{"double", kDouble}, {"float", kFloat}, {"int", kInt32}, {"int64", kInt64},
                  {"int32", kInt32},   {"int16", kInt16}, {"byte", kByte}};
    for (const auto &w : kWords)
        if (std::strcmp(word, w.word) == 0) return w.code;
    return -1;
}

int DataFile::formatSize(int code) {
    // Indexed by Format code: double and int64 take 8 bytes, float and int32 take 4, int16 takes
    // 2, and byte takes 1.
    static const int kSizes[] = {8, 4, 8, 4, 2, 1};
    return code >= 0 && code <= 5 ? kSizes[code] : -1;
}

void DataFile::setIncrement() {
    // Both rates are at least 1, so the increment is positive and the rate
    // conversion loops always end. A time factor stretches the file's time
    // (every user passes 1); one that is not a positive number is ignored.
    const double stretch = _timeFactor > 0 && std::isfinite(_timeFactor) ? _timeFactor : 1.0;
    // E.g. a control rate of 1000 and a file rate of 100 give 10, so readOne and writeOne move one
    // file value every tenth call; a file rate of 2000 gives 0.5, which is two values a call.
    _increment = static_cast<double>(_controlRate) / _fileRate * stretch;
}

int DataFile::writeHeader(int fileRate, int formatCode, bool swap) {
    assert(formatCode >= 0 && formatCode <= 5);
    // Format, size, rate and byte order are set before the write, so writeOne uses them even when
    // the header write fails; _headerSize becomes 12 only on success.
    _format = formatCode;
    _valueSize = formatSize(formatCode);
    _fileRate = fileRate < 1 ? 1 : fileRate;
    _swap = swap;
    setIncrement();
    // The three words are in the machine's order, each reversed when `swap` is set; readHeader
    // tells the two orders apart by the magic alone.
    int32_t words[3] = {kMagic, formatCode, _fileRate};
    if (swap)
        for (int32_t &w : words) reverseBytes(&w, 4);
    if (!_stream || std::fwrite(words, 4, 3, _stream) != 3) {
        rterror(nullptr, "Error writing header for data file \"%s\"\n", _fileName);
        return -1;
    }
    _headerSize = kHeaderSize;
    return 0;
}

long DataFile::readHeader(int defaultRate, int formatCode, bool swap) {
    if (!_stream) return -1;
    // The size is taken at the end of the file, and the stream is put back at the start before any
    // word is read.
    if (std::fseek(_stream, 0, SEEK_END) != 0) {
        rterror(nullptr, "Seek error for data file \"%s\": %s\n", _fileName, std::strerror(errno));
        return -1;
    }
    const long fileSize = std::ftell(_stream);
    if (fileSize < 0 || std::fseek(_stream, 0, SEEK_SET) != 0) {
        rterror(nullptr, "Seek error for data file \"%s\": %s\n", _fileName, std::strerror(errno));
        return -1;
    }
    // A short read counts as an error only when the stream reports one; otherwise the file ended
    // before a whole word, which is only warned about. Either way the caller gets -1.
    auto readWord = [&](int32_t &w) {
        if (std::fread(&w, 4, 1, _stream) == 1) return true;
        if (std::ferror(_stream))
            rterror(nullptr, "Read error for data file \"%s\"\n", _fileName);
        else
            sonovar_warn(nullptr, "There's hardly anything in data file \"%s\"!\n", _fileName);
        return false;
    };
    int32_t magic;
    if (!readWord(magic)) return -1;
    int32_t swappedMagic = magic;
    reverseBytes(&swappedMagic, 4);
    // The magic found in either byte order marks a header, and the order it matched in decides
    // _swap for the whole file, whatever `swap` says.
    if (magic == kMagic || swappedMagic == kMagic) {
        _swap = magic != kMagic;
        _headerSize = kHeaderSize;
        int32_t code, rate;
        if (!readWord(code) || !readWord(rate)) return -1;
        if (_swap) {
            reverseBytes(&code, 4);
            reverseBytes(&rate, 4);
        }
        if (code < 0 || code > 5 || rate <= 0) {
            rterror(nullptr, "Invalid header in data file \"%s\"\n", _fileName);
            return -1;
        }
        _format = code;
        _valueSize = formatSize(code);
        _fileRate = rate;
        // Integer division drops a trailing partial value: a 413-byte float file with a header
        // holds (413 - 12) / 4 = 100 values.
        _numValues = (fileSize - kHeaderSize) / _valueSize;
    } else {
        // An unknown format code fails here without a message.
        if (formatSize(formatCode) < 0) return -1;
        _swap = swap;
        _headerSize = 0;
        _format = formatCode;
        _valueSize = formatSize(formatCode);
        _fileRate = defaultRate == -1 ? _controlRate : (defaultRate < 1 ? 1 : defaultRate);
        sonovar_advise(nullptr, "No header for data file \"%s\";\nassuming %s at %d per second, %s.\n",
                       _fileName, formatDescription(_format), _fileRate,
                       _swap ? "with byte-swapping" : "no byte-swapping");
        // The four bytes read as a would-be magic are data here, so the stream goes back to the
        // start before any value is read.
        if (std::fseek(_stream, 0, SEEK_SET) != 0) {
            rterror(nullptr, "Seek error for data file \"%s\": %s\n", _fileName, std::strerror(errno));
            return -1;
        }
        // E.g. 400 headerless bytes of int16 are 200 values.
        _numValues = fileSize / _valueSize;
    }
    setIncrement();
    return _numValues;
}

bool DataFile::readValue(double &value) {
    unsigned char buf[8];
    // buf fits the widest format (8 bytes); a short read at the end returns false and leaves
    // `value` unchanged.
    if (std::fread(buf, static_cast<size_t>(_valueSize), 1, _stream) != 1) return false;
    // Bytes are reversed before they are reinterpreted, so each memcpy sees the machine's order.
    if (_swap && _valueSize > 1) reverseBytes(buf, _valueSize);
    switch (_format) {
    case kDouble: {
        double d;
        std::memcpy(&d, buf, 8);
        value = d;
        break;
    }
    case kFloat: {
        float f;
        std::memcpy(&f, buf, 4);
        value = f;
        break;
    }
    case kInt64: {
        int64_t i;
        std::memcpy(&i, buf, 8);
        // Magnitudes past 2^53 round to the nearest double.
        value = static_cast<double>(i);
        break;
    }
    case kInt32: {
        int32_t i;
        std::memcpy(&i, buf, 4);
        value = i;
        break;
    }
    case kInt16: {
        int16_t i;
        std::memcpy(&i, buf, 2);
        value = i;
        break;
    }
    // Covers kByte; the byte is read as signed, so 0xFF gives -1.
    default:
        value = static_cast<int8_t>(buf[0]);
        break;
    }
    return true;
}

double DataFile::readOne() {
    // From the start (counter 1) with increment 10, the first call reads, the next nine read
    // nothing and the tenth reads again. With 0.25 the first call reads once, and each later call
    // reads four values and keeps the last.
    _counter -= 1.0;
    while (_counter <= 0.0) {
        _counter += _increment;
        double v;
        // When the stream is closed or the file has ended, _lastValue stays as it is, so past the
        // end the last value read repeats (0 if none was read).
        if (_stream && readValue(v)) _lastValue = v;
    }
    return _lastValue;
}

int DataFile::readFile(double *array, long count) {
    // An increment of 1 makes each slot take exactly one file value whatever the rates; the
    // increment stays 1 after the call.
    _increment = 1.0;
    for (long i = 0; i < count; ++i) array[i] = readOne();
    return 0;
}

int DataFile::writeValue(double value) {
    unsigned char buf[8];
    switch (_format) {
    case kDouble:
        std::memcpy(buf, &value, 8);
        break;
    case kFloat: {
        float f;
        // Finite values beyond float's range clamp to ±FLT_MAX instead of becoming infinities;
        // infinities and NaN pass through unchanged.
        if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
            f = value > 0 ? FLT_MAX : -FLT_MAX;
        else
            f = static_cast<float>(value);
        std::memcpy(buf, &f, 4);
        break;
    }
    case kInt64: {
        // 2^63 is the first double past the range; the largest below it is
        // 2^63 - 1024.
        int64_t i;
        // saturate cannot serve here: INT64_MAX as a double rounds to 2^63, which the final cast
        // in saturate could not hold.
        if (!(value == value))
            i = 0;
        else if (value >= 9223372036854775808.0)
            i = INT64_MAX;
        else if (value <= -9223372036854775808.0)
            i = INT64_MIN;
        else
            i = static_cast<int64_t>(value);
        std::memcpy(buf, &i, 8);
        break;
    }
    case kInt32: {
        // E.g. 3e9 becomes 2147483647 and -2.7 becomes -2.
        int32_t i = static_cast<int32_t>(saturate(value, INT32_MIN, INT32_MAX));
        std::memcpy(buf, &i, 4);
        break;
    }
    case kInt16: {
        int16_t i = static_cast<int16_t>(saturate(value, INT16_MIN, INT16_MAX));
        std::memcpy(buf, &i, 2);
        break;
    }
    default: {
        int8_t i = static_cast<int8_t>(saturate(value, INT8_MIN, INT8_MAX));
        std::memcpy(buf, &i, 1);
        break;
    }
    }
    // Values are converted in the machine's order and the bytes reversed afterwards, mirroring
    // readValue.
    if (_swap && _valueSize > 1) reverseBytes(buf, _valueSize);
    if (!_stream || std::fwrite(buf, static_cast<size_t>(_valueSize), 1, _stream) != 1) {
        rterror(nullptr, "Error writing data file \"%s\"\n", _fileName);
        return -1;
    }
    return 0;
}

int DataFile::writeOne(double value) {
    // This is the same counter scheme as readOne: with increment 10 only every tenth call writes,
    // and with 0.5 each call after the first writes the same value twice. A call that writes
    // nothing returns 0.
    _counter -= 1.0;
    int result = 0;
    while (_counter <= 0.0) {
        _counter += _increment;
        result = writeValue(value);
        // A failed write ends the loop at once; the counter keeps the increment already added.
        if (result != 0) break;
    }
    return result;
}
