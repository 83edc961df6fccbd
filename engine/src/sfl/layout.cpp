// The chunk layout of FORM and RIFF sound files and the growing of their
// size fields.

#include "layout.h"

#include <errno.h>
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

}  // namespace

int sfh_read_layout(int fd, SfhLayout *layout, int64_t until) {
    if (fd < 0 || !layout) return -1;
    *layout = SfhLayout{};
    struct stat sb;
    if (fstat(fd, &sb) != 0) return -1;
    SfhLayout &l = *layout;
    l.length = int64_t(sb.st_size);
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
    l.container_size = l.little_endian ? sfh_char_to_ulint(first + 4) : sfh_char_to_ubint(first + 4);
    // The walk the header reader makes, to the end of the file whatever the
    // container's size says.
    ChunkWalker chunk(fd, 12, l.length, l.riff ? riff_chunks(l.little_endian, 32) : form_chunks(32));
    const char *format = l.riff ? "fmt " : "COMM";
    const char *sound = l.riff ? "data" : "SSND";
    bool gotFormat = false, gotSound = false;
    while (chunk.next() == ChunkWalker::kChunk) {
        const unsigned char *b = chunk.bytes();
        const int64_t offset = chunk.offset();
        int64_t size = chunk.size();
        if (!gotFormat && chunk.is(format)) {
            gotFormat = true;
            // A frame count is grown only where its chunk holds it: past a
            // short chunk's end lie another chunk's bytes.
            if (!l.riff && size >= 6) {
                l.frames_location = offset + 10;
                l.frames = sfh_char_to_ubint(b + 10);
                // An AIFC "COMM" whose size field gives the AIFF size runs to
                // the end of its compression name, as the reader takes it.
                if (aifc && size == 18) {
                    size = 23 + b[30];
                    chunk.set_size(size);
                }
            }
        }
        if (gotSound) {
            if (offset >= until) break;
            SfhChunk c;
            memcpy(c.tag, b, 4);
            c.tag[4] = '\0';
            c.start = offset;
            c.end = offset + 8 + size + (size & 1);
            c.needed = chunk.is(format);
            l.last_after = c;
            if (c.needed && !l.needed_after.tag[0]) l.needed_after = c;
        } else if (chunk.is(sound)) {
            gotSound = true;
            l.sound_start = offset;
            l.sound_size = size;
            l.data_location = l.riff ? offset + 8 : offset + 16 + int64_t(sfh_char_to_ubint(b + 8));
            // A size of 0 is a stream's, never filled in: its samples run to
            // the end of the file, and nothing follows them.
            if (size == 0) {
                l.sound_end = std::max(l.length, l.data_location);
                break;
            }
            l.sound_end = offset + 8 + size;
        }
    }
    if (chunk.last() == ChunkWalker::kUnread || !gotSound) return -1;
    return 0;
}

int sfh_grow_layout(int fd, const SfhLayout &l, int64_t end, int frame_bytes) {
    if (fd < 0 || end <= l.data_location) return 0;
    const int64_t frames = frame_bytes > 0 ? (end - l.data_location) / frame_bytes : 0;
    if (l.frames_location && frames > l.frames) {
        if (frames > kU32Max || !put32(fd, l.frames_location, frames, false)) return -1;
    }
    if (end <= l.sound_end) return 0;
    const int64_t soundSize = end - (l.sound_start + 8);
    const int64_t containerSize = end - 8;
    if (soundSize > kU32Max || containerSize > kU32Max) return -1;
    if (soundSize > l.sound_size && !put32(fd, l.sound_start + 4, soundSize, l.little_endian)) return -1;
    if (containerSize > l.container_size && !put32(fd, 4, containerSize, l.little_endian)) return -1;
    return 0;
}
