// Writes through legacy units (block writes and sfcopy) on WAVE and AIFF
// files laid out as recorders and editors leave them, with chunks and zero
// bytes around the sound, checked byte for byte against a small model of
// where a write inside, at or past the end of the sound lands, what it
// takes in as sound, what it is refused, and how a close grows the sizes;
// after the close, sox and sndfile-info read what the model says. Block
// reads and adds (through the get-in and add-out routines, a tape's too)
// are checked against the model's bytes, and so are sfclean's spans and
// what sfclean and resetamp refuse; files include sound chunks of size 0
// before a chunk (its pad byte missing where it ends the file), and files
// another program rewrites between two calls (moving the chunks, or cutting
// the file back, inside a frame too). NeXT/Sun files cut back after units
// wrote past their sound have a table of their own.
//
// Named cases first, then random sequences. A failing random sequence is
// printed with its seed and calls, and again cut down to as few calls and
// chunks as still fail (the first LEGACY_MODEL_CUT of each file kind, 8).
// LEGACY_MODEL_SEED=<seed> repeats one sequence, LEGACY_MODEL_RUNS=<n> sets
// how many run per file kind (70), and LEGACY_MODEL_KEEP=<folder> leaves
// each failing file there with the one the model expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diskunits.h"
#include "legacy_disk_fixture.h"
#include "sfl_test_util.h"
#include "table_test_support.h"

using table_test::call;

namespace {

using Rng = std::mt19937_64;
using ByteVec = std::vector<uint8_t>;

// Bytes per block write, and per block a copy moves.
constexpr size_t kBlock = size_t(nbytes);

int64_t uniform(Rng &rng, int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
}
bool chance(Rng &rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

uint32_t get32(const ByteVec &b, size_t at, bool little) {
    return little ? uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24)
                  : uint32_t(uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}
void put32(ByteVec &b, size_t at, uint32_t v, bool little) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (little ? 8 * i : 24 - 8 * i));
}

// A stretch of a laid-out file past its sound: a chunk with its head, or a
// run of zero bytes (no tag).
struct Stretch {
    size_t begin, end;
    std::string tag;
    bool zeros() const { return tag.empty(); }
};

// What another program does to the file between two calls, with the file
// still open on the units: cuts it back to the sound its header counted when
// the units opened it, or to the end of what they wrote, the sizes set to
// match; adds a chunk at its end; moves the format chunk to just after the
// sound, a chunk of the same length standing in its place; moves the last
// chunk past what the units wrote to just before the sound chunk; or cuts
// it back inside a frame of the sound, the sizes set to match.
enum class Change { CutToCounted, CutToWritten, Append, MoveFormat, MoveBefore, CutInsideFrame };

const char *changeName(Change c) {
    static const char *names[] = {"cut back to the sound counted at opening",
                                  "cut back to what was written",
                                  "a chunk added at the end",
                                  "the format chunk moved after the sound",
                                  "a chunk moved before the sound",
                                  "cut back inside a frame"};
    return names[int(c)];
}

// The bytes of a chunk `tag` whose body holds `size` random bytes drawn from
// `rng` (an APPL's signature and a LIST's INFO list where they fit), its
// size field `declared` when not 0, and a pad byte after an odd body.
ByteVec chunkBytes(const std::string &tag, size_t size, size_t declared, bool wave, Rng &rng) {
    ByteVec piece(8 + size, 0);
    std::memcpy(piece.data(), tag.data(), 4);
    put32(piece, 4, uint32_t(declared ? declared : size), wave);
    for (size_t k = 8; k < piece.size(); ++k) piece[k] = uint8_t(uniform(rng, 1, 255));
    if (tag == "APPL" && size >= 4) std::memcpy(piece.data() + 8, "abcd", 4);
    if (tag == "LIST" && size >= 12) {
        std::memcpy(piece.data() + 8, "INFOISFT", 8);
        put32(piece, 16, uint32_t(size - 12), wave);
        for (size_t k = 20; k < piece.size(); ++k) piece[k] = uint8_t('a' + piece[k] % 26);
    }
    if ((size & 1) && !declared) piece.push_back(0);
    return piece;
}

// The file as the legacy layer must leave it after each call. `end` is the
// sound's end: where the sound chunk's size puts it at first, then past
// everything a write took into the sound.
struct Model {
    bool wave = true;
    int channels = 1;
    ByteVec bytes;
    size_t head = 0;  // the sound chunk's head
    size_t data = 0;  // its first sample byte
    size_t end = 0;
    size_t counted = 0;          // the sound's end as the header counted it when the units opened the file
    size_t format = 0;           // the format chunk's head
    size_t comm = 0;             // an AIFF's COMM head
    std::vector<Stretch> after;  // from the first sound end to the end of the file, as laid out
    bool wrote = false;
    // Another program moved the sound or the format chunk from where the
    // units found them: nothing is written into the file any more, not even
    // within the sound, samples end at `counted`, and the close writes no
    // size.
    bool moved = false;
    bool stream = false;   // a sound chunk of size 0 whose samples run to the end of the file
    size_t tapeFrame = 0;  // the first frame of the block the tape unit reads next

    size_t frame() const { return 2 * size_t(channels); }
    size_t frames() const { return end > data ? (end - data) / frame() : 0; }
    bool isFormat(const std::string &tag) const { return tag == (wave ? "fmt " : "COMM"); }
    std::string tagAt(size_t at) const {
        return at + 4 <= bytes.size()
                   ? std::string(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + 4))
                   : "";
    }

    // Whether a write ending at `e` would reach a format chunk past the
    // sound, or is made at all in a file whose chunks were moved.
    bool refuses(size_t e) const {
        if (moved) return true;
        if (e <= end) return false;
        for (const Stretch &s : after)
            if (s.begin >= end && s.begin < e && isFormat(s.tag)) return true;
        return false;
    }
    // Whether a write ending at `e` ends just where a run of zeros that a
    // chunk follows begins: whether that run is then taken in is left
    // open, so no such write is made.
    bool unclear(size_t e) const {
        if (moved || e <= end) return false;
        for (const Stretch &s : after)
            if (s.zeros() && s.begin == e && s.end < bytes.size()) return true;
        return false;
    }

    // Writes `src` at p; false, changing nothing, when it is refused.
    bool write(size_t p, const ByteVec &src) {
        const size_t e = p + src.size();
        if (refuses(e)) return false;
        if (e > end) {
            const size_t length = bytes.size();
            const size_t gap = std::min(p, length);
            if (end < gap) std::fill(bytes.begin() + ptrdiff_t(end), bytes.begin() + ptrdiff_t(gap), 0);
            if (e > length) bytes.resize(e, 0);
            size_t reached = e;
            if (e < length)
                for (const Stretch &s : after) {
                    if (s.begin >= e || s.end <= e) continue;
                    if (!s.zeros()) {
                        // A chunk the write ends in is taken in whole.
                        const size_t stop = std::min(s.end, length);
                        std::fill(bytes.begin() + ptrdiff_t(e), bytes.begin() + ptrdiff_t(stop), 0);
                        reached = stop;
                    } else if (s.end < length) {
                        reached = s.end;  // so is the rest of a run of zeros a chunk follows
                    }
                    break;
                }
            end = reached;
        }
        // Within what the units wrote past the end of a file cut back since,
        // the hole before the write reads as zeros.
        if (e > bytes.size()) bytes.resize(e, 0);
        std::copy(src.begin(), src.end(), bytes.begin() + ptrdiff_t(p));
        wrote = true;
        return true;
    }

    // Where the samples end to a read: the sound's end, or once the chunks
    // were moved the end of the sound counted at opening (nothing written
    // past it is read), never past the end of the file, and always at the
    // end of a whole frame.
    size_t samplesEnd() const {
        const size_t stop = std::min(moved ? counted : end, bytes.size());
        return stop > data ? data + (stop - data) / frame() * frame() : stop;
    }
    // The bytes of up to `want` frames of sound from byte p, as a copy reads them.
    ByteVec read(size_t p, size_t want) const {
        const size_t stop = samplesEnd();
        const size_t have = p < stop ? (stop - p) / frame() : 0;
        const size_t n = std::min(want, have) * frame();
        return ByteVec(bytes.begin() + ptrdiff_t(p), bytes.begin() + ptrdiff_t(p + n));
    }
    // The `n` bytes a block read from byte p holds: the sound's bytes, and
    // silence past its end (past a chunk's head as past the end of the file,
    // and over a frame the end or a cut splits).
    ByteVec blockRead(size_t p, size_t n) const {
        const size_t stop = samplesEnd();
        ByteVec b(n, 0);
        for (size_t i = p; i < std::min(p + n, stop); ++i) b[i - p] = bytes[i];
        return b;
    }

    // sfclean of `frames` frames from frame `start`, zeroing the channels
    // whose bit `mask` sets: 0 when the span lies within the sound, -1 when
    // it runs past its end (cleaned up to there) or the chunks were moved
    // (nothing cleaned); 1 when the outcome is left open: where the sound
    // ends to a clean once units wrote past what the header counted, in a
    // file cut back inside the span, or inside a frame.
    int clean(size_t start, size_t frames, unsigned mask) {
        if (moved) return -1;
        const size_t F = frame(), s = data + start * F, e = s + frames * F;
        size_t stop = e;
        if (e > counted || e > bytes.size()) {
            if (end != counted || counted > bytes.size() || (counted - data) % F) return 1;
            stop = counted;
        }
        for (size_t at = s; at + 2 <= stop; at += 2)
            if ((mask >> ((at - data) / 2 % size_t(channels))) & 1) bytes[at] = bytes[at + 1] = 0;
        return e > stop ? -1 : 0;
    }

    // What a close leaves: each size grown to count the sound up to `end`,
    // or up to the end of the file when that comes first.
    void close() {
        if (!wrote || moved) return;
        auto grow = [this](size_t at, uint64_t v) {
            if (v > get32(bytes, at, wave)) put32(bytes, at, uint32_t(v), wave);
        };
        const size_t e = std::min(end, bytes.size());
        grow(head + 4, e - (head + 8));
        if (!wave) grow(comm + 10, e > data ? (e - data) / frame() : 0);
        grow(4, e - 8);
        wrote = false;
    }

    // Whether the sound and the format chunk lie where the units found them.
    bool inPlace() const {
        return tagAt(head) == (wave ? "data" : "SSND") && (format == 0 || isFormat(tagAt(format)));
    }

    // What another program leaves of the file after `change` (for Append, a
    // chunk `tag` of `size` random body bytes drawn from `fill`, or a copy of
    // the format chunk); false, changing nothing, when the file as it stands
    // gives the change nothing to do.
    bool rewrite(Change change, const std::string &tag, size_t size, uint64_t fill) {
        const size_t length = bytes.size();
        ByteVec f = bytes;
        switch (change) {
        case Change::CutToCounted:
        case Change::CutToWritten:
        case Change::CutInsideFrame: {
            // A cut inside a frame falls `size` bytes past the first sample.
            const size_t cut = change == Change::CutToCounted   ? counted
                               : change == Change::CutToWritten ? end
                                                                : data + size;
            // (Cutting off a format chunk after the sound is no such rewrite.)
            if (cut <= data || cut > length || format > head) return false;
            // (Nor is cutting a stream, whose sound its size does not count, nor
            // a cut past the sound, which would grow its size over what follows.)
            if (change == Change::CutInsideFrame &&
                (stream || cut >= std::min(end, length) || (cut - data) % frame() == 0))
                return false;
            f.resize(cut);
            put32(f, head + 4, uint32_t(cut - (head + 8)), wave);
            if (!wave) put32(f, comm + 10, uint32_t((cut - data) / frame()), wave);
            std::vector<Stretch> kept;
            for (Stretch s : after)
                if (s.begin < cut) {
                    s.end = std::min(s.end, cut);
                    kept.push_back(s);
                }
            after = kept;
            break;
        }
        case Change::Append: {
            // (Whether a stream's samples then run over the chunk is left open,
            // and so is where a chunk laid after a last one whose pad byte is
            // missing begins.)
            if (end > length || stream || (length & 1)) return false;
            ByteVec piece;
            if (isFormat(tag)) {
                const size_t n = get32(bytes, format + 4, wave);
                piece.assign(bytes.begin() + ptrdiff_t(format),
                             bytes.begin() + ptrdiff_t(format + 8 + n + (n & 1)));
            } else {
                Rng rng(fill);
                piece = chunkBytes(tag, size, 0, wave, rng);
            }
            f.insert(f.end(), piece.begin(), piece.end());
            after.push_back({length, f.size(), tag});
            break;
        }
        case Change::MoveFormat: {
            if (format == 0 || format > head) return false;
            const size_t n = get32(bytes, format + 4, wave), length8 = 8 + n + (n & 1);
            const size_t sound = get32(bytes, head + 4, wave), at = head + 8 + sound + (sound & 1);
            if (at > length) return false;
            const ByteVec moving(bytes.begin() + ptrdiff_t(format),
                                 bytes.begin() + ptrdiff_t(format + length8));
            std::fill(f.begin() + ptrdiff_t(format), f.begin() + ptrdiff_t(format + length8), 0);
            std::memcpy(f.data() + format, wave ? "JUNK" : "APPL", 4);
            put32(f, format + 4, uint32_t(n), wave);
            if (!wave && n >= 4) std::memcpy(f.data() + format + 8, "abcd", 4);
            f.insert(f.begin() + ptrdiff_t(at), moving.begin(), moving.end());
            break;
        }
        case Change::MoveBefore: {
            const Stretch *last = nullptr;
            for (const Stretch &s : after)
                if (!s.zeros() && !isFormat(s.tag) && s.begin >= end && s.end <= length) last = &s;
            if (!last) return false;
            const ByteVec moving(bytes.begin() + ptrdiff_t(last->begin),
                                 bytes.begin() + ptrdiff_t(last->end));
            f.erase(f.begin() + ptrdiff_t(last->begin), f.begin() + ptrdiff_t(last->end));
            f.insert(f.begin() + ptrdiff_t(head), moving.begin(), moving.end());
            break;
        }
        }
        put32(f, 4, uint32_t(f.size() - 8), wave);
        bytes = f;
        moved = moved || !inPlace();
        return true;
    }
};

// One piece of a layout, in file order: a chunk (`tag`), a run of `size`
// zero bytes (no tag), or `size` bytes of samples (tag "~", the first not a
// printable one). The size of a chunk the test writes is its body's (a pad
// byte follows an odd one), and its size field says so unless `declared`
// says otherwise (and then no pad byte follows: a `declared` equal to an
// odd size is a chunk whose pad byte is missing); the sound's ("data",
// "SSND") is its frames, and a sound of 0 frames is a head alone whose size
// is 0; sox's own chunks ("fmt ", "COMM", "COMT") are as sox wrote them.
struct Item {
    std::string tag;
    size_t size = 0;
    size_t declared = 0;
};

// A file: its kind, its pieces, and the seed of its samples and chunk bodies.
struct Layout {
    bool wave = true;
    int channels = 1;
    std::vector<Item> items;
    uint64_t fill = 1;
    bool isSound(const Item &i) const { return i.tag == (wave ? "data" : "SSND"); }
    bool isFormat(const Item &i) const { return i.tag == (wave ? "fmt " : "COMM"); }
};

// A laid-out file: the model of its bytes, and what to print about it.
struct Laid {
    Model model;
    std::string text;
};

// The chunks of a RIFF or FORM file sox wrote, by tag, with their heads.
std::map<std::string, ByteVec> chunksByTag(const ByteVec &file, bool little) {
    std::map<std::string, ByteVec> chunks;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t size = get32(file, at + 4, little);
        const size_t stop = std::min(file.size(), at + 8 + size + (size & 1));
        chunks[std::string(reinterpret_cast<const char *>(file.data() + at), 4)] =
            ByteVec(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(stop));
        at = stop;
    }
    return chunks;
}

// The frames soxi counts in `path`; empty when it cannot read it.
std::string soxFrames(const std::string &path) {
    std::string out;
    if (sfltest::run({"soxi", "-s", path}, &out) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The lines `lines` with the name `name` replaced, so that a line that
// names one file names any.
std::vector<std::string> unnamed(std::vector<std::string> lines, const std::string &name) {
    for (std::string &line : lines)
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name))
            line.replace(at, name.size(), "FILE");
    return lines;
}

// Where two files differ: their lengths and the first few ranges of bytes.
std::string difference(const ByteVec &expected, const ByteVec &actual) {
    std::ostringstream out;
    out << "expected " << expected.size() << " bytes, have " << actual.size() << "; differ at";
    const size_t n = std::min(expected.size(), actual.size());
    int ranges = 0;
    for (size_t i = 0; i < n && ranges < 4; ++i) {
        if (expected[i] == actual[i]) continue;
        size_t j = i;
        while (j < n && (expected[j] != actual[j] || (j + 8 < n && expected[j + 8] != actual[j + 8]))) ++j;
        out << " [" << i << ", " << j << ")";
        if (ranges++ == 0) {
            out << " (expected";
            for (size_t k = i; k < std::min(j, i + 8); ++k) out << " " << int(expected[k]);
            out << ", have";
            for (size_t k = i; k < std::min(j, i + 8); ++k) out << " " << int(actual[k]);
            out << ")";
        }
        i = j;
    }
    if (ranges == 0) out << " none of their common bytes";
    return out.str();
}

// A unit's part in a sequence: the source file's unit, one of the two on
// the file written, or a tape unit reading it.
enum Role { Source, First, Second, Tape };

// A call: block writes through a unit's wipe-out routine from `outFrame`
// (`frames` frames, the last partial block not written), sfcopy, a block
// read of `frames` frames through the get-in routine (a tape's from where
// it stands), adding to `frames` frames through the add-out routine (whole
// blocks written back, as block writes are), another program rewriting the
// file, sfclean of `frames` frames from `outFrame` (the channels whose bit
// `values` sets), or sfclean or resetamp of the whole file.
enum class Kind { Copy, Blocks, Read, Add, Rewrite, Clean, CleanAll, ResetAmp };

struct Op {
    Kind kind = Kind::Copy;
    Role in = Source, out = First;
    size_t inFrame = 0, outFrame = 0, frames = 0;
    uint64_t values = 0;  // the seed of the samples written or added, or of an added chunk's body
    Change change = Change::Append;
    std::string tag;  // the chunk a rewrite adds, with `size` bytes of body
    size_t size = 0;
    std::string text() const {
        static const char *names[] = {"src", "A", "B", "tape"};
        std::ostringstream s;
        switch (kind) {
        case Kind::Blocks:
        case Kind::Add:
            s << (kind == Kind::Add ? "add " : "blocks ") << names[out] << "@" << outFrame << " x" << frames;
            break;
        case Kind::Read:
            s << "read " << names[out];
            if (out != Tape) s << "@" << outFrame;
            s << " x" << frames;
            break;
        case Kind::Rewrite:
            s << "rewritten: " << changeName(change);
            if (change == Change::Append) s << " (" << tag << ", " << size << " bytes)";
            if (change == Change::CutInsideFrame) s << " (" << size << " bytes past the first sample)";
            break;
        case Kind::Clean:
            s << "sfclean " << names[out] << "@" << outFrame << " x" << frames << " channels " << values;
            break;
        case Kind::CleanAll:
            s << "sfclean " << names[out];
            break;
        case Kind::ResetAmp:
            s << "resetamp " << names[out];
            break;
        default:
            s << "sfcopy " << names[in] << "@" << inFrame << " -> " << names[out] << "@" << outFrame << " x"
              << frames;
        }
        return s.str();
    }
};

Op copy(Role in, size_t inFrame, Role out, size_t outFrame, size_t frames) {
    Op op;
    op.in = in, op.out = out, op.inFrame = inFrame, op.outFrame = outFrame, op.frames = frames;
    return op;
}
Op blocks(Role out, size_t outFrame, size_t frames, uint64_t values = 7) {
    Op op;
    op.kind = Kind::Blocks, op.out = out, op.outFrame = outFrame, op.frames = frames, op.values = values;
    return op;
}
Op readBlocks(Role who, size_t frame, size_t frames) {
    Op op = blocks(who, frame, frames);
    op.kind = Kind::Read;
    return op;
}
Op addBlocks(Role who, size_t frame, size_t frames, uint64_t values = 5) {
    Op op = blocks(who, frame, frames, values);
    op.kind = Kind::Add;
    return op;
}
Op rewrite(Change change, const std::string &tag = "", size_t size = 0, uint64_t fill = 3) {
    Op op;
    op.kind = Kind::Rewrite, op.change = change, op.tag = tag, op.size = size, op.values = fill;
    return op;
}
// Another program cuts the file back `bytes` bytes past its first sample.
Op cutInside(size_t bytes) { return rewrite(Change::CutInsideFrame, "", bytes); }
// sfclean of a span through `who`, the channels whose bit `mask` sets zeroed.
Op clean(Role who, size_t frame, size_t frames, unsigned mask = 1) {
    Op op = blocks(who, frame, frames, mask);
    op.kind = Kind::Clean;
    return op;
}
// sfclean or resetamp of the whole file through `who`.
Op whole(Kind kind, Role who) {
    Op op;
    op.kind = kind, op.out = who;
    return op;
}

// The frames a block write gives its unit, as 16-bit values.
std::vector<int16_t> blockValues(uint64_t seed, size_t samples) {
    Rng rng(seed);
    std::vector<int16_t> v(samples);
    for (int16_t &s : v) s = int16_t(uniform(rng, -32767, 32767));
    return v;
}

ByteVec encode(const std::vector<int16_t> &v, size_t from, size_t n, bool little) {
    ByteVec b(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t s = uint16_t(v[from + i]);
        b[2 * i + (little ? 0 : 1)] = uint8_t(s & 255);
        b[2 * i + (little ? 1 : 0)] = uint8_t(s >> 8);
    }
    return b;
}
int16_t sampleAt(const ByteVec &b, size_t at, bool little) {
    return int16_t(little ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1]);
}

// What a call does to the models of the file written and the source file:
// whether a copy's output or a block was refused, and whether a copy's
// input ran short; for a read, the samples it gives, and for an add, the
// values added (each of 1 to 1000 against the sign of the sample read,
// so that no sum leaves 16 bits). `open` marks a call whose outcome the
// behaviour leaves open, which is never made: a copy with nothing to copy
// from an input that holds sound, a copy whose input holds nothing but
// whose span would be refused, a short copy whose whole asked-for span
// would be refused where what it holds is not, a write ending where a run
// of zeros that a chunk follows begins, a rewrite the file gives nothing
// to do, a clean the model leaves open (Model::clean), and sfclean or
// resetamp of the whole file but after the chunks were moved.
struct Outcome {
    bool refused = false, shortInput = false, open = false;
    std::vector<int16_t> values;
    std::string text;  // what the model did, for a failure message
};

Outcome play(const Op &op, Model &target, const Model &source) {
    Outcome o;
    const size_t F = target.frame(), endBefore = target.end, perBlock = kBlock / F;
    const size_t channels = size_t(target.channels);
    auto say = [&](size_t p, size_t e) {
        std::ostringstream t;
        t << "bytes " << p << " to " << e << (o.refused ? " refused" : "") << ", sound end " << endBefore;
        if (target.end != endBefore) t << " then " << target.end;
        o.text = t.str();
    };
    switch (op.kind) {
    case Kind::Clean: {
        const int r = target.clean(op.outFrame, op.frames, unsigned(op.values));
        o.open = r > 0;
        o.refused = r < 0;
        say(target.data + op.outFrame * F, target.data + (op.outFrame + op.frames) * F);
        if (target.moved) o.text += ", the chunks moved";
        return o;
    }
    case Kind::CleanAll:
    case Kind::ResetAmp:
        // A header rewrite the model does not follow: only a refusal is made.
        o.open = !target.moved;
        o.refused = true;
        o.text = "refused: the chunks moved";
        return o;
    case Kind::Rewrite:
        o.open = !target.rewrite(op.change, op.tag, op.size, op.values);
        o.text =
            target.moved ? "the chunks no longer lie where the units found them" : "the chunks lie in place";
        return o;
    case Kind::Read: {
        const size_t first = op.out == Tape ? target.tapeFrame : op.outFrame;
        const ByteVec b = target.blockRead(target.data + first * F, op.frames * F);
        for (size_t i = 0; i < op.frames * channels; ++i) o.values.push_back(sampleAt(b, 2 * i, target.wave));
        // The get-in routine reads the next block as it finishes one.
        if (op.out == Tape) target.tapeFrame += perBlock * (1 + op.frames / perBlock);
        say(target.data + first * F, target.data + (first + op.frames) * F);
        return o;
    }
    case Kind::Blocks:
    case Kind::Add: {
        const std::vector<int16_t> v = blockValues(op.values, op.frames * channels);
        Rng added(op.values);
        for (size_t b = 0; b * perBlock < op.frames && !o.refused; ++b) {
            const size_t p = target.data + (op.outFrame + b * perBlock) * F;
            const size_t n = std::min(perBlock, op.frames - b * perBlock) * channels;
            std::vector<int16_t> block(v.begin() + ptrdiff_t(b * perBlock * channels),
                                       v.begin() + ptrdiff_t(b * perBlock * channels + n));
            if (op.kind == Kind::Add) {
                const ByteVec r = target.blockRead(p, kBlock);
                block.resize(kBlock / 2);
                for (size_t i = 0; i < block.size(); ++i) {
                    const int16_t was = sampleAt(r, 2 * i, target.wave);
                    int16_t plus = 0;
                    if (i < n) {
                        const int64_t size = uniform(added, 1, 1000);
                        plus = int16_t(was >= 0 ? -size : size);
                        o.values.push_back(plus);
                    }
                    block[i] = int16_t(was + plus);
                }
            }
            if (n * 2 < kBlock) break;  // a partial block is not written
            if (target.unclear(p + kBlock)) {
                o.open = true;
                break;
            }
            o.refused = !target.write(p, encode(block, 0, kBlock / 2, target.wave));
            say(target.data + op.outFrame * F, p + kBlock);
        }
        return o;
    }
    default:
        break;
    }
    const Model &in = op.in == Source ? source : target;
    const ByteVec bytes = in.read(in.data + op.inFrame * F, op.frames);
    const size_t p = target.data + op.outFrame * F;
    o.shortInput = bytes.size() < op.frames * F;
    // An input with no sound at all reads nothing wherever it is asked.
    o.open = bytes.empty() ? in.frames() > 0 || target.refuses(p + op.frames * F)
                           : target.unclear(p + bytes.size()) ||
                                 target.refuses(p + bytes.size()) != target.refuses(p + op.frames * F);
    if (!o.open && !bytes.empty()) o.refused = !target.write(p, bytes);
    say(p, p + bytes.size());
    if (o.shortInput) o.text += ", the input holding " + std::to_string(bytes.size() / F) + " frames";
    return o;
}

// A sequence: the file written and the source file, the units on them and
// the calls.
struct Sequence {
    std::string name;
    Layout target, source;
    bool twoUnits = false, tape = false;
    int a = 1, b = 2, t = 3;
    std::vector<Op> ops;
};

class LegacyDiskModel : public LegacyDisk {
protected:
    void SetUp() override {
        LegacyDisk::SetUp();
        if (!sfltest::have_tool("sox") || !sfltest::have_tool("soxi") || !sfltest::have_tool("sndfile-info"))
            GTEST_SKIP() << "sox or sndfile-info missing";
    }

    // What sox writes for `frames` frames of a tone, made once.
    ByteVec soxFile(bool wave, int channels, size_t frames) {
        const auto key = std::make_tuple(wave, channels, frames);
        auto found = made_.find(key);
        if (found != made_.end()) return found->second;
        const std::string p = dir.file(wave ? "sox.wav" : "sox.aiff");
        EXPECT_TRUE(sox({"-r", "8000", "-n", "-c", std::to_string(channels), "-b", "16", p, "synth",
                         std::to_string(frames) + "s", "sine", "440"}));
        return made_[key] = sfltest::read_file(p);
    }

    // The bytes of `layout`: sox's chunks, the sound with random samples
    // (so that a misplaced byte shows), the test's chunks with random
    // bodies, and the container's size counting it all.
    Laid build(const Layout &layout) {
        const bool wave = layout.wave;
        size_t frames = 0;
        for (const Item &i : layout.items)
            if (layout.isSound(i)) frames = i.size;
        // An empty sound takes its format chunk from a file sox wrote with sound.
        const ByteVec made = soxFile(wave, layout.channels, frames ? frames : 400);
        std::map<std::string, ByteVec> sox = chunksByTag(made, wave);
        Rng rng(layout.fill);
        auto randomBytes = [&rng](ByteVec &b, size_t from) {
            for (size_t k = from; k < b.size(); ++k) b[k] = uint8_t(uniform(rng, 1, 255));
        };
        Laid laid;
        Model &m = laid.model;
        m.wave = wave;
        m.channels = layout.channels;
        ByteVec &f = m.bytes;
        f.assign(made.begin(), made.begin() + 12);
        std::ostringstream text;
        text << (wave ? "WAVE " : "AIFF ") << layout.channels << " ch:";
        bool past = false;
        for (const Item &i : layout.items) {
            ByteVec piece;
            if (i.tag.empty()) {
                piece.assign(i.size, 0);
            } else if (i.tag == "~") {
                piece.assign(i.size, 1);
                randomBytes(piece, 1);
            } else if (layout.isSound(i) && frames == 0) {
                piece.assign(8, 0);
                std::memcpy(piece.data(), i.tag.data(), 4);
                m.head = f.size();
                m.data = m.head + (wave ? 8 : 16);
            } else if (layout.isSound(i) || sox.count(i.tag)) {
                piece = sox[i.tag];
                if (layout.isSound(i)) {
                    m.head = f.size();
                    m.data = m.head + (wave ? 8 : 16);
                    randomBytes(piece, m.data - m.head);
                }
            } else {
                piece = chunkBytes(i.tag, i.size, i.declared, wave, rng);
            }
            text << " ";
            for (char c : i.tag.empty() ? std::string("zeros") : i.tag)
                text << (c >= 0x20 && c <= 0x7e ? c : '?');
            text << "@" << f.size() << "+" << piece.size();
            if (layout.isFormat(i)) m.format = f.size();
            if (i.tag == "COMM") m.comm = f.size();
            const size_t at = f.size();
            f.insert(f.end(), piece.begin(), piece.end());
            if (layout.isSound(i)) {
                m.end = f.size();
                past = true;
            } else if (past && i.tag.empty() && !m.after.empty() && m.after.back().zeros()) {
                m.after.back().end = f.size();
            } else if (past) {
                m.after.push_back({at, f.size(), i.tag});
            }
        }
        if (frames == 0) {
            if (m.comm) put32(f, m.comm + 10, 0, false);
            // A size of 0 holds no sound where a chunk head follows the
            // sound chunk's head: 4 printable tag bytes and a size that ends
            // the chunk (with its pad byte) within the file, or without its
            // pad byte exactly at the end of the file, as some writers leave
            // a last chunk. Anything else is a stream, whose samples run to
            // the end of the file.
            const size_t next = m.head + 8, length = f.size();
            bool chunk = next + 8 <= length;
            for (size_t k = 0; chunk && k < 4; ++k) chunk = f[next + k] >= 0x20 && f[next + k] <= 0x7e;
            if (chunk) {
                const size_t n = get32(f, next + 4, wave);
                chunk = next + 8 + n + (n & 1) <= length || next + 8 + n == length;
            }
            if (!chunk) {
                m.stream = true;
                m.end = std::max(length, m.data);
                m.after.clear();
            }
        }
        m.counted = m.end;
        put32(f, 4, uint32_t(f.size() - 8), wave);
        text << " (samples from " << m.data << ", sound end " << m.end << ", length " << f.size() << ")";
        laid.text = text.str();
        return laid;
    }

    std::string describe(const Sequence &s) {
        std::ostringstream out;
        out << s.name << "\n  file:   " << build(s.target).text << "\n  source: " << build(s.source).text
            << "\n  units: source 0, A " << s.a;
        if (s.twoUnits) out << ", B " << s.b;
        if (s.tape) out << ", tape " << s.t;
        for (size_t i = 0; i < s.ops.size(); ++i) out << "\n  " << i << ": " << s.ops[i].text();
        return out.str();
    }

    // Another program's rewrite: the file's bytes replaced in place, so that
    // the units' descriptors see them.
    static bool replaceInPlace(const std::string &path, const ByteVec &bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return false;
        bool ok = ftruncate(fd, off_t(bytes.size())) == 0;
        for (size_t done = 0; ok && done < bytes.size();) {
            const ssize_t w = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            ok = w > 0;
            done += ok ? size_t(w) : 0;
        }
        return ::close(fd) == 0 && ok;
    }

    // Runs `s` on the engine against the models: the first way the file
    // differs from the model, or nothing; "open" when one of its calls has
    // an outcome the behaviour leaves open (a cut-down sequence may). sox
    // and sndfile-info are asked after the close with `tools`, when they
    // read the file as it was laid out (and no other program rewrote it).
    std::string run(const Sequence &s, bool tools) {
        capture([] { closesf_noexit(); });
        const Laid target = build(s.target), source = build(s.source);
        Model m = target.model;
        const int unit[] = {0, s.a, s.b, s.t};
        const std::string path = dir.file(s.target.wave ? "t.wav" : "t.aiff");
        const std::string sourcePath = dir.file(s.target.wave ? "s.wav" : "s.aiff");
        if (!sfltest::write_file(path, m.bytes) || !sfltest::write_file(sourcePath, source.model.bytes))
            return "cannot write the files";
        // sox and sndfile-info stop at zero bytes before the sound or the
        // format chunk.
        bool zerosFirst = false, sound = false, format = false;
        for (const Item &i : s.target.items) {
            zerosFirst = zerosFirst || (i.tag.empty() && !(sound && format));
            sound = sound || s.target.isSound(i);
            format = format || s.target.isFormat(i);
        }
        tools = tools && !zerosFirst;
        for (const Op &op : s.ops) tools = tools && op.kind != Kind::Rewrite;
        std::string refused;
        const std::string opening = capture([&] {
            if (call(m_open, {sourcePath.c_str(), 0, 0}) != 0)
                refused = "the source does not open on unit 0";
            else if (call(m_open, {path.c_str(), s.a, 2}) != 0)
                refused = "the file does not open on unit A";
            else if (s.twoUnits && call(m_open, {path.c_str(), s.b, 2}) != 0)
                refused = "the file does not open on unit B";
            else if (s.tape && call(m_open, {path.c_str(), s.t, 0, 1}) != 0)
                refused = "the file does not open on the tape";
        });
        if (!refused.empty()) return refused + ", saying: " + opening;

        for (size_t i = 0; i < s.ops.size(); ++i) {
            const Op &op = s.ops[i];
            const Outcome o = play(op, m, source.model);
            if (o.open) return "open";
            const std::string after =
                "after call " + std::to_string(i) + " (" + op.text() + ": " + o.text + "): ";
            const int u = unit[op.out];
            const size_t channels = size_t(m.channels);
            if (op.kind == Kind::Rewrite) {
                if (!replaceInPlace(path, m.bytes)) return after + "cannot rewrite the file";
            } else if (op.kind == Kind::Read) {
                const double length = setnote(-float(op.outFrame), -float(op.frames), u);
                if (length != double(op.frames)) return after + "setnote gave " + std::to_string(length);
                std::string wrong;
                for (size_t f = 0; f < op.frames && wrong.empty(); ++f) {
                    float frame[2];
                    if (legacy_unit(u)->getinpointer(frame, u) < 0) wrong = "the get-in routine failed";
                    for (size_t c = 0; c < channels && wrong.empty(); ++c)
                        if (frame[c] != float(o.values[f * channels + c]))
                            wrong = "channel " + std::to_string(c) + " gave " +
                                    std::to_string(int(frame[c])) + ", expected " +
                                    std::to_string(o.values[f * channels + c]);
                    if (!wrong.empty()) wrong = "read frame " + std::to_string(f) + " of the call: " + wrong;
                }
                if (!wrong.empty()) return after + wrong;
            } else if (op.kind == Kind::Blocks || op.kind == Kind::Add) {
                const double length = setnote(-float(op.outFrame), -float(op.frames), u);
                if (length != double(op.frames)) return after + "setnote gave " + std::to_string(length);
                const std::vector<int16_t> v =
                    op.kind == Kind::Add ? o.values : blockValues(op.values, op.frames * size_t(m.channels));
                int64_t failedAt = -1;
                capture([&] {
                    for (size_t f = 0; f < op.frames && failedAt < 0; ++f) {
                        float frame[2];
                        for (size_t c = 0; c < channels; ++c) {
                            const size_t k = f * channels + c;
                            frame[c] = k < v.size() ? float(v[k]) : 0.0f;
                        }
                        LegacyUnit *lu = legacy_unit(u);
                        const int r =
                            op.kind == Kind::Add ? lu->addoutpointer(frame, u) : lu->wipeoutpointer(frame, u);
                        if (r != 0) failedAt = int64_t(f);
                    }
                });
                const char *routine = op.kind == Kind::Add ? "add-out" : "wipe-out";
                if ((failedAt >= 0) != o.refused)
                    return after + (o.refused ? "a refused block did not fail the " + std::string(routine) +
                                                    " routine"
                                              : "the " + std::string(routine) + " routine failed at frame " +
                                                    std::to_string(failedAt));
                if (o.refused) m.close();  // the failure closes every unit
            } else if (op.kind == Kind::Clean || op.kind == Kind::CleanAll || op.kind == Kind::ResetAmp) {
                double r = 0;
                const double start = -double(op.outFrame), frames = -double(op.frames);
                const double left = double(op.values & 1), right = double((op.values >> 1) & 1);
                const std::string text = capture([&] {
                    if (op.kind == Kind::ResetAmp)
                        r = call(m_resetamp, {u});
                    else if (op.kind == Kind::CleanAll)
                        r = call(m_clean, {u});
                    else if (channels == 1)
                        r = call(m_clean, {u, start, frames, left});
                    else
                        r = call(m_clean, {u, start, frames, left, right});
                });
                const std::string diff = differs(path, m);
                if (!diff.empty())
                    return after + diff + "; it returned " + std::to_string(int(r)) + ", saying: " + text;
                if (r != (o.refused ? -1 : 0))
                    return after + "it returned " + std::to_string(int(r)) + ", expected " +
                           (o.refused ? "-1" : "0") + ", saying: " + text;
                // Refused for chunks moved before it says what it would clean.
                if (m.moved && text.find("Clean ") != std::string::npos)
                    return after + "refused after it said: " + text;
            } else {
                double r = 0;
                const std::string text = capture([&] {
                    r = call(m_sfcopy, {unit[op.in], unit[op.out], -double(op.inFrame), -double(op.outFrame),
                                        -double(op.frames)});
                });
                // Where it wrote first: that says more than what it returned.
                const std::string diff = differs(path, m);
                if (!diff.empty())
                    return after + diff + "; sfcopy returned " + std::to_string(int(r)) + ", saying: " + text;
                const bool eof = text.find("Apparent eof on input") != std::string::npos;
                const bool completed = text.find("Copy completed") != std::string::npos;
                const double expected = o.refused || o.shortInput ? -1 : 0;
                if (r != expected || completed != (!o.refused && !o.shortInput) ||
                    (!o.refused && eof != o.shortInput))
                    return after + "sfcopy returned " + std::to_string(int(r)) + ", expected " +
                           std::to_string(int(expected)) + (o.refused ? " (refused)" : "") +
                           (o.shortInput ? " (input short)" : "") + ", saying: " + text;
            }
            const std::string diff = differs(path, m);
            if (!diff.empty()) return after + diff;
            if ((op.kind == Kind::Blocks || op.kind == Kind::Add) && o.refused) break;
        }
        const std::string closing = capture([] { closesf_noexit(); });
        m.close();
        const std::string diff = differs(path, m);
        if (!diff.empty())
            return "after the close: " + diff + (closing.empty() ? "" : "; the close said: " + closing);
        if (!tools) return "";
        // The file as laid out is asked only when the one written gives
        // reason: each tool costs a process.
        const std::string laidOut = dir.file(s.target.wave ? "laid.wav" : "laid.aiff");
        if (!sfltest::write_file(laidOut, target.model.bytes)) return "cannot write the files";
        const std::string frames = soxFrames(path);
        if (frames != std::to_string(m.frames()) &&
            soxFrames(laidOut) == std::to_string(target.model.frames()))
            return "after the close: soxi -s reads \"" + frames + "\" frames, expected " +
                   std::to_string(m.frames());
        const std::vector<std::string> later = unnamed(complaints(path), path);
        const std::vector<std::string> found = later.empty() ? later : unnamed(complaints(laidOut), laidOut);
        // A sound that takes in a last chunk whose pad byte is missing ends
        // on an odd byte, as the file does: sndfile-info says so.
        const size_t soundEnd = std::min(m.end, m.bytes.size());
        const bool odd = soundEnd > m.data && (soundEnd - m.data) % 2 != 0;
        for (const std::string &line : later)
            if (std::find(found.begin(), found.end(), line) == found.end() &&
                !(odd && line.find("even number") != std::string::npos))
                return "after the close: sndfile-info complains: " + line;
        return "";
    }

    // The file at `path` against the model: where they differ, or nothing.
    std::string differs(const std::string &path, const Model &m) {
        // A file grown far past the model (a write at a wild offset) is not read.
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && size_t(st.st_size) > m.bytes.size() + (size_t(1) << 24))
            return "bytes: the file holds " + std::to_string(st.st_size) + " bytes, expected " +
                   std::to_string(m.bytes.size());
        const ByteVec now = sfltest::read_file(path);
        if (now == m.bytes) return "";
        if (const char *folder = std::getenv("LEGACY_MODEL_KEEP")) {
            std::string name = folder + ("/" + current_);
            for (char &c : name)
                if (c == ' ' || c == ',') c = '_';
            sfltest::write_file(name + ".expected", m.bytes);
            sfltest::write_file(name + ".actual", now);
        }
        return "bytes: " + difference(m.bytes, now) + " (model sound end " + std::to_string(m.end) + ")";
    }

    // Runs `s`, reporting a failure with its calls, and again cut down to
    // as few calls and chunks as still fail when `cut`. Whether it failed.
    bool check(const Sequence &s, bool cut) {
        current_ = s.name;
        const std::string why = run(s, true);
        if (why.empty()) return false;
        std::string least;
        if (cut) {
            Sequence fewer = s;
            const bool tools =
                why.find("soxi") != std::string::npos || why.find("sndfile") != std::string::npos;
            current_ = s.name + " cut";
            const std::string whyFewer = shrink(&fewer, tools);
            if (fewer.ops.size() < s.ops.size() || fewer.target.items.size() < s.target.items.size() ||
                fewer.source.items.size() < s.source.items.size())
                least = "\nCut down:\n" + describe(fewer) + "\n" + whyFewer;
        }
        capture([] { closesf_noexit(); });
        ADD_FAILURE() << describe(s) << "\n" << why << least;
        return true;
    }

    // Drops calls, then chunks and zero runs (but the sound and its format
    // chunk), one at a time while the sequence still fails; how it fails.
    std::string shrink(Sequence *s, bool tools) {
        std::string why = run(*s, tools);
        auto stillFails = [&](const Sequence &t) {
            const std::string w = run(t, tools);
            if (w.empty() || w == "open" || w.find("does not open") != std::string::npos) return false;
            *s = t;
            why = w;
            return true;
        };
        for (bool dropped = true; dropped;) {
            dropped = false;
            for (size_t i = s->ops.size(); i-- > 0 && s->ops.size() > 1;) {
                Sequence t = *s;
                t.ops.erase(t.ops.begin() + ptrdiff_t(i));
                dropped = stillFails(t) || dropped;
            }
            for (Layout Sequence::*which : {&Sequence::target, &Sequence::source})
                for (size_t i = (s->*which).items.size(); i-- > 0;) {
                    const Item &item = (s->*which).items[i];
                    if ((s->*which).isSound(item) || (s->*which).isFormat(item)) continue;
                    Sequence t = *s;
                    (t.*which).items.erase((t.*which).items.begin() + ptrdiff_t(i));
                    dropped = stillFails(t) || dropped;
                }
            if (s->twoUnits) {
                bool usesB = false;
                for (const Op &op : s->ops) usesB = usesB || op.in == Second || op.out == Second;
                if (!usesB) {
                    Sequence t = *s;
                    t.twoUnits = false;
                    dropped = stillFails(t) || dropped;
                }
            }
            if (s->tape) {
                bool usesTape = false;
                for (const Op &op : s->ops) usesTape = usesTape || op.out == Tape;
                if (!usesTape) {
                    Sequence t = *s;
                    t.tape = false;
                    dropped = stillFails(t) || dropped;
                }
            }
        }
        return why;
    }

    std::map<std::tuple<bool, int, size_t>, ByteVec> made_;
    std::string current_;
};

// ---------------------------------------------------------------------------
// Named cases: each rule of where a write lands on its own, on small files
// (400 frames of 16-bit mono unless said: samples from byte 44 for a WAVE
// whose "fmt " comes first, sound end 844), and the source 3000 frames.

Layout wav(std::vector<Item> items, int channels = 1) {
    Layout l;
    l.items = std::move(items);
    l.channels = channels;
    return l;
}
Layout aiff(std::vector<Item> items, int channels = 1) {
    Layout l = wav(std::move(items), channels);
    l.wave = false;
    return l;
}
Sequence named(const char *name, Layout target, std::vector<Op> ops, bool twoUnits = false) {
    Sequence s;
    s.name = name;
    s.target = target;
    s.source = target.wave ? wav({{"fmt "}, {"data", 3000}}, target.channels)
                           : aiff({{"COMM"}, {"SSND", 3000}}, target.channels);
    s.source.fill = 2;
    s.ops = std::move(ops);
    s.twoUnits = twoUnits;
    return s;
}
// The same with `source` as the source file.
Sequence withSource(Sequence s, Layout source) {
    s.source = std::move(source);
    s.source.fill = 2;
    return s;
}
// The same with a tape unit reading the file.
Sequence withTape(Sequence s) {
    s.tape = true;
    return s;
}

TEST_F(LegacyDiskModel, WritesInsideAndJustPastTheSound) {
    const Sequence cases[] = {
        named("inside the sound, a LIST after it", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {copy(Source, 0, First, 100, 50)}),
        named("ending at the sound's end", wav({{"fmt "}, {"data", 400}, {"JUNK", 20}}),
              {copy(Source, 0, First, 350, 50)}),
        named("appending at the end of the file", wav({{"fmt "}, {"data", 400}}),
              {copy(Source, 0, First, 400, 100)}),
        named("a gap past the end of the file reads as silence", wav({{"fmt "}, {"data", 400}}),
              {copy(Source, 0, First, 450, 10)}),
        named("appending to an AIFF", aiff({{"COMM"}, {"SSND", 400}}), {copy(Source, 5, First, 400, 100)}),
        named("appending in stereo", wav({{"fmt "}, {"data", 400}}, 2), {copy(Source, 5, First, 401, 100)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

TEST_F(LegacyDiskModel, WhatAWritePastTheSoundTakesIn) {
    // The LIST at 844 holds 24 bytes (12 frames), the JUNK 28, the zeros 64.
    const Sequence cases[] = {
        named("ending inside a chunk takes it in whole",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"JUNK", 20}}), {copy(Source, 0, First, 395, 10)}),
        named("ending inside zeros a chunk follows takes in the run",
              wav({{"fmt "}, {"data", 400}, {"", 64}, {"JUNK", 20}}), {copy(Source, 0, First, 398, 10)}),
        named("ending inside zeros that run to the end of the file", wav({{"fmt "}, {"data", 400}, {"", 64}}),
              {copy(Source, 0, First, 398, 10)}),
        named("ending at a chunk's head", wav({{"fmt "}, {"data", 400}, {"JUNK", 20}, {"LIST", 16}}),
              {copy(Source, 0, First, 398, 16)}),
        named("passing over chunks and zeros to past the end",
              wav({{"fmt "}, {"data", 400}, {"JUNK", 20}, {"", 16}, {"LIST", 16}}),
              {copy(Source, 0, First, 390, 100)}),
        named("a gap over a chunk, past the end of the file", wav({{"fmt "}, {"data", 400}, {"JUNK", 40}}),
              {copy(Source, 0, First, 430, 10)}),
        named("a gap into a chunk, ending in it", wav({{"fmt "}, {"data", 400}, {"JUNK", 100}, {"LIST", 16}}),
              {copy(Source, 0, First, 420, 10)}),
        named("taking in a chunk that leaves part of a frame (stereo)",
              wav({{"fmt "}, {"data", 400}, {"JUNK", 22}, {"LIST", 16}}, 2),
              {copy(Source, 0, First, 399, 3)}),
        named("an AIFF's APPL taken in", aiff({{"COMT"}, {"COMM"}, {"SSND", 400}, {"APPL", 40}, {"", 16}}),
              {copy(Source, 0, First, 398, 10)}),
        named("zeros before the sound", wav({{"", 16}, {"fmt "}, {"data", 400}, {"LIST", 16}}),
              {copy(Source, 0, First, 398, 10)}),
        named("two writes, the second past what the first took in",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"", 32}, {"JUNK", 20}}),
              {copy(Source, 0, First, 395, 10), copy(Source, 100, First, 420, 10)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

TEST_F(LegacyDiskModel, WritesReachingTheFormatChunkAreRefused) {
    // SSND at 12, samples from 28, sound end 828, APPL 828..856, COMM at 856.
    const Layout commAfter = aiff({{"SSND", 400}, {"APPL", 20}, {"COMM"}, {"APPL", 8}});
    const Sequence cases[] = {
        named("a copy reaching the COMM", commAfter, {copy(Source, 0, First, 398, 30)}),
        named(
            "a copy ending at the COMM's head, then one frame on", commAfter,
            {copy(Source, 0, First, 400, 14), copy(Source, 0, First, 414, 1), copy(Source, 0, First, 10, 5)}),
        named("a copy taking in the APPL whole, the COMM's count grown at the close",
              aiff({{"SSND", 400}, {"APPL", 40}, {"COMM"}}), {copy(Source, 0, First, 399, 2)}),
        named("a block reaching the COMM closes the units", commAfter,
              {copy(Source, 0, First, 0, 10), blocks(First, 0, 16384)}),
        named("stereo: the second block reaches it", aiff({{"SSND", 9000}, {"APPL", 20}, {"COMM"}}, 2),
              {blocks(First, 0, 2 * 8192)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

TEST_F(LegacyDiskModel, CopiesReadTheSoundAsItStoodWhenTheyBegan) {
    const Layout big = wav({{"fmt "}, {"data", 2 * 16384 + 11}}), small = wav({{"fmt "}, {"data", 400}});
    // 20 frames asked from the source's last 10.
    const std::vector<Op> last20 = {copy(Source, 2990, First, 0, 20)};
    const Sequence cases[] = {
        withSource(named("the input stops where a LIST follows its sound", small, last20),
                   wav({{"fmt "}, {"data", 3000}, {"LIST", 16}})),
        withSource(named("the input stops where zeros and a JUNK follow its sound", small, last20),
                   wav({{"fmt "}, {"data", 3000}, {"", 64}, {"JUNK", 20}})),
        withSource(named("the input stops where zeros to the end follow its sound", small, last20),
                   wav({{"fmt "}, {"data", 3000}, {"", 64}})),
        withSource(named("the input stops where an AIFF's COMM follows its sound",
                         aiff({{"COMM"}, {"SSND", 400}}), last20),
                   aiff({{"SSND", 3000}, {"COMM"}})),
        named("within one unit, ahead and overlapping, over two blocks", big,
              {copy(First, 0, First, 100, 20000)}),
        named("within one unit, behind and overlapping, over two blocks", big,
              {copy(First, 100, First, 0, 20000)}),
        named("within one unit, ahead by less than a block, the file growing",
              wav({{"fmt "}, {"data", 16387}}), {copy(First, 0, First, 100, 16387)}),
        named("from unit B to unit A, past the sound", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {copy(Second, 0, First, 300, 200)}, true),
        named("the input asked past the sound's end, the output growing the file",
              wav({{"fmt "}, {"data", 400}}), {copy(First, 0, First, 391, 16384)}),
        named("the input asked past the sound's end, within one unit",
              wav({{"fmt "}, {"data", 400}, {"JUNK", 20}}), {copy(First, 380, First, 0, 40)}),
        named("the input includes what a write took in", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {copy(Source, 0, First, 398, 4), copy(First, 390, First, 0, 30)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

TEST_F(LegacyDiskModel, BlockWritesPastTheSound) {
    const Sequence cases[] = {
        named("one block over a LIST and past the end", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {blocks(First, 0, 16384)}),
        named("two blocks, the second wholly past the end", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {blocks(First, 0, 2 * 16384 + 100)}),
        named("a block starting in zeros past the sound",
              wav({{"fmt "}, {"data", 400}, {"", 64}, {"JUNK", 20}}), {blocks(First, 405, 16384)}),
        named("a block starting past the end of the file", wav({{"fmt "}, {"data", 400}, {"JUNK", 20}}),
              {blocks(First, 500, 16384)}),
        named("a block after a copy grew the sound", wav({{"fmt "}, {"data", 400}}),
              {copy(Source, 0, First, 410, 10), blocks(First, 0, 16384)}),
        named("stereo blocks from inside the sound", wav({{"fmt "}, {"data", 9000}, {"JUNK", 30}}, 2),
              {blocks(First, 8000, 2 * 8192)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

TEST_F(LegacyDiskModel, ClosingGrowsTheSizesOnce) {
    const Sequence cases[] = {
        named("two units, the further write by B", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {copy(Source, 0, First, 400, 20), copy(Source, 0, Second, 400, 60)}, true),
        named("two units, the further write by A", aiff({{"COMM"}, {"SSND", 400}, {"APPL", 20}}),
              {copy(Source, 0, First, 400, 60), copy(Source, 0, Second, 400, 20)}, true),
        named("B only opened", wav({{"fmt "}, {"data", 400}, {"JUNK", 24}, {"LIST", 16}}),
              {copy(Source, 0, First, 405, 20)}, true),
        named("a write inside the sound changes no size",
              aiff({{"COMT"}, {"COMM"}, {"SSND", 400}, {"APPL", 20}}), {copy(Source, 0, First, 10, 20)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

// A sound chunk whose size is 0 with a chunk head right after its own holds
// no sound; with anything else after it (samples, zeros, a head whose size
// runs past the end of the file or whose tag is not printable, nothing),
// it is a stream whose samples run to the end of the file. Samples from 44,
// as for a chunk with sound; the LIST at 44 holds 48 bytes (24 frames).
TEST_F(LegacyDiskModel, AnEmptySoundChunkBeforeAChunk) {
    const Layout beforeList = wav({{"fmt "}, {"data", 0}, {"LIST", 40}});
    const std::string unprintable = std::string("JU") + '\x01' + "K";
    const Sequence cases[] = {
        named("a copy to frame 10 takes the LIST in", beforeList, {copy(Source, 0, First, 10, 4)}),
        named("a copy past the LIST and the end of the file", beforeList, {copy(Source, 0, First, 0, 100)}),
        named("a block write over it", wav({{"fmt "}, {"data", 0}, {"LIST", 40}, {"JUNK", 20}}),
              {blocks(First, 0, 16384)}),
        named("the chunks past what a write took in stay chunks",
              wav({{"fmt "}, {"data", 0}, {"LIST", 40}, {"JUNK", 20}, {"LIST", 16}}),
              {copy(Source, 0, First, 0, 4), copy(Source, 0, First, 30, 2)}),
        named("the format chunk after it is found, and a write reaching it refused",
              wav({{"data", 0}, {"LIST", 40}, {"fmt "}}),
              {copy(Source, 0, First, 2, 4), copy(Source, 0, First, 20, 10)}),
        named("a chunk of odd size after it, its pad byte ending the file",
              wav({{"fmt "}, {"data", 0}, {"JUNK", 21}}), {copy(Source, 0, First, 0, 2)}),
        named("an AIFF's SSND before an APPL: its samples would begin 8 bytes into the APPL",
              aiff({{"COMM"}, {"SSND", 0}, {"APPL", 40}}), {copy(Source, 0, First, 4, 4)}),
        named("an AIFF's SSND before an APPL, the COMM after them",
              aiff({{"SSND", 0}, {"APPL", 40}, {"COMM"}}),
              {copy(Source, 0, First, 0, 4), copy(Source, 0, First, 10, 30)}),
        withSource(named("a copy from it reads nothing", wav({{"fmt "}, {"data", 400}}),
                         {copy(Source, 0, First, 10, 20)}),
                   beforeList),
        withSource(named("a copy from an AIFF's reads nothing", aiff({{"COMM"}, {"SSND", 400}}),
                         {copy(Source, 0, First, 10, 20)}),
                   aiff({{"COMM"}, {"SSND", 0}, {"APPL", 40}})),
        named("a copy within the file from it reads nothing", beforeList, {copy(First, 0, First, 30, 10)}),
        named("a stream: samples to the end of the file", wav({{"fmt "}, {"data", 0}, {"~", 800}}),
              {copy(Source, 0, First, 395, 10)}),
        named("a stream: zeros to the end of the file", wav({{"fmt "}, {"data", 0}, {"", 64}}),
              {copy(Source, 0, First, 20, 4)}),
        named("a stream: nothing after it", wav({{"fmt "}, {"data", 0}}), {copy(Source, 0, First, 10, 4)}),
        named("a stream: a head whose size runs past the end of the file",
              wav({{"fmt "}, {"data", 0}, {"JUNK", 40, 5000}}), {copy(Source, 0, First, 10, 4)}),
        named("a stream: a head whose tag is not printable", wav({{"fmt "}, {"data", 0}, {unprintable, 40}}),
              {copy(Source, 0, First, 10, 4)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

// Another program rewrites the file between two calls, in place, the units
// still open on it. The file: fmt at 12, data at 36 (samples from 44, sound
// end 844), a LIST at 844 and what follows.
TEST_F(LegacyDiskModel, AFileAnotherProgramRewroteBetweenTwoCalls) {
    const Sequence cases[] = {
        // JUNK(16) at 12, the data chunk where it was, the fmt after it.
        named("the fmt moved after the sound: nothing more past the sound, no size at the close",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"JUNK", 20}}),
              {copy(Source, 0, First, 398, 4), rewrite(Change::MoveFormat), copy(Source, 0, Second, 401, 2),
               copy(Source, 0, First, 430, 4), copy(Source, 0, First, 10, 20), blocks(Second, 0, 16384)},
              true),
        named("a LIST moved before the data chunk",
              wav({{"fmt "}, {"data", 400}, {"JUNK", 16}, {"", 32}, {"LIST", 20}}),
              {copy(Source, 0, First, 398, 4), rewrite(Change::MoveBefore), copy(Source, 0, First, 405, 2),
               copy(Source, 0, First, 100, 5)}),
        named("an AIFF's COMM moved after the SSND", aiff({{"COMT"}, {"COMM"}, {"SSND", 400}, {"APPL", 20}}),
              {copy(Source, 0, First, 399, 2), rewrite(Change::MoveFormat), copy(Source, 0, First, 405, 2),
               copy(Source, 0, First, 0, 10)}),
        named("the fmt moved after an empty data chunk", wav({{"fmt "}, {"data", 0}, {"LIST", 40}}),
              {rewrite(Change::MoveFormat), copy(Source, 0, First, 0, 4)}),
        // Cut back to 844 below what A wrote (to 880): B writes to 860.
        named(
            "cut back to the sound counted at opening: the close counts no more than the file holds",
            wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
            {copy(Source, 0, First, 398, 20), rewrite(Change::CutToCounted), copy(Source, 0, Second, 405, 3)},
            true),
        named(
            "an AIFF cut back to the sound counted at opening", aiff({{"COMM"}, {"SSND", 400}, {"APPL", 20}}),
            {copy(Source, 0, First, 398, 20), rewrite(Change::CutToCounted), copy(Source, 0, First, 402, 3)}),
        named(
            "cut back to what was written, then written past",
            wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"JUNK", 20}}),
            {copy(Source, 0, First, 398, 4), rewrite(Change::CutToWritten), copy(Source, 0, First, 420, 4)}),
        named("a LIST added after the sound is taken in by a later write", wav({{"fmt "}, {"data", 400}}),
              {copy(Source, 0, First, 400, 10), rewrite(Change::Append, "LIST", 16),
               copy(Source, 0, First, 415, 2)}),
        named("an APPL added after an AIFF's sound", aiff({{"COMM"}, {"SSND", 400}, {"APPL", 20}}),
              {rewrite(Change::Append, "APPL", 20), copy(Source, 0, First, 415, 2)}),
        named("a fmt added after the sound refuses a write reaching it", wav({{"fmt "}, {"data", 400}}),
              {rewrite(Change::Append, "fmt "), copy(Source, 0, First, 398, 4),
               copy(Source, 0, First, 390, 10)}),
        named("a COMM added after an AIFF's sound refuses a block reaching it",
              aiff({{"COMM"}, {"SSND", 400}}), {rewrite(Change::Append, "COMM"), blocks(First, 0, 16384)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

// Block reads and adds end where a copy's input does: past the sound, at
// the end of what any unit on the file wrote, never in a chunk that
// follows; a tape's too.
TEST_F(LegacyDiskModel, BlockReadsSeeWhatUnitsWrote) {
    const Layout chunksAfter = wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"JUNK", 40}, {"LIST", 24}});
    const Sequence cases[] = {
        named("B's block past the sound, read and added to by A", wav({{"fmt "}, {"data", 100}}),
              {blocks(Second, 100, 16384), readBlocks(First, 200, 10), addBlocks(First, 100, 16384)}, true),
        // A takes in the first LIST, then writes past the end of the file.
        named("reading over a LIST, over what A wrote into it and past the end of the file", chunksAfter,
              {readBlocks(Second, 390, 60), copy(Source, 0, First, 398, 4), readBlocks(Second, 395, 40),
               copy(Source, 0, First, 470, 10), readBlocks(Second, 460, 30), addBlocks(Second, 390, 16384)},
              true),
        withTape(named("a tape reads silence where a LIST follows the sound",
                       wav({{"fmt "}, {"data", 400}, {"LIST", 16}}), {readBlocks(Tape, 0, 500)})),
        withTape(named("a tape reads what A wrote past the sound, and silence after it", chunksAfter,
                       {copy(Source, 0, First, 405, 10), readBlocks(Tape, 0, 16384 + 500)})),
        withTape(named("an empty data chunk reads as silence", wav({{"fmt "}, {"data", 0}, {"LIST", 40}}),
                       {readBlocks(First, 0, 30), readBlocks(Tape, 0, 30), addBlocks(First, 0, 16384)})),
        named("an AIFF: A reads what B wrote over an APPL and past the end of the file",
              aiff({{"COMM"}, {"SSND", 400}, {"APPL", 20}}),
              {copy(Source, 0, Second, 399, 40), readBlocks(First, 390, 60), addBlocks(First, 395, 16384)},
              true),
        named("stereo: B reads and adds to A's block", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}, 2),
              {blocks(First, 400, 8192), readBlocks(Second, 390, 40), addBlocks(Second, 8000, 8192)}, true),
    };
    for (const Sequence &s : cases) check(s, false);
}

// Once another program moved the chunks, every write into the file is
// refused, within the sound too: a block write fails and closes the units,
// sfcopy, sfclean and resetamp return -1, nothing is written and the close
// writes no size. Before that (and where the rewrite only cut the file
// back), a clean of a span zeroes its flagged channels within the sound, a
// span running past the sound up to there, saying so with -1. The file as
// laid out: fmt at 12, data at 36, samples from 44, sound end 844.
TEST_F(LegacyDiskModel, WritesWithinTheSoundAfterTheChunksMoved) {
    const Layout small = wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"JUNK", 20}});
    const Layout big = wav({{"fmt "}, {"data", 2 * 16384 + 11}, {"LIST", 16}});
    const Sequence cases[] = {
        named("a span cleaned in place", small, {clean(First, 100, 50)}),
        named("stereo: the right channel of a span cleaned", wav({{"fmt "}, {"data", 400}, {"LIST", 16}}, 2),
              {clean(First, 10, 300, 2), clean(First, 200, 10, 3)}),
        named("a span running past the sound stops at its end", small, {clean(First, 390, 20)}),
        named("an AIFF's spans, one from the sound's end", aiff({{"COMM"}, {"SSND", 400}, {"APPL", 20}}, 2),
              {clean(First, 0, 10, 1), clean(Second, 400, 5, 3)}, true),
        named("cut back to what was written: the chunks in place, a clean and a copy go ahead", small,
              {copy(Source, 0, First, 398, 4), rewrite(Change::CutToWritten), clean(First, 10, 20),
               copy(Source, 0, First, 5, 5)}),
        named("the fmt moved after the sound: a block within the sound is refused", big,
              {rewrite(Change::MoveFormat), blocks(First, 100, 16384)}),
        named("the fmt moved after the sound: copies within the sound are refused", small,
              {rewrite(Change::MoveFormat), copy(Source, 0, First, 10, 20), copy(Source, 0, Second, 0, 400)},
              true),
        named("a LIST moved before the data chunk: span cleans are refused",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {rewrite(Change::MoveBefore), clean(First, 10, 20), clean(Second, 0, 400)}, true),
        named("the fmt moved after the sound: sfclean and resetamp of the whole file are refused", small,
              {rewrite(Change::MoveFormat), whole(Kind::CleanAll, First), whole(Kind::ResetAmp, Second),
               copy(Source, 0, First, 0, 5)},
              true),
        named("an AIFF's COMM moved after the SSND: a clean, resetamp, sfclean, then a block, refused",
              aiff({{"COMT"}, {"COMM"}, {"SSND", 2 * 16384 + 11}, {"APPL", 20}}),
              {rewrite(Change::MoveFormat), clean(First, 0, 100), whole(Kind::ResetAmp, First),
               whole(Kind::CleanAll, First), blocks(First, 0, 16384)}),
        named("an APPL moved before an AIFF's SSND: a copy within the sound is refused",
              aiff({{"COMM"}, {"SSND", 400}, {"APPL", 20}}),
              {rewrite(Change::MoveBefore), copy(Source, 0, First, 10, 20)}),
        named("an AIFF's COMM moved after the SSND: resetamp refused, the units stay open to read",
              aiff({{"COMM"}, {"SSND", 16387}}),
              {rewrite(Change::MoveFormat), whole(Kind::ResetAmp, First), readBlocks(Second, 13831, 5684)},
              true),
        named("a block written past the sound, then the fmt moved: a clean within it is refused",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {blocks(First, 400, 16384), rewrite(Change::MoveFormat), clean(First, 10, 20)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

// Once the chunks moved, a block read past the sound the header counted
// when the units opened the file reads silence there, whichever unit asks
// and whichever checked first: two identical reads give identical samples.
TEST_F(LegacyDiskModel, RepeatedBlockReadsAfterTheChunksMoved) {
    const Sequence cases[] = {
        named("A wrote a whole block past the sound, then the fmt moved: B reads across its end twice",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}}),
              {blocks(First, 400, 16384), rewrite(Change::MoveFormat), readBlocks(Second, 390, 60),
               readBlocks(Second, 390, 60)},
              true),
        named("A's check first, then B's, then A's again",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"JUNK", 20}}),
              {copy(Source, 0, First, 398, 20), rewrite(Change::MoveFormat), readBlocks(First, 395, 30),
               readBlocks(Second, 395, 30), readBlocks(First, 395, 30)},
              true),
        named("a LIST moved before the sound after A took a JUNK in",
              wav({{"fmt "}, {"data", 400}, {"JUNK", 16}, {"LIST", 20}}),
              {copy(Source, 0, First, 398, 4), rewrite(Change::MoveBefore), readBlocks(First, 380, 40),
               readBlocks(Second, 380, 40), readBlocks(First, 380, 40)},
              true),
        withTape(named("a tape reads up to the sound counted at opening", wav({{"fmt "}, {"data", 400}}),
                       {blocks(First, 400, 16384), rewrite(Change::MoveFormat), readBlocks(Tape, 0, 500)})),
        named("an AIFF: A wrote a block past the sound, the COMM moved after it; B's add is refused",
              aiff({{"COMT"}, {"COMM"}, {"SSND", 400}, {"APPL", 20}}),
              {blocks(First, 400, 16384), rewrite(Change::MoveFormat), readBlocks(First, 390, 30),
               readBlocks(Second, 390, 30), readBlocks(First, 390, 30), addBlocks(Second, 0, 16384)},
              true),
        named("an empty data chunk, the fmt moved after A took the LIST in",
              wav({{"fmt "}, {"data", 0}, {"LIST", 40}}),
              {copy(Source, 0, First, 0, 4), rewrite(Change::MoveFormat), readBlocks(First, 0, 30),
               readBlocks(First, 0, 30)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

// A last chunk of odd size may end the file without its pad byte: after a
// sound chunk of size 0 it is a chunk head, and the sound chunk holds no
// sound; a head whose size runs past the file is still a stream's. JUNK at
// 44 holds 29 bytes; an AIFF's samples would begin 8 bytes into its APPL.
TEST_F(LegacyDiskModel, ALastChunkWithoutItsPadByte) {
    const Sequence cases[] = {
        named("an empty data chunk before it holds no sound", wav({{"fmt "}, {"data", 0}, {"JUNK", 21, 21}}),
              {readBlocks(First, 0, 20), copy(Source, 0, First, 0, 2), readBlocks(First, 0, 20)}),
        named("an empty SSND before an APPL holds no sound", aiff({{"COMM"}, {"SSND", 0}, {"APPL", 21, 21}}),
              {readBlocks(First, 0, 10), copy(Source, 0, First, 4, 4)}),
        named("stereo: a block write over it", wav({{"fmt "}, {"data", 0}, {"LIST", 41, 41}}, 2),
              {readBlocks(First, 0, 20), blocks(First, 0, 8192)}),
        named("after a sound: writes into it and past it, a read across its odd end",
              wav({{"fmt "}, {"data", 400}, {"LIST", 16}, {"JUNK", 21, 21}}),
              {copy(Source, 0, First, 398, 10), copy(Source, 0, First, 420, 4), readBlocks(Second, 420, 20)},
              true),
        named("a stream: a head whose size runs one byte past the file",
              wav({{"fmt "}, {"data", 0}, {"JUNK", 21, 22}}),
              {readBlocks(First, 0, 20), copy(Source, 0, First, 5, 4)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

// Another program cuts the file inside a frame, or inside a sample, in
// either byte order: block reads across the cut read whole frames and
// silence after them, and a copy from there copies whole frames.
TEST_F(LegacyDiskModel, CutsInsideAFrame) {
    const Sequence cases[] = {
        named("a WAVE cut inside a sample", wav({{"fmt "}, {"data", 400}}),
              {cutInside(301), readBlocks(First, 140, 30), readBlocks(Second, 140, 30)}, true),
        named("a stereo WAVE cut between a frame's samples", wav({{"fmt "}, {"data", 400}}, 2),
              {cutInside(4 * 150 + 2), readBlocks(First, 140, 30)}),
        named("a stereo WAVE cut inside its right sample", wav({{"fmt "}, {"data", 400}}, 2),
              {cutInside(4 * 150 + 3), readBlocks(First, 140, 30)}),
        named("an AIFF cut inside a sample", aiff({{"COMM"}, {"SSND", 400}}),
              {cutInside(301), readBlocks(First, 140, 30), readBlocks(Second, 140, 30)}, true),
        named("a stereo AIFF cut inside its left sample", aiff({{"COMM"}, {"SSND", 400}}, 2),
              {cutInside(4 * 150 + 1), readBlocks(First, 140, 30)}),
        named("cut inside what A wrote past the sound", wav({{"fmt "}, {"data", 400}}),
              {blocks(First, 400, 16384), cutInside(2 * 500 + 1), readBlocks(Second, 490, 30),
               readBlocks(First, 490, 30)},
              true),
        named("an AIFF cut inside what A wrote past the sound, then an add over the cut",
              aiff({{"COMM"}, {"SSND", 400}, {"APPL", 20}}, 2),
              {blocks(First, 400, 8192), cutInside(4 * 500 + 1), readBlocks(First, 490, 30),
               addBlocks(First, 450, 8192)}),
        named("a copy from a WAVE cut inside a sample", wav({{"fmt "}, {"data", 400}}),
              {cutInside(2 * 200 + 1), copy(First, 195, First, 0, 10)}),
        named("a copy from a stereo AIFF cut inside a frame", aiff({{"COMM"}, {"SSND", 400}}, 2),
              {cutInside(4 * 200 + 2), copy(First, 195, First, 0, 10)}),
    };
    for (const Sequence &s : cases) check(s, false);
}

// A NeXT/Sun file (24-byte header, 16-bit big-endian samples, the data
// size at byte 8) that units wrote whole blocks past the sound of, cut back
// by another program before the close: reads end at the end of the file in
// whole frames, and the close grows the data size to count what was
// written, never past the end of the file and never shrinking it.
TEST_F(LegacyDiskModel, ANextFileCutBackAfterWritesPastItsSound) {
    struct Case {
        const char *name;
        int channels;
        std::vector<std::pair<int, size_t>> writes;  // the unit, and the first frame of its block
        size_t cut;                                  // bytes the other program leaves; 0 none
        size_t readFrom;                             // 40 frames read from there by unit 1
    };
    const size_t mono = kBlock / 2, stereoBlock = kBlock / 4;
    const Case cases[] = {
        {"not cut: the close counts all that was written", 1, {{1, 400}}, 0, 400 + mono - 20},
        {"cut inside what was written, at a frame", 1, {{1, 400}}, 24 + 800 + 1000, 880},
        {"cut inside a sample of what was written", 1, {{1, 400}}, 24 + 800 + 1001, 880},
        {"stereo, cut between a frame's samples", 2, {{1, 400}}, 24 + 1600 + 2002, 880},
        {"stereo, cut inside a sample", 2, {{1, 400}}, 24 + 1600 + 2001, 880},
        {"cut back to the sound counted at opening", 1, {{1, 400}}, 24 + 800, 390},
        {"cut back inside the sound: its size is kept", 1, {{1, 400}}, 24 + 501, 240},
        {"two units, B's block further, cut inside it",
         1,
         {{1, 400}, {2, 400 + mono}},
         24 + 800 + kBlock + 1001,
         400 + mono + 480},
        {"stereo, two units, cut inside A's block",
         2,
         {{2, 400 + stereoBlock}, {1, 400}},
         24 + 1600 + 1001,
         640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t F = 2 * size_t(c.channels), perBlock = kBlock / F;
        capture([] { closesf_noexit(); });
        ByteVec m(24 + 400 * F);
        std::memcpy(m.data(), ".snd", 4);
        const uint32_t header[] = {24, uint32_t(400 * F), 3, 8000, uint32_t(c.channels)};
        for (int i = 0; i < 5; ++i) put32(m, 4 + 4 * size_t(i), header[i], false);
        Rng rng(11);
        for (size_t k = 24; k < m.size(); ++k) m[k] = uint8_t(uniform(rng, 1, 255));
        const std::string path = dir.file("cut.au"), expected = dir.file("expected.au");
        ASSERT_TRUE(sfltest::write_file(path, m));
        ASSERT_EQ(call(m_open, {path.c_str(), 1, 2}), 0);
        ASSERT_EQ(call(m_open, {path.c_str(), 2, 2}), 0);
        size_t written = 0;
        for (size_t w = 0; w < c.writes.size(); ++w) {
            const int u = c.writes[w].first;
            const size_t first = c.writes[w].second, p = 24 + first * F;
            const std::vector<int16_t> v = blockValues(w + 7, perBlock * F / 2);
            ASSERT_EQ(setnote(-float(first), -float(perBlock), u), double(perBlock));
            capture([&] {
                for (size_t f = 0; f < perBlock; ++f) {
                    float frame[2] = {float(v[f * F / 2]), F == 4 ? float(v[f * 2 + 1]) : 0.0f};
                    ASSERT_EQ(legacy_unit(u)->wipeoutpointer(frame, u), 0) << "frame " << f;
                }
            });
            const ByteVec b = encode(v, 0, v.size(), false);
            if (m.size() < p + b.size()) m.resize(p + b.size(), 0);
            std::copy(b.begin(), b.end(), m.begin() + ptrdiff_t(p));
            written = std::max(written, p + b.size());
        }
        if (c.cut) {
            m.resize(c.cut);
            ASSERT_TRUE(replaceInPlace(path, m));
        }
        ASSERT_EQ(setnote(-float(c.readFrom), -40.0f, 1), 40.0);
        std::string wrong;
        for (size_t f = 0; f < 40 && wrong.empty(); ++f) {
            float frame[2];
            if (legacy_unit(1)->getinpointer(frame, 1) < 0) wrong = "the get-in routine failed";
            const size_t at = 24 + (c.readFrom + f) * F;
            for (size_t ch = 0; ch < size_t(c.channels) && wrong.empty(); ++ch) {
                const int16_t want = at + F <= m.size() ? sampleAt(m, at + 2 * ch, false) : 0;
                if (frame[ch] != float(want))
                    wrong = "frame " + std::to_string(c.readFrom + f) + " channel " + std::to_string(ch) +
                            " read " + std::to_string(int(frame[ch])) + ", expected " + std::to_string(want);
            }
        }
        EXPECT_EQ(wrong, "");
        capture([] { closesf_noexit(); });
        const uint32_t size = get32(m, 8, false);
        if (written > 24 + size)
            put32(m, 8, std::max<uint32_t>(size, uint32_t(std::min(written, m.size()) - 24)), false);
        const ByteVec now = sfltest::read_file(path);
        EXPECT_TRUE(now == m) << difference(m, now);
        ASSERT_TRUE(sfltest::write_file(expected, m));
        EXPECT_EQ(soxFrames(path), std::to_string(get32(m, 8, false) / F));
        const std::vector<std::string> found = unnamed(complaints(expected), expected);
        for (const std::string &line : unnamed(complaints(path), path))
            EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << "sndfile-info: " << line;
    }
}

// ---------------------------------------------------------------------------
// Random sequences.

class LegacyDiskModelRuns : public LegacyDiskModel {
protected:
    void runAll(bool wave, int channels) {
        const char *only = std::getenv("LEGACY_MODEL_SEED");
        const char *runs = std::getenv("LEGACY_MODEL_RUNS");
        const uint64_t first = only ? std::strtoull(only, nullptr, 10) : 1;
        const uint64_t count = only ? 1 : runs ? std::strtoull(runs, nullptr, 10) : 70;
        const char *cuts = std::getenv("LEGACY_MODEL_CUT");
        const int most = cuts ? std::atoi(cuts) : 8;
        int cut = 0;
        for (uint64_t seed = first; seed < first + count; ++seed)
            if (check(plan(wave, channels, seed), cut < most)) ++cut;
    }

private:
    // A random layout: the format chunk (an AIFF's sometimes after the
    // sound), maybe sox's comment chunk, a chunk or zeros before the
    // sound, then up to four runs of zeros and chunks of even sizes.
    static Layout randomLayout(Rng &rng, bool wave, int channels, size_t frames) {
        Layout l;
        l.wave = wave;
        l.channels = channels;
        l.fill = rng();
        const std::string format = wave ? "fmt " : "COMM", extra = wave ? "JUNK" : "APPL";
        auto even = [&rng](int64_t lo, int64_t hi) { return size_t(2 * uniform(rng, lo / 2, hi / 2)); };
        std::vector<Item> before, behind;
        const bool formatAfter = !wave && chance(rng, 0.25);
        if (!formatAfter) before.push_back({format});
        if (!wave && chance(rng, 0.7)) before.push_back({"COMT"});
        if (chance(rng, 0.3)) before.push_back({extra, even(wave ? 0 : 4, 120)});
        if (chance(rng, 0.1)) before.push_back({"", 8 * size_t(uniform(rng, 1, 4))});
        std::shuffle(before.begin(), before.end(), rng);
        for (int i = int(uniform(rng, 0, 4)); i > 0; --i) {
            const int64_t kind = uniform(rng, 0, wave ? 2 : 1);
            if (kind == 0) {
                const size_t run = 8 * size_t(chance(rng, 0.7) ? uniform(rng, 1, 8) : uniform(rng, 9, 300));
                if (!behind.empty() && behind.back().tag.empty())
                    behind.back().size += run;
                else
                    behind.push_back({"", run});
            } else if (kind == 1) {
                behind.push_back({extra, even(wave ? 0 : 4, chance(rng, 0.8) ? 200 : 3000)});
            } else {
                behind.push_back({"LIST", even(12, 40)});
            }
        }
        if (formatAfter)
            behind.insert(behind.begin() + ptrdiff_t(uniform(rng, 0, int64_t(behind.size()))), {format});
        l.items = before;
        l.items.push_back({wave ? "data" : "SSND", frames});
        l.items.insert(l.items.end(), behind.begin(), behind.end());
        return l;
    }

    // Makes the sound of `l` an empty chunk that a chunk follows (a LIST or
    // JUNK, an APPL, or an AIFF's COMM laid there), sometimes with a WAVE's
    // format chunk after that chunk.
    static void emptySound(Rng &more, Layout &l) {
        auto even = [&more](int64_t lo, int64_t hi) { return size_t(2 * uniform(more, lo / 2, hi / 2)); };
        size_t at = 0;
        while (!l.isSound(l.items[at])) ++at;
        l.items[at++].size = 0;
        if (at == l.items.size() || l.items[at].tag.empty()) {
            const bool list = l.wave && chance(more, 0.5);
            l.items.insert(l.items.begin() + ptrdiff_t(at), {list     ? "LIST"
                                                             : l.wave ? "JUNK"
                                                                      : "APPL",
                                                             list ? even(12, 40) : even(l.wave ? 0 : 4, 60)});
        }
        if (!l.wave || !chance(more, 0.3)) return;
        auto format =
            std::find_if(l.items.begin(), l.items.end(), [&l](const Item &i) { return l.isFormat(i); });
        const Item moving = *format;
        l.items.erase(format);
        l.items.insert(l.items.begin() + ptrdiff_t(uniform(more, int64_t(at), int64_t(l.items.size()))),
                       moving);
    }

    // The frame index of byte `at` of the file, moved by a few frames or none.
    static size_t near(Rng &rng, const Model &m, size_t at) {
        const int64_t frame = (int64_t(at) - int64_t(m.data)) / int64_t(m.frame());
        int64_t delta = 0;
        if (chance(rng, 0.5)) delta = uniform(rng, -2, 2);
        if (chance(rng, 0.15)) delta = uniform(rng, -400, 400);
        return size_t(std::max<int64_t>(0, frame + delta));
    }

    // A byte of the file where something begins or ends: the sound's end,
    // a chunk or zero run past it, the end of the file or somewhere past it,
    // sometimes a byte inside the sound.
    static size_t anchor(Rng &rng, const Model &m) {
        if (chance(rng, 0.15) && m.end >= m.data)
            return m.data + size_t(uniform(rng, 0, int64_t(m.end - m.data)));
        std::vector<size_t> at = {m.end, m.end, m.bytes.size(),
                                  m.bytes.size() + size_t(uniform(rng, 1, 3000))};
        for (const Stretch &s : m.after)
            if (s.end > m.end) at.insert(at.end(), {std::max(s.begin, m.end), s.end});
        return at[size_t(uniform(rng, 0, int64_t(at.size()) - 1))];
    }

    // Copy lengths below, at and across the block size.
    static size_t copyLength(Rng &rng, size_t perBlock) {
        const int64_t b = int64_t(perBlock);
        switch (uniform(rng, 0, 5)) {
        case 0:
            return size_t(uniform(rng, 1, 64));
        case 1:
            return size_t(uniform(rng, 65, 3000));
        case 2:
            return size_t(b + uniform(rng, -1, 1));
        case 3:
            return size_t(2 * b + uniform(rng, -1, 1));
        case 4:
            return size_t(uniform(rng, b / 2, 3 * b));
        default:
            return size_t(uniform(rng, 1, 200));
        }
    }

    // A random next call for the state the models are in.
    static Op draw(Rng &rng, const Model &target, const Model &source, bool twoUnits) {
        const size_t F = target.frame(), perBlock = kBlock / F;
        const int64_t kind = uniform(rng, 0, 9);
        auto someUnit = [&] { return twoUnits && chance(rng, 0.5) ? Second : First; };
        if (kind < 3) {
            // Its first block, or its last whole one, near a boundary.
            const size_t count = size_t(chance(rng, 0.8) ? uniform(rng, 1, 2) : 3);
            const size_t frames =
                count * perBlock + (chance(rng, 0.5) ? size_t(uniform(rng, 1, int64_t(perBlock) - 1)) : 0);
            const size_t a = near(rng, target, anchor(rng, target));
            const size_t start = chance(rng, 0.5) || a < count * perBlock ? a : a - count * perBlock;
            return blocks(someUnit(), start, frames, rng());
        }
        Op op;
        op.frames = copyLength(rng, perBlock);
        op.out = someUnit();
        if (kind < 6) {
            op.in = Source;
            const size_t have = source.frames();
            op.inFrame = chance(rng, 0.2)
                             ? size_t(uniform(rng, 0, int64_t(have) - 1))
                             : size_t(uniform(rng, 0, int64_t(have - std::min(have - 1, op.frames))));
        } else {
            // Within the file: through one unit, or from one unit to the other.
            op.in = someUnit();
            const size_t have = target.frames();
            op.inFrame = have ? size_t(uniform(rng, 0, int64_t(have) - 1)) : 0;
            if (chance(rng, 0.7) && op.inFrame + op.frames > have)
                op.inFrame = have - std::min(have, op.frames);
        }
        const Model &in = op.in == Source ? source : target;
        const size_t holds = std::max<size_t>(1, in.read(in.data + op.inFrame * F, op.frames).size() / F);
        const size_t shift = size_t(uniform(rng, 1, int64_t(holds)));
        const size_t a = near(rng, target, anchor(rng, target));
        switch (op.in == Source ? uniform(rng, 0, 1) : uniform(rng, 0, 4)) {
        case 0:
            op.outFrame = a;
            break;  // starting near a boundary
        case 1:
            op.outFrame = a > holds ? a - holds : 0;
            break;  // ending near one
        case 2:
            op.outFrame = op.inFrame + shift;
            break;  // ahead of the input, overlapping
        case 3:
            op.outFrame = op.inFrame > shift ? op.inFrame - shift : 0;
            break;  // behind it
        default:
            op.outFrame = op.inFrame + holds + size_t(uniform(rng, 0, 100));
            break;  // clear of it
        }
        return op;
    }

    // A random call of the kinds `draw` does not make: a block read by a unit
    // on the file or the tape, an add, or another program's rewrite.
    static Op drawMore(Rng &more, const Model &target, const Sequence &s, bool mayRewrite) {
        const size_t perBlock = kBlock / target.frame();
        const int64_t kind = uniform(more, 0, mayRewrite ? 9 : 6);
        std::vector<Role> units = {First};
        if (s.twoUnits) units.push_back(Second);
        const Role unit = units[size_t(uniform(more, 0, int64_t(units.size()) - 1))];
        const size_t a = near(more, target, anchor(more, target));
        if (kind < 4) {
            if (s.tape && chance(more, 0.4))
                return readBlocks(Tape, 0, size_t(uniform(more, 1, 3 * int64_t(perBlock))));
            const size_t frames =
                size_t(chance(more, 0.6) ? uniform(more, 1, 300) : uniform(more, 301, 2 * int64_t(perBlock)));
            return readBlocks(unit, a > 50 ? a - size_t(uniform(more, 0, 50)) : a, frames);
        }
        if (kind < 7) {
            const size_t count = size_t(chance(more, 0.8) ? 1 : 2);
            const size_t frames =
                count * perBlock + (chance(more, 0.4) ? size_t(uniform(more, 1, int64_t(perBlock) - 1)) : 0);
            const size_t start = chance(more, 0.5) || a < count * perBlock ? a : a - count * perBlock;
            return addBlocks(unit, start, frames, more());
        }
        const Change change = Change(uniform(more, 0, 4));
        // (A COMM added to an AIFF would leave open which COMM a close counts in.)
        const std::string tag = target.wave && chance(more, 0.2) ? "fmt "
                                : target.wave                    ? (chance(more, 0.5) ? "LIST" : "JUNK")
                                                                 : "APPL";
        return rewrite(change, tag, size_t(2 * uniform(more, 6, 30)), more());
    }

    // Makes the last piece of `l` a chunk of odd size whose pad byte is
    // missing: the last chunk made so, or one added.
    static void unpaddedLast(Rng &newer, Layout &l) {
        Item &last = l.items.back();
        const bool chunk = !last.tag.empty() && last.tag != "~" && !l.isSound(last) && !l.isFormat(last) &&
                           last.tag != "COMT" && !last.declared;
        if (chunk) {
            last.size |= 1;
            last.declared = last.size;
            return;
        }
        const size_t size = 2 * size_t(uniform(newer, 2, 40)) + 1;
        l.items.push_back({l.wave ? "JUNK" : "APPL", size, size});
    }

    // A random call or two of the kinds neither `draw` nor `drawMore`
    // makes: a clean of a span, sfclean or resetamp of the whole file once
    // the chunks were moved, a rewrite that moves them or cuts the file
    // inside a frame, the same block read twice (another unit's between,
    // sometimes), and a block write or a copy within the sound.
    static std::vector<Op> drawNew(Rng &newer, const Model &m, const Sequence &s, bool mayRewrite) {
        const size_t F = m.frame(), perBlock = kBlock / F;
        std::vector<Role> units = {First};
        if (s.twoUnits) units.push_back(Second);
        const Role unit = units[size_t(uniform(newer, 0, int64_t(units.size()) - 1))];
        const Role other = unit == First && s.twoUnits ? Second : First;
        const size_t sound = m.counted > m.data ? (m.counted - m.data) / F : 0;
        const size_t inside = sound ? size_t(uniform(newer, 0, int64_t(sound) - 1)) : 0;
        const size_t a = chance(newer, 0.5) ? inside : near(newer, m, anchor(newer, m));
        if (m.moved && chance(newer, 0.2))
            return {whole(chance(newer, 0.5) ? Kind::CleanAll : Kind::ResetAmp, unit)};
        // Once the chunks moved, reads are drawn more often: where they stop then
        // is what changed.
        const int64_t kind = m.moved && chance(newer, 0.3) ? 5 : uniform(newer, 0, 9);
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            const size_t frames =
                size_t(chance(newer, 0.7) ? uniform(newer, 1, 300) : uniform(newer, 301, int64_t(perBlock)));
            const unsigned mask = m.channels == 1 ? 1 : unsigned(uniform(newer, 1, 3));
            return {clean(unit, chance(newer, 0.5) && a > frames ? a - frames : a, frames, mask)};
        }
        case 3:
            if (m.moved) return {whole(chance(newer, 0.5) ? Kind::CleanAll : Kind::ResetAmp, unit)};
            if (!mayRewrite) return {};
            return {rewrite(chance(newer, 0.6) ? Change::MoveFormat : Change::MoveBefore)};
        case 4: {
            if (!mayRewrite) return {};
            const size_t stop = std::min(m.bytes.size(), std::max(m.end, m.counted));
            const size_t last = stop > m.data ? (stop - m.data) / F : 0;
            const size_t at = chance(newer, 0.5) || !last ? a : size_t(uniform(newer, 0, int64_t(last)));
            return {cutInside(at * F + size_t(uniform(newer, 1, int64_t(F) - 1)))};
        }
        case 5:
        case 6: {
            const size_t frames = size_t(uniform(newer, 1, chance(newer, 0.7) ? 200 : 2 * int64_t(perBlock)));
            const size_t from = a > 20 ? a - size_t(uniform(newer, 0, 20)) : a;
            std::vector<Op> ops = {readBlocks(unit, from, frames)};
            if (chance(newer, 0.4)) ops.push_back(readBlocks(other, from, frames));
            ops.push_back(readBlocks(unit, from, frames));
            return ops;
        }
        case 7:
            return {blocks(unit, inside, perBlock * size_t(uniform(newer, 1, 2)), newer())};
        default:
            return {
                copy(Source, size_t(uniform(newer, 0, 300)), unit, inside, size_t(uniform(newer, 1, 300)))};
        }
    }

    // The sequence `seed` makes: layouts, units, and one to six calls drawn
    // on models of the files as they will be; some sequences also read and
    // add blocks, or have another program rewrite the file once, and some
    // files' sound chunk is an empty one before a chunk; some clean spans,
    // read the same blocks twice, write within the sound and have the file
    // rewritten so that its chunks move or it ends inside a frame, and some
    // files end in a chunk whose pad byte is missing.
    Sequence plan(bool wave, int channels, uint64_t seed) {
        Rng rng(seed * 4 + (wave ? 0 : 2) + size_t(channels - 1));
        Sequence s;
        std::ostringstream name;
        name << (wave ? "WAVE" : "AIFF") << " " << channels << " ch, seed " << seed;
        s.name = name.str();
        const size_t perBlock = kBlock / (2 * size_t(channels));
        const size_t lengths[] = {400, 3000, perBlock - 5, perBlock + 3, 2 * perBlock + 11};
        s.target = randomLayout(rng, wave, channels, lengths[uniform(rng, 0, 4)]);
        s.source = randomLayout(rng, wave, channels, lengths[uniform(rng, 1, 4)]);
        s.twoUnits = chance(rng, 0.5);
        s.a = int(uniform(rng, 1, 11));
        s.b = int(uniform(rng, 1, 10));
        if (s.b >= s.a) ++s.b;
        // What the older sequences did not do is drawn from a stream of its
        // own, so that a sequence that does none of it is the one its seed
        // always made.
        Rng more((seed * 4 + (wave ? 0 : 2) + size_t(channels - 1)) ^ 0x9e3779b97f4a7c15ULL);
        if (chance(more, 0.12)) emptySound(more, s.target);
        // What came later still is drawn from a third stream.
        Rng newer((seed * 4 + (wave ? 0 : 2) + size_t(channels - 1)) ^ 0xc2b2ae3d27d4eb4fULL);
        if (chance(newer, 0.12)) unpaddedLast(newer, s.target);
        const bool newest = chance(newer, 0.6);
        s.tape = chance(more, 0.2);
        while (s.t == s.a || (s.twoUnits && s.t == s.b)) ++s.t;
        const bool further = chance(more, 0.4);
        Model m = build(s.target).model;
        const Model source = build(s.source).model;
        const int n = int(uniform(rng, 1, 6));
        bool rewritten = false;
        bool closed = false;
        for (int tries = 0, drawn = 0; drawn < n && tries < 100 && !closed; ++tries) {
            const bool newer_ = newest && chance(newer, 0.4);
            const bool fresh = !newer_ && further && chance(more, 0.35);
            const std::vector<Op> ops = newer_  ? drawNew(newer, m, s, !rewritten)
                                        : fresh ? std::vector<Op>{drawMore(more, m, s, !rewritten)}
                                                : std::vector<Op>{draw(rng, m, source, s.twoUnits)};
            Model trial = m;
            bool open = ops.empty();
            std::vector<Outcome> outcomes;
            for (const Op &op : ops) {
                // Where a copy's input ends past the end of a file cut back
                // below what the units wrote is left open.
                open = open || (op.kind == Kind::Copy && op.in != Source && trial.end > trial.bytes.size());
                if (open) break;
                outcomes.push_back(play(op, trial, source));
                open = outcomes.back().open;
            }
            if (open) continue;
            for (size_t i = 0; i < ops.size() && !closed; ++i) {
                s.ops.push_back(ops[i]);
                rewritten = rewritten || ops[i].kind == Kind::Rewrite;
                // A refused block closes the units.
                closed = (ops[i].kind == Kind::Blocks || ops[i].kind == Kind::Add) && outcomes[i].refused;
            }
            m = trial;
            drawn += fresh || newer_ ? 0 : 1;
        }
        return s;
    }
};

TEST_F(LegacyDiskModelRuns, WaveMono) { runAll(true, 1); }
TEST_F(LegacyDiskModelRuns, WaveStereo) { runAll(true, 2); }
TEST_F(LegacyDiskModelRuns, AiffMono) { runAll(false, 1); }
TEST_F(LegacyDiskModelRuns, AiffStereo) { runAll(false, 2); }

}  // namespace
