// Where the chunks of a FORM (AIFF, AIFC) or RIFF/RIFX (WAVE) sound file lie,
// read afresh from the file, and the growing of its size fields for sound
// that now runs further: what a writer that adds samples to a file someone
// else laid out decides from, rather than from what the file held when it
// was opened.
//
// Neither call uses the header state or its lock: each reads (or writes)
// only the bytes it names.
#pragma once

#include <stdint.h>

// A chunk from its head to the end of its data and pad byte.
struct SfhChunk {
    char tag[5];
    int64_t start;
    int64_t end;  // may lie past the end of the file, as its size says
    bool needed;  // the format chunk ("COMM", "fmt "): without it the file cannot be read
};

struct SfhLayout {
    bool riff = false;            // RIFF/RIFX; otherwise FORM
    bool little_endian = false;   // byte order of the size fields
    int64_t length = 0;           // the file's length
    int64_t container_size = 0;   // the FORM/RIFF size field, at offset 4
    int64_t frames_location = 0;  // the AIFF/AIFC "COMM" frame count; 0 none
    int64_t frames = 0;           // its value
    int64_t sound_start = 0;      // the head of the "SSND" or "data" chunk
    int64_t sound_size = 0;       // its size field
    int64_t data_location = 0;    // its first sample
    int64_t sound_end = 0;        // the end of its data by its size (0: the end of the file)
    // Of the chunks after it that begin before the walk's bound: the first
    // the file needs, and the last (tag "" where there is none).
    SfhChunk needed_after{};
    SfhChunk last_after{};
};

// Reads the layout of the file open on fd, walking the chunks after the
// sound only as far as those that begin before `until`, so that what a write
// costs follows the bytes it covers, not how many chunks the file holds. 0,
// or -1 when it is no FORM or RIFF file, has no sound chunk or cannot be
// read.
int sfh_read_layout(int fd, SfhLayout *layout, int64_t until);

// Grows the size fields of the file laid out as `layout` so that its sound
// runs to file offset `end`: the sound chunk's size, the "COMM" frame count
// (frames of `frame_bytes`) and the container's size, each only where it
// counts less than that needs; fields that already count enough keep their
// bytes. 0, or -1 when a size would not fit its field or a write failed.
int sfh_grow_layout(int fd, const SfhLayout &layout, int64_t end, int frame_bytes);
