// The chunk walker shared by the readers of tag + size containers.

#include <string.h>

#include "sfh_internal.h"

namespace sfh {

ChunkWalker::ChunkWalker(int fd, int64_t start, int64_t bound, const ChunkLayout &layout)
    : fd_(fd), offset_(start), bound_(bound), layout_(layout) {
    if (layout_.window < 8) layout_.window = 8;
    if (layout_.window > kMaxWindow) layout_.window = kMaxWindow;
}

ChunkWalker::Step ChunkWalker::next() {
    if (last_ != kChunk) return last_;
    if (started_) {
        // size_ is never negative, so each step is at least the head.
        int64_t step = 8 + size_ + (layout_.pad_to_even ? (size_ & 1) : 0);
        if (offset_ > INT64_MAX - step) return last_ = kEnd;
        offset_ += step;
    }
    started_ = true;
    size_ = 0;
    memset(bytes_, 0, sizeof bytes_);
    const int64_t need = layout_.whole_head ? 8 : 1;
    if (offset_ > bound_ - need) return last_ = kEnd;
    if (read_into(fd_, offset_, bytes_, layout_.window) <= 0) return last_ = kUnread;
    size_ = layout_.little_endian ? sfh_char_to_ulint(bytes_ + 4) : sfh_char_to_ubint(bytes_ + 4);
    return last_ = kChunk;
}

}  // namespace sfh
