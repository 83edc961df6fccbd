// Internals shared by the header library's sources: the header state, the
// bounded readers of the scratch buffer and small helpers.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "sfheaders.h"

namespace sfh {

constexpr int kHdrBufSize = 256;

// The header state. Sizes and offsets are 64-bit inside.
struct State {
    int header_type = -1;
    int data_format = -1;
    int original_data_format = 0;
    uint32_t type_specifier = 0;
    int srate = 0;
    int chans = 0;
    int64_t data_location = 0;
    int64_t data_size = 0;         // bytes during a read, samples after
    bool size_in_samples = false;  // set by readers whose size is a count
    int64_t true_file_length = 0;
    int64_t comment_start = 0;
    int64_t comment_end = 0;
    int64_t update_form_size = 0;
    int64_t update_ssnd_location = 0;
    int64_t update_frames_location = 0;
    // Raw size fields as the header stored them, for the size patch.
    int64_t raw_data_bytes = 0;    // AIFF frames x channels x bytes; WAVE data size
    int64_t ssnd_offset = 0;       // AIFF "SSND" offset field
    int64_t ssnd_chunk_size = -1;  // AIFF "SSND" chunk size (-1: none)
    bool little_endian = false;    // WAVE: "RIFF" (true) or "RIFX"
    unsigned char *hdrbuf = nullptr;
};

extern State st;

// The first bytes read by the dispatcher (up to 32), kept apart from the
// scratch buffer, and how many of them were read.
extern unsigned char head[32];
extern int head_n;
// The caller's name and its ": " separator for message prefixes.
extern const char *msg_name;
extern const char *msg_sep;

// Reads up to n bytes (n <= kHdrBufSize) at absolute offset off into the
// scratch buffer; the rest of the scratch buffer is zeroed, so nothing of
// an earlier header survives a short read. Returns the count read, 0 at or
// past the end of the file, -1 on error (negative offset included).
int64_t read_at(int fd, int64_t off, size_t n);
// The same into dst (of at least n bytes), zero-filling what was not read.
int64_t read_into(int fd, int64_t off, unsigned char *dst, size_t n);

// Four-character tag comparison.
inline bool tag_is(const unsigned char *p, const char *tag) {
    return p[0] == (unsigned char) tag[0] && p[1] == (unsigned char) tag[1] &&
           p[2] == (unsigned char) tag[2] && p[3] == (unsigned char) tag[3];
}

// The layout of a tag + size container's chunks ("FORM", "RIFF", "LIST" and
// their kin): a 4-byte tag, a 32-bit unsigned size, then that many bytes of
// data.
struct ChunkLayout {
    bool little_endian;  // byte order of the size field
    bool pad_to_even;    // an odd size is followed by one pad byte
    // true: the walk ends where a whole 8-byte head no longer fits before the
    // bound; false: only where a head would start at or past it.
    bool whole_head;
    size_t window;  // bytes read at each head (8 to ChunkWalker::kMaxWindow)
    // true: empty heads (eight zero bytes) are stepped over, never given to
    // the reader; false: the reader sees each one.
    bool skip_empty_heads = false;
};

// "FORM" chunks (AIFF, 8SVX, MAUD): big-endian sizes, padded. A head cut
// by the end of the file ends the walk: its missing bytes are no size.
constexpr ChunkLayout form_chunks(size_t window) { return {false, true, true, window, true}; }
// "RIFF" chunks (big-endian in "RIFX"), padded, ending as "FORM" chunks do.
constexpr ChunkLayout riff_chunks(bool little, size_t window) { return {little, true, true, window, true}; }
// The chunks inside a "LIST": the walk ends where a whole head no longer
// fits in the list.
constexpr ChunkLayout list_chunks(size_t window) { return {true, true, true, window, true}; }

// A bounded, forward-only walk over the chunks from `start`. Each step moves
// on by at least the 8-byte head, and no head at or past `bound` (the file's
// length, the enclosing chunk's end or a fixed header's size; never past
// kHeadBound) is read, so
// whatever the sizes say a walk reads at most one head per 8 bytes between
// start and bound.
class ChunkWalker {
public:
    enum Step {
        kChunk,  // a head was read: offset(), size() and bytes() describe it
        kEnd,    // the next head lies at or past the bound
        kUnread  // nothing could be read at the next head (offset())
    };
    static constexpr size_t kMaxWindow = 64;
    // A data location past INT_MAX is refused, and samples never start
    // before their chunk's head: a head past INT_MAX cannot lead to a
    // readable file, so none is looked for there, and a zero-filled stretch
    // of any length costs at most what 2 GiB of it does.
    static constexpr int64_t kHeadBound = int64_t(INT_MAX) + 1;

    ChunkWalker(int fd, int64_t start, int64_t bound, const ChunkLayout &layout);

    // Moves past the current chunk (none before the first call) and reads
    // the next head. After kEnd or kUnread the walk stays where it stopped.
    Step next();
    // What the last call of next() gave: after a loop on kChunk, kChunk means
    // the reader stopped the walk itself.
    Step last() const { return last_; }

    // The offset of the current head, or where the walk stopped.
    int64_t offset() const { return offset_; }
    // The offset of the current chunk's data.
    int64_t data() const { return offset_ + 8; }
    // The end of the current chunk's data, at most `limit`.
    int64_t data_end(int64_t limit) const {
        return offset_ + 8 + size_ < limit ? offset_ + 8 + size_ : limit;
    }
    // The size field, read unsigned.
    int64_t size() const { return size_; }
    // For a reader that knows the chunk's real extent better than its size
    // field; the next step uses it.
    void set_size(int64_t size) { size_ = size < 0 ? 0 : size; }
    // The `window` bytes from the head; zero past what was read.
    const unsigned char *bytes() const { return bytes_; }
    bool is(const char *tag) const { return tag_is(bytes_, tag); }

    // Why a walk ended at kEnd, for a reader that must say why the chunk it
    // looked for was not found. The last chunk read before the end (its
    // head's offset, tag and where its size says it ends); -1 before any.
    int64_t last_chunk_offset() const { return last_offset_; }
    const unsigned char *last_chunk_tag() const { return last_tag_; }
    int64_t last_chunk_end() const { return last_end_; }
    // The bound the walk was held to: the one given, or kHeadBound.
    int64_t bound() const { return bound_; }

private:
    int fd_;
    int64_t offset_;
    int64_t bound_;
    ChunkLayout layout_;
    int64_t size_ = 0;
    bool started_ = false;
    Step last_ = kChunk;
    unsigned char bytes_[kMaxWindow] = {};
    int64_t last_offset_ = -1;
    int64_t last_end_ = -1;
    unsigned char last_tag_[4] = {};

    int64_t past_empty_heads(int64_t offset, int64_t need) const;
    int64_t past_hole(int64_t offset) const;
};

// The walk over the chunks of a "FORM" or "RIFF" container, from `start` to
// the end of the file whatever the container's own size says: a recorder
// stopped before it wrote its final sizes leaves one that ends before the
// chunks it did write (or past the end of the file), and the chunks
// themselves are the better guide.
inline ChunkWalker container_chunks(int fd, int64_t start, const ChunkLayout &layout) {
    return ChunkWalker(fd, start, st.true_file_length, layout);
}

// The refusal of a container whose walk over container_chunks found no
// `tag` chunk, in the words "KIND header has no TAG chunk", and where the
// walk had to stop short of the end of the file, why: a chunk whose size
// runs past the end, a chunk head the end of the file cuts, or the furthest
// place samples may start. The location of the caller goes last. Returns
// -1.
int refuse_missing_chunk(const ChunkWalker &walk, const char *kind, const char *tag, const char *file,
                         int line, const char *func);

// True when the 8 bytes at `offset` are a chunk head: a tag of four
// printable characters and a size whose chunk data ends within the file's
// `length` (with its pad byte, or without it where it ends the file). A sound chunk whose size is 0 holds no sound
// where such a head follows its own; otherwise it is a stream's, never
// filled in, whose samples run to the end of the file. Samples seldom pass
// for a head: four printable bytes whose size, read as one, fits the file.
bool chunk_head_at(int fd, int64_t offset, int64_t length, bool little);

// A rate from a header value: 0 when not finite, negative or above
// INT_MAX, else truncated toward zero. No read leaves a negative rate.
int rate_from_double(double v);
// The same for an unsigned 32-bit field.
inline int rate_from_u32(uint32_t v) { return v > 0x7FFFFFFFu ? 0 : int(v); }
// The same for a signed field.
inline int rate_from_int(int64_t v) { return (v < 0 || v > 0x7FFFFFFF) ? 0 : int(v); }
// a * b, saturating at INT64_MAX for non-negative operands (and 0 when an
// operand is negative).
int64_t mul_sat(int64_t a, int64_t b);

// Readers of the main kinds used by the dispatcher, the other kinds and the
// size patch.
int read_aiff_header(int fd, int64_t base);
int read_riff_header(int fd);
int read_nist_header(int fd);
// The other kinds, tried after the IRCAM test. Returns 0 or
// -1 when a kind was found (the state filled), 1 when none matched.
int read_other_kinds(int fd);
// The "FORM"/"RIFF" containers of the other kinds.
int read_avi_header(int fd);
int read_soundfont_header(int fd);
int read_8svx_header(int fd);
int read_maud_header(int fd);
int read_csl_header(int fd);

// Puts every field of the header state but the file's length and the
// scratch buffer back to "nothing found yet".
void reset_state();

// The finishing step and the checks that make
// the state valid; 0 or -1 (after a message).
int finish_header(const char *reporter);

}  // namespace sfh

namespace sfh {
constexpr const char *base_name(const char *path) {
    const char *last = path;
    for (const char *p = path; *p; p++)
        if (*p == '/') last = p + 1;
    return last;
}
}  // namespace sfh

// The location suffix of every message: source file, line, function.
#define SFH_LOC sfh::base_name(__FILE__), __LINE__, __func__
