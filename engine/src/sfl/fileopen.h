// Opening the files the engine reads or writes by name. Names come from
// score text, so every such file goes through one rule for reading and one
// for writing: a name can neither hold the engine up (a FIFO without a
// writer, a terminal, a device that never ends), nor replace a file without
// the clobber option, nor write through a link to somewhere else. Only the
// file's own name is held to that: links among the folders on the way are
// followed, as users' paths rely on them.
//
// Both rules look at what was opened, never at the path a second time, so
// nothing can be swapped in between the check and the use. Descriptors are
// closed on exec. One opened for reading stays non-blocking, which regular
// files ignore, so that a kernel file that waits for data (/proc/kmsg)
// cannot hold a read; one opened for writing blocks as usual. A size a file
// reports (st_size, 0 for most of /proc) bounds nothing: readers count the
// bytes they actually read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/types.h>

// Why a file was not opened. kSystem: the system refused (errno holds its
// error); the others are the rules' own refusals.
enum class FileRefusal { kNone, kSystem, kNotRegular, kLink, kTooLarge };

// Opens `path` for reading (`access` O_RDONLY, or O_RDWR for a file changed
// in place). Only a regular file, or a link to one, is opened; the open does
// not wait for a FIFO's writer. A file opened to be changed is written, so
// there the writing rule holds: the named file itself must not be a link. `maxBytes` above 0 refuses larger files, for
// callers that read a whole file. The descriptor, or -1 with `*refusal` (when
// given) set.
int open_file_for_reading(const char *path, FileRefusal *refusal = nullptr, int64_t maxBytes = 0,
                          int access = O_RDONLY);

// open_file_for_reading as a stream of fopen `mode` ("r", "rb").
FILE *fopen_file_for_reading(const char *path, const char *mode, FileRefusal *refusal = nullptr,
                             int64_t maxBytes = 0);

// Opens `path` for writing from its start (`access` O_WRONLY or O_RDWR),
// creating it with `permissions` (less the process's umask). Without
// `clobber` an existing name, a link included, is refused (errno EEXIST):
// checking and creating are one step. With `clobber` an existing regular file
// is emptied, while a link is never followed and a FIFO, device or directory
// is refused without waiting on it. The descriptor, or -1 with `*refusal`
// (when given) set.
int open_file_for_writing(const char *path, bool clobber, FileRefusal *refusal = nullptr,
                          int access = O_WRONLY, mode_t permissions = 0666);

// open_file_for_writing as a stream of fopen `mode` ("w", "wb", "w+").
FILE *fopen_file_for_writing(const char *path, bool clobber, const char *mode, FileRefusal *refusal = nullptr,
                             mode_t permissions = 0666);

// A short reason for a message: the system's error text for `err`, or the
// rule's own ("not a regular file", "a link, which is not followed", "too
// large").
const char *file_refusal_text(FileRefusal refusal, int err);

// Reads `n` bytes at `off` into `buf`, repeating short and interrupted reads:
// the count read (less at the end of the file), or -1 after a read error.
ssize_t read_fully_at(int fd, void *buf, size_t n, int64_t off);
