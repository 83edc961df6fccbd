// sfl_open_read and sfl_close, on the header library, and the header lock.

#include "sflopen.h"

#include <stdio.h>
#include <unistd.h>

#include <mutex>

#include "fileopen.h"
#include "sfheaders.h"

namespace {
// Score commands query headers on one thread while output files may have
// their headers patched on another; every user of the header state
// serialises on this one lock.
std::recursive_mutex &headerLock() {
    static std::recursive_mutex m;
    return m;
}
}  // namespace

extern "C" void sfl_lock(void) { headerLock().lock(); }
extern "C" void sfl_unlock(void) { headerLock().unlock(); }

extern "C" int sfl_read_opened(int fd, const char *name) {
    if (fd < 0) return -1;
    SflLock lock;
    if (sfh_header_read_with_fd_and_name(fd, name) != 0) return -1;
    int format = sfh_header_format();
    int loc = sfh_header_data_location();
    if (sfh_file_set_descriptors(fd, name, format, sfh_data_format_to_bytes_per_sample(format), loc,
                                 sfh_header_chans(), sfh_header_type()) != 0)
        return -1;
    if (lseek(fd, loc, SEEK_SET) < 0) {
        perror("open_rd_or_rdwr: lseek");
        sfh_file_close_descriptors(fd);
        return -1;
    }
    return 0;
}

extern "C" int sfl_open_read(const char *name) {
    const int fd = open_file_for_reading(name);
    if (fd < 0) return -1;
    if (sfl_read_opened(fd, name) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

extern "C" int sfl_close(int fd, int update, int header_type, int data_format, long long samples) {
    if (fd < 0) return -1;
    SflLock lock;
    int patched = 0;
    if (update) {
        long long bytes = 0;
        if (samples < 0 || __builtin_mul_overflow(
                               samples, (long long) sfh_data_format_to_bytes_per_sample(data_format), &bytes))
            patched = -1;
        else
            patched = sfh_header_update_with_fd(fd, header_type, bytes);
    }
    sfh_file_close_descriptors(fd);
    int closed = close(fd);
    return patched != 0 ? -1 : closed;
}
