// Byte order and the descriptor table.
//
// Every value is assembled from (or split into) its bytes one by one in the
// stated order, so neither the host's byte order nor alignment matters.

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sfheaders.h"

namespace {

// Assembles four bytes most significant first: bytes 01 02 03 04 give 0x01020304.
uint32_t be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// Takes the same four bytes in reverse order, so bytes 01 02 03 04 give 0x04030201.
uint32_t le32(const unsigned char *p) {
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}
uint64_t be64(const unsigned char *p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }
// The high half comes from the second group of four bytes, because in little-endian order that
// group is stored last.
uint64_t le64(const unsigned char *p) { return (uint64_t(le32(p + 4)) << 32) | le32(p); }
// Two's-complement reinterpretation without implementation-defined casts.
int to_int32(uint32_t v) { return v <= 0x7FFFFFFFu ? int(v) : -int(~v) - 1; }
// Keeps only the low 16 bits and subtracts 0x10000 when bit 15 is set, so 0xFFFF gives -1 and
// 0x8000 gives -32768.
int to_int16(unsigned v) {
    v &= 0xFFFFu;
    return v <= 0x7FFFu ? int(v) : int(v) - 0x10000;
}

}  // namespace

extern "C" {

int sfh_char_to_bint(const unsigned char *p) { return to_int32(be32(p)); }
int sfh_char_to_lint(const unsigned char *p) { return to_int32(le32(p)); }
uint32_t sfh_char_to_ubint(const unsigned char *p) { return be32(p); }
uint32_t sfh_char_to_ulint(const unsigned char *p) { return le32(p); }

// Unlike every other reader here, the result follows the host's byte order, because the bytes are
// copied as they lie.
uint32_t sfh_char_to_uninterpreted_int(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

int sfh_char_to_bshort(const unsigned char *p) { return to_int16((unsigned(p[0]) << 8) | p[1]); }
int sfh_char_to_lshort(const unsigned char *p) { return to_int16((unsigned(p[1]) << 8) | p[0]); }
// The unsigned readers return 0 through 65535 and never apply the sign adjustment.
int sfh_char_to_ubshort(const unsigned char *p) { return int((unsigned(p[0]) << 8) | p[1]); }
int sfh_char_to_ulshort(const unsigned char *p) { return int((unsigned(p[1]) << 8) | p[0]); }

// The float is assembled as big-endian bits first and then reinterpreted through memcpy, so no
// byte swap depends on the host.
float sfh_char_to_bfloat(const unsigned char *p) {
    uint32_t v = be32(p);
    float f;
    memcpy(&f, &v, 4);
    return f;
}
float sfh_char_to_lfloat(const unsigned char *p) {
    uint32_t v = le32(p);
    float f;
    memcpy(&f, &v, 4);
    return f;
}
double sfh_char_to_bdouble(const unsigned char *p) {
    uint64_t v = be64(p);
    double d;
    memcpy(&d, &v, 8);
    return d;
}
double sfh_char_to_ldouble(const unsigned char *p) {
    uint64_t v = le64(p);
    double d;
    memcpy(&d, &v, 8);
    return d;
}

// The conversion to uint32_t is modular, so -1 writes FF FF FF FF; each writer returns val
// unchanged rather than a byte count.
int sfh_bint_to_char(unsigned char *p, int val) {
    uint32_t v = uint32_t(val);
    p[0] = (unsigned char) (v >> 24);
    p[1] = (unsigned char) (v >> 16);
    p[2] = (unsigned char) (v >> 8);
    p[3] = (unsigned char) v;
    return val;
}
int sfh_lint_to_char(unsigned char *p, int val) {
    uint32_t v = uint32_t(val);
    p[0] = (unsigned char) v;
    p[1] = (unsigned char) (v >> 8);
    p[2] = (unsigned char) (v >> 16);
    p[3] = (unsigned char) (v >> 24);
    return val;
}
// Only the low 16 bits are written, so 0x12345 is stored as 23 45.
int sfh_bshort_to_char(unsigned char *p, int val) {
    uint32_t v = uint32_t(val);
    p[0] = (unsigned char) (v >> 8);
    p[1] = (unsigned char) v;
    return val;
}
int sfh_lshort_to_char(unsigned char *p, int val) {
    uint32_t v = uint32_t(val);
    p[0] = (unsigned char) v;
    p[1] = (unsigned char) (v >> 8);
    return val;
}
float sfh_bfloat_to_char(unsigned char *p, float val) {
    uint32_t v;
    memcpy(&v, &val, 4);
    p[0] = (unsigned char) (v >> 24);
    p[1] = (unsigned char) (v >> 16);
    p[2] = (unsigned char) (v >> 8);
    p[3] = (unsigned char) v;
    return val;
}

}  // extern "C"

// ---- Descriptor table ------------------------------------------------------

namespace {

// Holds one record per registered descriptor; the record owns name, which is freed when the
// descriptor's record is closed.
struct IoFd {
    char *name;
    int data_format;
    int bytes_per_sample;
    int data_location;
    int chans;
    int header_type;
    float scale;
};

// The table is indexed by descriptor number and holds io_fd_size slots; a null slot means no
// record for that descriptor.
IoFd **io_fds = nullptr;
int io_fd_size = 0;

// A descriptor can never be this large; refusing it keeps fd + 8 and the
// table's allocation far from overflow.
constexpr int kMaxFd = 1 << 24;

}  // namespace

extern "C" {

// Grows the table to fd + 8 slots when fd does not fit, so fd 3 on an empty table gives 11 slots.
// An existing record is reused: its fields are overwritten and its scale is reset to 1.
int sfh_file_set_descriptors(int fd, const char *name, int data_format, int bytes_per_sample,
                             int data_location, int chans, int header_type) {
    if (fd < 0 || fd >= kMaxFd) return -1;
    if (io_fd_size == 0 || io_fds == nullptr) {
        int size = fd + 8;
        IoFd **table = static_cast<IoFd **>(calloc(size_t(size), sizeof(IoFd *)));
        if (!table) return -1;
        io_fds = table;
        io_fd_size = size;
    } else if (fd >= io_fd_size) {
        int size = fd + 8;
        IoFd **table = static_cast<IoFd **>(realloc(io_fds, size_t(size) * sizeof(IoFd *)));
        if (!table) return -1;
        // realloc leaves the new slots uninitialised, so they must be nulled before later lookups
        // can treat them as unset.
        for (int i = io_fd_size; i < size; i++) table[i] = nullptr;
        io_fds = table;
        io_fd_size = size;
    }
    IoFd *rec = io_fds[fd];
    if (!rec) {
        rec = static_cast<IoFd *>(calloc(1, sizeof(IoFd)));
        if (!rec) return -1;
        io_fds[fd] = rec;
    }
    rec->data_format = data_format;
    rec->bytes_per_sample = bytes_per_sample;
    rec->data_location = data_location;
    rec->chans = chans;
    rec->header_type = header_type;
    rec->scale = 1.0f;
    // A null name, or a failed strdup, keeps the previous name, and the call still returns 0.
    if (name) {
        char *copy = strdup(name);
        if (copy) {
            free(rec->name);
            rec->name = copy;
        }
    }
    return 0;
}

// Only the record is freed; the table itself never shrinks and is never freed.
int sfh_file_close_descriptors(int fd) {
    if (!io_fds || fd < 0 || fd >= io_fd_size || !io_fds[fd]) return -1;
    free(io_fds[fd]->name);
    free(io_fds[fd]);
    io_fds[fd] = nullptr;
    return 0;
}

// A descriptor with no record is left open and -1 is returned, so only registered descriptors are
// closed here.
int sfh_file_close(int fd) {
    if (sfh_file_close_descriptors(fd) != 0) return -1;
    return close(fd);
}

// Counts slots in the table, not registered records.
int sfh_file_descriptor_table_size(void) { return io_fd_size; }

}  // extern "C"
