// Helpers the legacy disk layer's files share.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "diskunits.h"

namespace legacydisk {

// The code header of a max-amplitude block.
extern const SFCODE ampcode;

// Reads or writes until `count` bytes moved, the end of the file or an
// error; the bytes moved, or -1 when an error came before any.
ssize_t readFull(int fd, void *buf, size_t count);
ssize_t writeFull(int fd, const void *buf, size_t count);

// Writes `count` sample bytes at the unit's file position, advancing its
// block position, its length and the end of what it has written. A write
// that would take the data past what the header can count (the header
// record's data size is a signed 32-bit number, and a longer file could
// neither have its size written nor be opened again) is refused whole with
// errno EFBIG, as the system refuses a write past the process's file-size
// limit. In an AIFF, AIFC or WAVE file a write past the sound takes in what
// lies between: the chunks it reaches, each whole, and the bytes between the
// sound and the write are zeroed first, so they read as silence; a write
// that would reach the format chunk ("COMM", "fmt ") is refused whole with
// errno EPERM, and so is any write into such a file (within the sound too)
// whose chunks can no longer be read as the unit found them. Where the write ends
// inside a chunk or inside zero bytes that a chunk follows, the sound takes
// in the rest of them. The bytes written, or -1.
ssize_t writeSamples(LegacyUnit &u, const void *buf, size_t count);

// True when writeSamples may write `count` bytes at file offset `pos` of
// unit fno; otherwise false after a warning under `name` that names the
// chunk the file needs which the write would reach, or says that the file's
// chunks no longer lie as the unit found them (wherever the write lies).
// Nothing is written.
bool spanWritable(const char *name, LegacyUnit &u, int fno, int64_t pos, int64_t count);

// The file offset where the samples a copy may read from the unit end: in
// an AIFF, AIFC or WAVE file where its sound chunk ends, or where what the
// units open on the file have written past it ends, if further, never a
// chunk that follows; once another program has moved its chunks, the end
// of the sound its header counted when the unit opened the file; in other
// files (and one whose chunks could not be read) the end of the file.
int64_t samplesEnd(LegacyUnit &u);

// True when the chunks of unit fno's AIFF, AIFC or WAVE file still lie
// where the unit found them (checked now), and for a unit on a file of
// another kind, or one whose chunks could not be read at opening; otherwise
// false after the warning under `name` that nothing more is written to the
// file, which another program has rewritten. Once false, always false.
bool chunksInPlace(const char *name, LegacyUnit &u, int fno);
// That warning.
void refuseLostChunks(const char *name, int fno);

// True when the two units were opened on one file.
bool sameFile(const LegacyUnit &a, const LegacyUnit &b);

// The file offset past the unit's sound: what its header counted at
// opening, and the samples it wrote past that since, which its closing
// takes into the header while its chunks lie where it found them.
int64_t soundEnd(const LegacyUnit &u);

// True when unit fno was opened for writing; otherwise false after the
// warning "fno %d is write-protected!" and closing every unit.
bool writableUnit(const LegacyUnit &u, int fno);

// True when the header of unit fno may be rewritten in place: its data
// location lies within the file. Otherwise false after a fatal message
// under `name`: a header that puts its samples past the end of the file
// would be rewritten as long as it says, growing the file to that length.
bool headerRewritable(const char *name, const LegacyUnit &u, int fno);

// Rewrites the header of unit fno from its record. 0; 1 when the header
// cannot be rewritten where it lies (nothing written), after a warning
// under `name` that the peak stats were not stored; -1 when the write
// failed, after "Bad header write" and the system's report of the failure.
int rewriteHeader(const char *name, LegacyUnit &u, int fno);

// Reverses the bytes of each `bytesPerSample`-wide sample of `count` bytes.
void swapSamples(unsigned char *buf, int64_t count, int bytesPerSample);

// The unit numbered by v truncated, or null after a fatal message when it
// lies outside the unit table.
LegacyUnit *argUnit(const char *name, float v);
// The same unit when its descriptor is open (*fno its number); a unit never
// opened warns and closes all, a closed one warns; both give null.
LegacyUnit *descriptorUnit(const char *name, float v, int *fno);

}  // namespace legacydisk
