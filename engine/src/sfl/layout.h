// Where the chunks of a FORM (AIFF, AIFC) or RIFF/RIFX (WAVE) sound file lie,
// the chunks that follow its sound, and the growing of its size fields for
// sound that now runs further: what a writer that adds samples to a file
// someone else laid out decides from, rather than from what the file held
// when it was opened.
//
// No call uses the header state or its lock, and none moves the
// descriptor's position: each reads (or writes) only the bytes it names.
#pragma once

#include <stdint.h>

// A chunk from its head to the end of its data and pad byte.
struct SfhChunk {
    char tag[5];
    int64_t start;
    int64_t end;  // may lie past the end of the file, as its size says
};

struct SfhLayout {
    bool riff = false;            // RIFF/RIFX; otherwise FORM
    bool little_endian = false;   // byte order of the size fields
    int64_t length = 0;           // the file's length
    int64_t container_size = 0;   // the FORM/RIFF size field, at offset 4
    int64_t format_start = 0;     // the head of the format chunk ("COMM", "fmt "); 0 none
    int64_t frames_location = 0;  // the AIFF/AIFC "COMM" frame count; 0 none
    int64_t frames = 0;           // its value
    int64_t sound_start = 0;      // the head of the "SSND" or "data" chunk
    int64_t sound_size = 0;       // its size field
    int64_t data_location = 0;    // its first sample
    // A size of 0 with a chunk head right after the sound chunk's own: it
    // holds no sound (and an SSND not even its offset field, taken as 0).
    bool sound_empty = false;
    // The end of its data by its size; for a size of 0 (a stream's, never
    // filled in) the end of the file, as its samples run there; for an
    // empty one the end of its head.
    int64_t sound_end = 0;
    // Where the first chunk after the sound may begin: past its pad byte.
    int64_t after_sound = 0;
};

// The length of the file open on fd, or -1. Only its size is asked for:
// asking for its times as well (as fstat does) makes the system give the
// next write a fine-grained change time, so that an fsync after it must
// write the file's metadata too, which costs a write that checks the file
// first several times over.
int64_t sfh_file_length(int fd);

// Reads the layout of the file open on fd, taking the chunks the header
// reader takes: of an AIFF or AIFC the last "COMM" and the last "SSND" (up to
// one whose size is 0 that no chunk head follows), of a WAVE the last "fmt "
// and the first "data". 0, or -1 when it is no FORM or RIFF file, has no
// sound chunk or cannot be read. Given `before` (the layout the same file
// had before a rewrite of its header), a sound chunk that still lies where
// it lay, with a size still 0, is taken as it was then: empty or a stream's,
// whatever has since been written after its head.
int sfh_read_layout(int fd, SfhLayout *layout, const SfhLayout *before = nullptr);

// Reads again, where `layout` says they lie, the sizes it holds and the
// file's length: a few reads, whatever the file holds before its sound. A
// sound chunk whose size is still 0 is taken as it was, empty or a stream's,
// whatever has since been written after its head. 0, or -1 (`layout` kept
// as it was) when the sound or format chunk is no longer there or puts its
// data elsewhere.
int sfh_check_layout(int fd, SfhLayout *layout);

// What lies from `from` (a chunk head, or where no chunk follows) up to
// `until`, walking the chunks there: what a write ending at `until` would
// reach.
struct SfhReach {
    SfhChunk needed{};  // the first format chunk that begins before `until` (tag "" none)
    SfhChunk last{};    // the last chunk that begins before `until` (tag "" none)
    // The first chunk head at or past `until`; -1 when none follows (only
    // zero bytes to the end of the file, or nothing).
    int64_t next = -1;
};

// Walks from `from` only as far as the first head at or past `until` (and
// the zero bytes before it), so that what a write costs follows the bytes it
// covers, not how many chunks the file holds. 0, or -1 when a read failed.
int sfh_reach(int fd, const SfhLayout &layout, int64_t from, int64_t until, SfhReach *reach);

// Grows the size fields of the file laid out as `layout` so that its sound
// runs to file offset `end` (for a sound chunk of size 0, at least to the end
// of the file): the sound chunk's size, the "COMM" frame count (frames of
// `frame_bytes`, wherever the "COMM" lies) and the container's size, each
// only where it counts less than that needs; fields that already count
// enough keep their bytes. 0, or -1 when a size would not fit its field or a
// write failed.
int sfh_grow_layout(int fd, const SfhLayout &layout, int64_t end, int frame_bytes);
