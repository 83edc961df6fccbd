// Opening and closing sound files through the header library: the calls of
// the support layer that the engine core's sound-file input uses, and the
// one lock that serialises every use of the header state. The rest of the
// support layer (creation, header comments, peak statistics) belongs to
// src/audio/sflsupport.
//
// Thread contract: the header state, its scratch buffer and the descriptor
// table of the header library are process-wide. Every header read, write or
// size patch, and every reading of the header accessors that follows one,
// happens with sfl_lock() held. The lock is recursive, so a caller may hold
// it across calls that take it themselves (sfl_open_read, sfl_close).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The header lock (recursive).
void sfl_lock(void);
void sfl_unlock(void);

// Opens `name` read-only (a regular file only, by open_file_for_reading),
// reads its header into the header state, registers the descriptor and
// seeks to the first sample. The descriptor, or -1 when the file cannot be
// opened, its header cannot be read or the seek fails (nothing stays open).
// Read the accessors with sfl_lock() held across this call.
int sfl_open_read(const char *name);

// The same for a descriptor the caller has opened: reads the header,
// registers fd and seeks to the first sample. 0, or -1 with fd unregistered
// and still open (the caller closes it).
int sfl_read_opened(int fd, const char *name);

// Without update: forgets fd and closes it. With update: first patches the
// header's data size to samples x bytes per sample of data_format
// (sfh_header_update_with_fd). Returns the result of closing, or -1 when
// the size patch failed (fd is closed all the same); -1 for a negative
// descriptor.
int sfl_close(int fd, int update, int header_type, int data_format, long long samples);

#ifdef __cplusplus
}

// Holds the header lock for a scope.
class SflLock {
public:
    SflLock() { sfl_lock(); }
    ~SflLock() { sfl_unlock(); }
    SflLock(const SflLock &) = delete;
    SflLock &operator=(const SflLock &) = delete;
};
#endif
