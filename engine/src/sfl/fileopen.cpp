#include "fileopen.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes what was opened and reports why; errno is `err` on return.
int refuse(int fd, FileRefusal *refusal, FileRefusal why, int err) {
    if (fd >= 0) close(fd);
    if (refusal) *refusal = why;
    errno = err;
    return -1;
}

// The descriptor back in blocking mode once its checks have passed, or -1.
int blocking(int fd, FileRefusal *refusal) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(fd, refusal, FileRefusal::kSystem, errno);
    return fd;
}

FILE *stream(int fd, const char *mode, FileRefusal *refusal) {
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, mode);
    if (!f) refuse(fd, refusal, FileRefusal::kSystem, errno);
    return f;
}

}  // namespace

int open_file_for_reading(const char *path, FileRefusal *refusal, int64_t maxBytes, int access) {
    if (refusal) *refusal = FileRefusal::kNone;
    if (!path) return refuse(-1, refusal, FileRefusal::kSystem, ENOENT);
    // A file opened to be changed in place is written, so it is never a
    // link, as for the writing rule. Non-blocking, so that a FIFO cannot
    // wait for a writer.
    const bool changes = (access & O_ACCMODE) != O_RDONLY;
    const int fd = open(path, access | (changes ? O_NOFOLLOW : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (changes && errno == ELOOP) return refuse(-1, refusal, FileRefusal::kLink, ELOOP);
        return refuse(-1, refusal, FileRefusal::kSystem, errno);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(fd, refusal, FileRefusal::kSystem, errno);
    if (!S_ISREG(st.st_mode)) return refuse(fd, refusal, FileRefusal::kNotRegular, EINVAL);
    if (maxBytes > 0 && st.st_size > maxBytes) return refuse(fd, refusal, FileRefusal::kTooLarge, EFBIG);
    // Left non-blocking: a regular file ignores it, while a file of the
    // kernel's that waits for data (/proc/kmsg) then ends a read at once
    // instead of holding it.
    return fd;
}

FILE *fopen_file_for_reading(const char *path, const char *mode, FileRefusal *refusal, int64_t maxBytes) {
    return stream(open_file_for_reading(path, refusal, maxBytes), mode, refusal);
}

int open_file_for_writing(const char *path, bool clobber, FileRefusal *refusal, int access,
                          mode_t permissions) {
    if (refusal) *refusal = FileRefusal::kNone;
    if (!path) return refuse(-1, refusal, FileRefusal::kSystem, ENOENT);
    if (!clobber) {
        // O_EXCL refuses any existing name, a dangling link too; what it
        // creates is a new regular file.
        const int fd = open(path, access | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, permissions);
        return fd < 0 ? refuse(-1, refusal, FileRefusal::kSystem, errno) : fd;
    }
    const int fd = open(path, access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions);
    if (fd < 0) {
        // ELOOP: the name is a link. ENXIO: a FIFO nobody reads, a socket
        // or a device without its unit.
        if (errno == ELOOP) return refuse(-1, refusal, FileRefusal::kLink, ELOOP);
        if (errno == ENXIO) return refuse(-1, refusal, FileRefusal::kNotRegular, EINVAL);
        return refuse(-1, refusal, FileRefusal::kSystem, errno);
    }
    // Emptied only once it is known to be a regular file.
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(fd, refusal, FileRefusal::kSystem, errno);
    if (!S_ISREG(st.st_mode)) return refuse(fd, refusal, FileRefusal::kNotRegular, EINVAL);
    if (ftruncate(fd, 0) != 0) return refuse(fd, refusal, FileRefusal::kSystem, errno);
    return blocking(fd, refusal);
}

FILE *fopen_file_for_writing(const char *path, bool clobber, const char *mode, FileRefusal *refusal,
                             mode_t permissions) {
    const bool update = mode && std::strchr(mode, '+');
    return stream(open_file_for_writing(path, clobber, refusal, update ? O_RDWR : O_WRONLY, permissions),
                  mode, refusal);
}

const char *file_refusal_text(FileRefusal refusal, int err) {
    switch (refusal) {
    case FileRefusal::kNotRegular:
        return "not a regular file";
    case FileRefusal::kLink:
        return "a symbolic link, which is not followed";
    case FileRefusal::kTooLarge:
        return "too large";
    default:
        return std::strerror(err);
    }
}

ssize_t read_fully_at(int fd, void *buf, size_t n, int64_t off) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, static_cast<char *>(buf) + got, n - got, off + int64_t(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += size_t(r);
    }
    return ssize_t(got);
}
