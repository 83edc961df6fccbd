// Helpers for the header library's tests: a byte builder, temporary
// folders, files and running outside tools with fixed arguments.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace sfltest {

// Builds a header byte by byte in explicit byte order.
class Bytes {
public:
    std::vector<uint8_t> b;

    Bytes &s(const char *text);  // the characters, no NUL
    Bytes &raw(const void *p, size_t n);
    Bytes &u8(unsigned v);
    Bytes &be16(unsigned v);
    Bytes &le16(unsigned v);
    Bytes &be32(uint32_t v);
    Bytes &le32(uint32_t v);
    Bytes &be_float(float v);
    Bytes &le_float(float v);
    Bytes &be_double(double v);
    Bytes &le_double(double v);
    Bytes &ext80(double rate);  // IEEE 80-bit, big-endian
    Bytes &zeros(size_t n);
    Bytes &fill(size_t n, uint8_t v);
    Bytes &pad_to(size_t size, uint8_t v = 0);  // grows to `size` bytes
    Bytes &set_be32(size_t off, uint32_t v);
    Bytes &set_le32(size_t off, uint32_t v);
    Bytes &set_u8(size_t off, uint8_t v);
    size_t size() const { return b.size(); }
};

// A fresh folder from mkdtemp(), removed with its files at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_file(const std::string &path);
// Sets the size field of the container that begins the file at `path`,
// little-endian for RIFF, big-endian for FORM, as an interrupted recorder
// may leave it. The file's bytes after the change; empty when it cannot be
// read (12 bytes at least) or written.
std::vector<uint8_t> patch_container_size(const std::string &path, uint32_t size);

// In the "FORM" file at `path`, sets the big-endian 32-bit field `at` bytes
// into the body of its first `tag` chunk to `value`, then appends `chunk`
// (head included) inside the form, whose size follows: a count in one
// chunk made to reach past the chunk that holds what it counts. The file's
// bytes after the change; empty when there is no such chunk or the file
// cannot be read or written.
std::vector<uint8_t> patch_form_field(const std::string &path, const char *tag, size_t at, uint32_t value,
                                      const std::vector<uint8_t> &chunk);

// A descriptor holding `size` bytes from `data` (a memfd), positioned at 0;
// -1 on failure.
int fd_with_bytes(const uint8_t *data, size_t size);
int fd_with_bytes(const std::vector<uint8_t> &bytes);
// Reads the header of `bytes` through a descriptor; the reader's result.
int read_bytes(const std::vector<uint8_t> &bytes);

// Whether `tool` is an executable in PATH.
bool have_tool(const std::string &tool);
// Runs argv (no shell) with stdin from /dev/null; its standard output goes
// to *out when out is not null. The exit status, or -1 when it could not
// run or was killed.
int run(const std::vector<std::string> &argv, std::string *out = nullptr);

}  // namespace sfltest
