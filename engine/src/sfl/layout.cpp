// The chunk layout of FORM and RIFF sound files, what follows their sound,
// and the growing of their size fields.

#include "layout.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sfh_internal.h"

using namespace sfh;

namespace {

constexpr int64_t kU32Max = 0xFFFFFFFFLL;

bool put32(int fd, int64_t where, int64_t value, bool little) {
    unsigned char b[4];
    if (little)
        sfh_lint_to_char(b, int(uint32_t(value)));
    else
        sfh_bint_to_char(b, int(uint32_t(value)));
    size_t done = 0;
    while (done < sizeof b) {
        const ssize_t w = pwrite(fd, b + done, sizeof b - done, off_t(where + int64_t(done)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

int64_t size32(const SfhLayout &l, const unsigned char *b) {
    return l.little_endian ? sfh_char_to_ulint(b) : sfh_char_to_ubint(b);
}

const char *formatTag(const SfhLayout &l) { return l.riff ? "fmt " : "COMM"; }
const char *soundTag(const SfhLayout &l) { return l.riff ? "data" : "SSND"; }

// The sound chunk whose head `b` (16 bytes) lies at `offset`, into `l`;
// `empty`: its size is 0 and a chunk head follows its own.
void takeSound(SfhLayout &l, int64_t offset, const unsigned char *b, bool empty) {
    l.sound_start = offset;
    l.sound_size = size32(l, b + 4);
    l.sound_empty = empty && l.sound_size == 0;
    const int64_t skip = l.riff || l.sound_empty ? 0 : int64_t(sfh_char_to_ubint(b + 8));
    l.data_location = offset + (l.riff ? 8 : 16) + skip;
    if (l.sound_empty)
        l.sound_end = l.after_sound = offset + 8;
    else if (l.sound_size == 0)
        l.sound_end = l.after_sound = std::max(l.length, l.data_location);
    else
        l.sound_end = offset + 8 + l.sound_size, l.after_sound = l.sound_end + (l.sound_size & 1);
}

bool emptyBeforeChunk(int fd, const SfhLayout &l, int64_t offset, const unsigned char *b) {
    return size32(l, b + 4) == 0 && chunk_head_at(fd, offset + 8, l.length, l.little_endian);
}

ChunkLayout chunksOf(const SfhLayout &l) {
    return l.riff ? riff_chunks(l.little_endian, 32) : form_chunks(32);
}

}  // namespace

int64_t sfh_file_length(int fd) {
    if (fd < 0) return -1;
#ifdef STATX_SIZE
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &sx) == 0 && (sx.stx_mask & STATX_SIZE))
        return int64_t(sx.stx_size);
#endif
    // A system without statx (or that refuses it) still answers fstat.
    struct stat sb;
    return fstat(fd, &sb) == 0 ? int64_t(sb.st_size) : -1;
}

int sfh_read_layout(int fd, SfhLayout *layout, const SfhLayout *before) {
    if (fd < 0 || !layout) return -1;
    const SfhLayout was = before ? *before : SfhLayout{};
    *layout = SfhLayout{};
    SfhLayout &l = *layout;
    l.length = sfh_file_length(fd);
    if (l.length < 0) return -1;
    unsigned char first[12];
    if (read_into(fd, 0, first, sizeof first) < int64_t(sizeof first)) return -1;
    if (tag_is(first, "FORM")) {
        l.riff = false;
        l.little_endian = false;
    } else if (tag_is(first, "RIFF") || tag_is(first, "RIFX")) {
        l.riff = true;
        l.little_endian = tag_is(first, "RIFF");
    } else {
        return -1;
    }
    const bool aifc = !l.riff && tag_is(first + 8, "AIFC");
    l.container_size = size32(l, first + 4);
    // The walk the header reader makes, to the end of the file whatever the
    // container's size says, taking the chunks it takes.
    ChunkWalker chunk(fd, 12, l.length, chunksOf(l));
    bool gotSound = false;
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        const int64_t offset = chunk.offset();
        if (chunk.is(formatTag(l))) {
            l.format_start = offset;
            l.frames_location = 0;
            // A frame count is grown only where its chunk holds it: past a
            // short chunk's end lie another chunk's bytes.
            if (!l.riff && chunk.size() >= 6) {
                l.frames_location = offset + 10;
                l.frames = sfh_char_to_ubint(b + 10);
                // An AIFC "COMM" whose size field gives the AIFF size runs to
                // the end of its compression name, as the reader takes it.
                if (aifc && chunk.size() == 18) chunk.set_size(23 + b[30]);
            }
        } else if (chunk.is(soundTag(l)) && !(l.riff && gotSound)) {
            gotSound = true;
            const bool asBefore = before && offset == was.sound_start && was.sound_size == 0;
            takeSound(l, offset, b, asBefore ? was.sound_empty : emptyBeforeChunk(fd, l, offset, b));
            // A stream's samples run to the end of the file: nothing follows.
            if (l.sound_size == 0 && !l.sound_empty) break;
        }
    }
    if (chunk.last() == ChunkWalker::kUnread || !gotSound) return -1;
    return 0;
}

int sfh_check_layout(int fd, SfhLayout *layout) {
    if (fd < 0 || !layout || layout->sound_start < 12) return -1;
    SfhLayout l = *layout;
    l.length = sfh_file_length(fd);
    if (l.length < 0) return -1;
    // The heads nearly always lie within the file's first few kilobytes:
    // there one read takes all three, as a unit checks before every write.
    unsigned char near[4096];
    const int64_t last = std::max(l.sound_start, l.format_start) + 16;
    const int64_t got = last <= int64_t(sizeof near) ? read_into(fd, 0, near, size_t(last)) : -1;
    auto heads = [&](int64_t at, unsigned char *b, size_t n) {
        if (last > int64_t(sizeof near)) return read_into(fd, at, b, n);
        memcpy(b, near + at, n);
        return std::min(got - at, int64_t(n));
    };
    unsigned char first[12], sound[16], format[16];
    if (heads(0, first, sizeof first) < int64_t(sizeof first)) return -1;
    if (heads(l.sound_start, sound, sizeof sound) < 8 || !tag_is(sound, soundTag(l))) return -1;
    if (l.format_start && (heads(l.format_start, format, sizeof format) < 8 || !tag_is(format, formatTag(l))))
        return -1;
    // What follows a size of 0 may since have been written as samples (or
    // zeroed): the chunk is what it was when the size was first read.
    const bool empty = size32(l, sound + 4) == 0 &&
                       (l.sound_size == 0 ? l.sound_empty : emptyBeforeChunk(fd, l, l.sound_start, sound));
    takeSound(l, l.sound_start, sound, empty);
    if (l.data_location != layout->data_location) return -1;
    l.container_size = size32(l, first + 4);
    if (l.frames_location) l.frames = sfh_char_to_ubint(format + 10);
    *layout = l;
    return 0;
}

int sfh_reach(int fd, const SfhLayout &l, int64_t from, int64_t until, SfhReach *reach) {
    if (fd < 0 || !reach) return -1;
    *reach = SfhReach{};
    if (from >= l.length) return 0;
    ChunkWalker chunk(fd, from, l.length, chunksOf(l));
    while (chunk.next() == ChunkWalker::kChunk) {
        const int64_t offset = chunk.offset();
        if (offset >= until) {
            reach->next = offset;
            return 0;
        }
        const int64_t size = chunk.size();
        SfhChunk c;
        memcpy(c.tag, chunk.bytes(), 4);
        c.tag[4] = '\0';
        c.start = offset;
        c.end = offset + 8 + size + (size & 1);
        reach->last = c;
        if (chunk.is(formatTag(l)) && !reach->needed.tag[0]) reach->needed = c;
    }
    return chunk.last() == ChunkWalker::kUnread ? -1 : 0;
}

int sfh_grow_layout(int fd, const SfhLayout &l, int64_t end, int frame_bytes) {
    if (fd < 0) return -1;
    // A stream's sound runs to the end of the file, whatever wrote there.
    if (l.sound_size == 0 && !l.sound_empty) end = std::max(end, l.length);
    if (end <= l.data_location) return 0;
    const int64_t frames = frame_bytes > 0 ? (end - l.data_location) / frame_bytes : 0;
    if (l.frames_location && frames > l.frames) {
        if (frames > kU32Max || !put32(fd, l.frames_location, frames, false)) return -1;
    }
    const int64_t soundSize = end - (l.sound_start + 8);
    const int64_t containerSize = end - 8;
    if ((soundSize > l.sound_size && soundSize > kU32Max) ||
        (containerSize > l.container_size && containerSize > kU32Max))
        return -1;
    if (soundSize > l.sound_size && !put32(fd, l.sound_start + 4, soundSize, l.little_endian)) return -1;
    if (containerSize > l.container_size && !put32(fd, 4, containerSize, l.little_endian)) return -1;
    return 0;
}
