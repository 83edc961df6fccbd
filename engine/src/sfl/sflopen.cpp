// sfl_open_read and sfl_close, on the header library.

#include "sflopen.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "sfheaders.h"

extern "C" int sfl_open_read(const char *name) {
    if (!name) return -1;
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (sfh_header_read_with_fd_and_name(fd, name) != 0) {
        close(fd);
        return -1;
    }
    int format = sfh_header_format();
    int loc = sfh_header_data_location();
    sfh_file_set_descriptors(fd, name, format, sfh_data_format_to_bytes_per_sample(format), loc,
                             sfh_header_chans(), sfh_header_type());
    if (lseek(fd, loc, SEEK_SET) < 0) {
        perror("open_rd_or_rdwr: lseek");
        sfh_file_close_descriptors(fd);
        close(fd);
        return -1;
    }
    return fd;
}

extern "C" int sfl_close(int fd, int update, int header_type, int data_format, long long samples) {
    if (fd < 0) return -1;
    if (update) {
        long long bytes = 0;
        if (samples >= 0 &&
            !__builtin_mul_overflow(samples, (long long) sfh_data_format_to_bytes_per_sample(data_format),
                                    &bytes))
            sfh_header_update_with_fd(fd, header_type, bytes);
    }
    sfh_file_close_descriptors(fd);
    return close(fd);
}
