// Opening and closing sound files through the header library: the two
// calls of the support layer that the engine core's sound-file
// input uses. The rest of the support layer (creation, header
// comments, peak statistics) belongs to src/audio/sflsupport.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Opens `name` read-only, reads its header into the header state,
// registers the descriptor and seeks to the first sample. The descriptor,
// or -1 when the file cannot be opened, its header cannot be read or the
// seek fails.
int sfl_open_read(const char *name);

// Without update: forgets fd and closes it. With update: first patches the
// header's data size to samples x bytes per sample of data_format
// (sfh_header_update_with_fd; its result is not looked at). Returns the
// result of closing; -1 for a negative descriptor.
int sfl_close(int fd, int update, int header_type, int data_format, long long samples);

#ifdef __cplusplus
}
#endif
