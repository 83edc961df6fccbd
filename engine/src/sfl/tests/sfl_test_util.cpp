/*
 * Bytes appends or overwrites fixed-order fields on its public vector, and the file helpers build
 * on write_all and read_file. The two patch functions read a whole file, change it through Bytes'
 * setters, write it back and return the new bytes, or empty on any failure. fd_with_bytes puts
 * bytes in an anonymous memory file rewound to 0, and read_bytes hands that descriptor to the
 * header reader and closes it. run forks and execs a command, collecting its standard output
 * through a pipe.
 */
#include "sfl_test_util.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "sfheaders.h"

namespace sfltest {

Bytes &Bytes::s(const char *text) { return raw(text, strlen(text)); }
Bytes &Bytes::raw(const void *p, size_t n) {
    const uint8_t *q = static_cast<const uint8_t *>(p);
    b.insert(b.end(), q, q + n);
    return *this;
}
Bytes &Bytes::u8(unsigned v) {
    b.push_back(uint8_t(v));
    return *this;
}
// u8 keeps only the low 8 bits, so be16(0x1234) appends 12 34 and le16(0x1234) appends 34 12.
Bytes &Bytes::be16(unsigned v) { return u8(v >> 8).u8(v); }
Bytes &Bytes::le16(unsigned v) { return u8(v).u8(v >> 8); }
Bytes &Bytes::be32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
Bytes &Bytes::le32(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
Bytes &Bytes::be_float(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    return be32(u);
}
Bytes &Bytes::le_float(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    return le32(u);
}
Bytes &Bytes::be_double(double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    // The high word goes first, so all eight bytes end up big-endian; le_double writes the low
    // word first.
    return be32(uint32_t(u >> 32)).be32(uint32_t(u));
}
Bytes &Bytes::le_double(double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    return le32(uint32_t(u)).le32(uint32_t(u >> 32));
}
Bytes &Bytes::ext80(double rate) {
    unsigned char p[10];
    // Uses the library's own converter, so a built header holds exactly the encoding the reader
    // decodes.
    sfh_double_to_ieee_80(rate, p);
    return raw(p, 10);
}
Bytes &Bytes::zeros(size_t n) { return fill(n, 0); }
Bytes &Bytes::fill(size_t n, uint8_t v) {
    b.insert(b.end(), n, v);
    return *this;
}
Bytes &Bytes::pad_to(size_t size, uint8_t v) {
    // Never shrinks: a buffer already at or past `size` is left as it is.
    if (b.size() < size) b.insert(b.end(), size - b.size(), v);
    return *this;
}
Bytes &Bytes::set_be32(size_t off, uint32_t v) {
    // Grows first, so an offset past the end works: on 2 bytes, set_be32(4, v) pads with zeros to
    // 8, then fills bytes 4..7.
    pad_to(off + 4);
    b[off] = uint8_t(v >> 24);
    b[off + 1] = uint8_t(v >> 16);
    b[off + 2] = uint8_t(v >> 8);
    b[off + 3] = uint8_t(v);
    return *this;
}
Bytes &Bytes::set_le32(size_t off, uint32_t v) {
    pad_to(off + 4);
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
    b[off + 2] = uint8_t(v >> 16);
    b[off + 3] = uint8_t(v >> 24);
    return *this;
}
Bytes &Bytes::set_u8(size_t off, uint8_t v) {
    pad_to(off + 1);
    b[off] = v;
    return *this;
}

TempDir::TempDir() {
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/sfltest.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated copy of the
    // template.
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

namespace {
// A nonzero return from remove stops the nftw walk.
int remove_entry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }
}  // namespace

// FTW_DEPTH visits a folder's entries before the folder, so each folder is empty when removed;
// FTW_PHYS removes symbolic links themselves instead of following them.
TempDir::~TempDir() { nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

namespace {
bool write_all(int fd, const uint8_t *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t w = write(fd, data + done, size - done);
        // A return of 0 or less ends with false; a short positive write resumes where it stopped.
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}
}  // namespace

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (!write_all(fd, bytes.data(), bytes.size())) {
        close(fd);
        return false;
    }
    // The result of close counts too, since a delayed write error can surface there.
    return close(fd) == 0;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (fd < 0) return out;
    uint8_t buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    close(fd);
    return out;
}

std::vector<uint8_t> patch_container_size(const std::string &path, uint32_t size) {
    Bytes file;
    file.b = read_file(path);
    if (file.size() < 12) return {};
    // A first byte 'R' selects RIFF's little-endian size field; any other file is treated as a
    // big-endian FORM.
    if (file.b[0] == 'R')
        file.set_le32(4, size);
    else
        file.set_be32(4, size);
    if (!write_file(path, file.b)) return {};
    return file.b;
}

std::vector<uint8_t> patch_form_field(const std::string &path, const char *tag, size_t at, uint32_t value,
                                      const std::vector<uint8_t> &chunk) {
    Bytes file;
    file.b = read_file(path);
    size_t pos = 12;
    // Chunks start after the 12-byte form head; an odd body is padded to even, so a chunk of size
    // 17 at pos is followed by one at pos + 26.
    while (pos + 8 <= file.size() && memcmp(file.b.data() + pos, tag, 4) != 0) {
        const uint8_t *p = file.b.data() + pos + 4;
        const size_t size = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        pos += 8 + size + (size & 1);
    }
    // When the tag is never found the walk ends with pos + 8 past the end, and this check rejects
    // it along with a field that would not fit.
    if (file.size() < 12 || pos + 8 + at + 4 > file.size()) return {};
    file.set_be32(pos + 8 + at, value);
    file.b.insert(file.b.end(), chunk.begin(), chunk.end());
    // The form's size excludes its own tag and size field, hence minus 8.
    file.set_be32(4, uint32_t(file.size() - 8));
    if (!write_file(path, file.b)) return {};
    return file.b;
}

int fd_with_bytes(const uint8_t *data, size_t size) {
    int fd = memfd_create("sfltest", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (!write_all(fd, data, size)) {
        close(fd);
        return -1;
    }
    // Rewound because writing left the offset at the end.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

int fd_with_bytes(const std::vector<uint8_t> &bytes) { return fd_with_bytes(bytes.data(), bytes.size()); }

int read_bytes(const std::vector<uint8_t> &bytes) {
    int fd = fd_with_bytes(bytes);
    // -2 keeps a setup failure apart from the reader's -1.
    if (fd < 0) return -2;
    int r = sfh_header_read_with_fd(fd);
    close(fd);
    return r;
}

bool have_tool(const std::string &tool) {
    const char *path = getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound is <= so an empty last entry (after a trailing colon) is tried too, as the current
    // folder.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string full = dir + "/" + tool;
        if (access(full.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int run(const std::vector<std::string> &argv, std::string *out) {
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return -1;
    }
    if (pid == 0) {
        // In the child, stdin and stderr go to /dev/null and stdout to the pipe; dup2 clears
        // close-on-exec only on descriptor 1.
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 2);
        }
        dup2(pipefd[1], 1);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the forked test process's exit handlers and buffered output when exec fails.
        _exit(127);
    }
    // The parent closes its write end so read sees end-of-file once the child closes stdout.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // *out is filled even for a nonzero exit status.
    if (out) *out = text;
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace sfltest
