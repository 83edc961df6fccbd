// The chunk walker shared by the readers of tag + size containers.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sfh_internal.h"

namespace sfh {

ChunkWalker::ChunkWalker(int fd, int64_t start, int64_t bound, const ChunkLayout &layout)
    : fd_(fd), offset_(start), bound_(bound < kHeadBound ? bound : kHeadBound), layout_(layout) {
    if (layout_.window < 8) layout_.window = 8;
    if (layout_.window > kMaxWindow) layout_.window = kMaxWindow;
}

ChunkWalker::Step ChunkWalker::next() {
    if (last_ != kChunk) return last_;
    if (started_) {
        // size_ is never negative, so each step is at least the head.
        int64_t step = 8 + size_ + (layout_.pad_to_even ? (size_ & 1) : 0);
        last_offset_ = offset_;
        memcpy(last_tag_, bytes_, 4);
        last_end_ = offset_ > INT64_MAX - (8 + size_) ? INT64_MAX : offset_ + 8 + size_;
        if (offset_ > INT64_MAX - step) return last_ = kEnd;
        offset_ += step;
    }
    started_ = true;
    const int64_t need = layout_.whole_head ? 8 : 1;
    for (;;) {
        size_ = 0;
        memset(bytes_, 0, sizeof bytes_);
        if (offset_ > bound_ - need) return last_ = kEnd;
        if (read_into(fd_, offset_, bytes_, layout_.window) <= 0) return last_ = kUnread;
        size_ = layout_.little_endian ? sfh_char_to_ulint(bytes_ + 4) : sfh_char_to_ubint(bytes_ + 4);
        static const unsigned char kEmpty[8] = {};
        if (!layout_.skip_empty_heads || memcmp(bytes_, kEmpty, 8) != 0) return last_ = kChunk;
        offset_ = past_empty_heads(offset_ + 8, need);
    }
}

// An empty head (a zero tag and a zero size) moves the walk on by its 8
// bytes alone, so a zero-filled stretch (a hole, a tail never written)
// would cost one read per 8 bytes. The stretch is passed in large reads
// instead, landing on the first head the 8-byte steps would reach that is
// not empty, or where they would stop.
int64_t ChunkWalker::past_empty_heads(int64_t offset, int64_t need) const {
    unsigned char block[16384];
    while (offset <= bound_ - need) {
        offset = past_hole(offset);
        const int64_t left = bound_ - offset;
        const size_t want = left < int64_t(sizeof block) ? size_t(left) : sizeof block;
        if (want < 8) break;
        const int64_t got = read_into(fd_, offset, block, want);
        if (got < 8) break;
        const int64_t heads = got & ~int64_t(7);
        for (int64_t i = 0; i < heads; i += 8) {
            uint64_t head;
            memcpy(&head, block + i, 8);
            if (head != 0) return offset + i;
        }
        offset += heads;
    }
    return offset;
}

// A hole in a sparse file reads as zeros that are not stored; where the
// file system tells where the next stored byte is, the hole is passed
// without being read, in whole 8-byte steps so that the walk lands where
// reading it would have. Asking moves the descriptor's position, which is
// its owner's (a unit writes at it), so the position is put back.
int64_t ChunkWalker::past_hole(int64_t offset) const {
    const int err = errno;
    const off_t here = lseek(fd_, 0, SEEK_CUR);
    if (here < 0) {
        errno = err;
        return offset;
    }
    int64_t to = lseek(fd_, off_t(offset), SEEK_DATA);
    if (to < 0) {
        // Nothing stored from here on: zeros to the end of the file. That is
        // an answer, not a failure, so errno is left as it was for whoever
        // reports why a read of the header failed.
        const bool hole = errno == ENXIO;
        to = hole ? lseek(fd_, 0, SEEK_END) : offset;
    }
    lseek(fd_, here, SEEK_SET);
    errno = err;
    if (to < offset) return offset;
    if (to > bound_) to = bound_;
    return to > offset ? offset + ((to - offset) & ~int64_t(7)) : offset;
}

bool chunk_head_at(int fd, int64_t offset, int64_t length, bool little) {
    unsigned char b[8];
    if (offset < 0 || offset > length - 8 || read_into(fd, offset, b, sizeof b) < int64_t(sizeof b))
        return false;
    for (int i = 0; i < 4; i++)
        if (b[i] < 0x20 || b[i] > 0x7E) return false;
    // The chunk's data must end within the file; its pad byte may be missing
    // where the chunk ends the file, as some writers leave the last one.
    const int64_t size = little ? sfh_char_to_ulint(b + 4) : sfh_char_to_ubint(b + 4);
    return size <= length - offset - 8;
}

int refuse_missing_chunk(const ChunkWalker &walk, const char *kind, const char *tag, const char *file,
                         int line, const char *func) {
    // Where the walk stopped is told only when that was short of the end of
    // the file: there the chunk may yet be, out of the walk's reach. (After a
    // failed read, errno tells the caller why.)
    char why[96] = "";
    const int64_t length = st.true_file_length;
    const bool ended = walk.last() == ChunkWalker::kEnd;
    if (ended && walk.last_chunk_end() > length) {
        // The tag is the file's bytes: only printable ones are shown.
        char name[5];
        for (int i = 0; i < 4; i++) {
            const unsigned char c = walk.last_chunk_tag()[i];
            name[i] = c >= 0x20 && c < 0x7F ? char(c) : '?';
        }
        name[4] = '\0';
        snprintf(why, sizeof why, " before its \"%s\" chunk at %lld, which runs past the end of the file",
                 name, (long long) walk.last_chunk_offset());
    } else if (ended && walk.offset() < walk.bound() && walk.bound() == length) {
        snprintf(why, sizeof why, " before the end of the file cuts the chunk head at %lld",
                 (long long) walk.offset());
    } else if (ended && walk.bound() < length) {
        snprintf(why, sizeof why, " in its first %lld bytes", (long long) walk.bound());
    }
    sfh_error(SFH_ERR_READ, "%s header has no %s chunk%s\n  [%s[%d] %s]", kind, tag, why, file, line, func);
    return -1;
}

}  // namespace sfh
