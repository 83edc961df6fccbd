#include "stringids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "message.h"
#include "testing.h"

namespace {

// One text and its entry in one block of the C allocator: this header, then
// the text and its NUL.
struct Entry {
    Entry *next;  // the next entry of its bucket in the index by text
    uint32_t serial;
    uint32_t hash;  // of the text; its low bits choose the bucket
    uint32_t holders;
    uint32_t length : 31;
    uint32_t pinned : 1;

    char *text() { return reinterpret_cast<char *>(this) + sizeof(Entry); }
    const char *text() const { return reinterpret_cast<const char *>(this) + sizeof(Entry); }
};
static_assert(sizeof(Entry) == kStringIdHeaderBytes, "the header the README counts");

// What the C allocator takes for a block of `size` bytes (glibc): the size
// and an 8-byte word before it in 16-byte steps, at least 32; past its
// threshold for mapping, whole pages.
std::size_t blockBytes(std::size_t size) {
    if (size >= kStringIdMappedBlock) return (size + 16 + 4095) & ~std::size_t(4095);
    return std::max<std::size_t>(32, (size + 8 + 15) & ~std::size_t(15));
}

constexpr std::size_t kMinBuckets = 64;
constexpr std::size_t kPlaces = kStringIdListBlock;  // places a block of the list by id

uint32_t hashOf(std::string_view text) { return static_cast<uint32_t>(std::hash<std::string_view>()(text)); }

// The texts in the order they came, so by serial (a sweep keeps the order),
// in blocks of kPlaces places; and an index by text of chained buckets, a
// power of two of them. Serials only grow: an id is never reused. What the
// table counts is the real memory of all of it (see stringids.h), and never
// passes `bound`, even while the index grows.
struct Table {
    std::mutex lock;
    std::vector<std::unique_ptr<Entry *[]>> blocks;
    std::size_t count = 0;
    std::unique_ptr<Entry *[]> buckets;
    std::size_t bucketCount = 0;
    uint64_t next = 0;
    std::size_t textBytes = 0;  // the entries' blocks
    std::size_t bound = kStringIdBytes;

    Table() { rebuildIndex(kMinBuckets); }

    Entry *&at(std::size_t i) const { return blocks[i / kPlaces][i % kPlaces]; }

    static std::size_t indexBytes(std::size_t buckets) { return blockBytes(buckets * sizeof(Entry *)); }
    static std::size_t listBytes(std::size_t blockCount, std::size_t directory) {
        return blockCount * blockBytes(kPlaces * sizeof(Entry *)) +
               (directory > 0 ? blockBytes(directory * sizeof(void *)) : 0);
    }
    std::size_t listBytes() const { return listBytes(blocks.size(), blocks.capacity()); }
    std::size_t bytes() const { return textBytes + listBytes() + indexBytes(bucketCount); }

    // The list's bytes once it has one more place.
    std::size_t listBytesWithOneMore() const {
        if (count < blocks.size() * kPlaces) return listBytes();
        const std::size_t n = blocks.size() + 1;
        return listBytes(
            n, n > blocks.capacity() ? std::max<std::size_t>(16, 2 * blocks.capacity()) : blocks.capacity());
    }

    void append(Entry *e) {
        if (count == blocks.size() * kPlaces) {
            if (blocks.size() == blocks.capacity())
                blocks.reserve(std::max<std::size_t>(16, 2 * blocks.capacity()));
            blocks.emplace_back(new Entry *[kPlaces]);
        }
        at(count++) = e;
    }

    void link(Entry *e) {
        Entry *&head = buckets[e->hash & (bucketCount - 1)];
        e->next = head;
        head = e;
    }

    // A new index of `n` buckets over every entry; the old one is freed
    // first, so that the two are never held at once.
    void rebuildIndex(std::size_t n) {
        buckets.reset();
        Entry **fresh = new (std::nothrow) Entry *[n]();
        if (!fresh) {
            // Longer chains rather than no index.
            n = kMinBuckets;
            fresh = new Entry *[n]();
        }
        buckets.reset(fresh);
        bucketCount = n;
        for (std::size_t i = 0; i < count; ++i) link(at(i));
    }

    // The buckets for `entries` texts: a power of two, at least one a text
    // and kMinBuckets, and no more than the bound has room for.
    std::size_t bucketsFor(std::size_t entries) const {
        std::size_t n = kMinBuckets;
        while (n < entries) n *= 2;
        const std::size_t others = textBytes + listBytes();
        while (n > kMinBuckets && others + indexBytes(n) > bound) n /= 2;
        return n;
    }

    Entry *find(std::string_view text, uint32_t hash) const {
        for (Entry *e = buckets[hash & (bucketCount - 1)]; e; e = e->next)
            if (e->hash == hash && e->length == text.size() &&
                std::memcmp(e->text(), text.data(), text.size()) == 0)
                return e;
        return nullptr;
    }

    // The entry of a serial: a text that came since the last sweep stands
    // as far from the end as its serial from the last one; any other is
    // found by halving.
    Entry *bySerialNumber(uint32_t serial) const {
        if (count == 0) return nullptr;
        const uint32_t last = at(count - 1)->serial;
        if (serial > last) return nullptr;
        const std::size_t back = last - serial;
        if (back < count && at(count - 1 - back)->serial == serial) return at(count - 1 - back);
        std::size_t lo = 0, hi = count;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (at(mid)->serial < serial)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < count && at(lo)->serial == serial ? at(lo) : nullptr;
    }

    // Frees the entries nothing holds; how many went.
    std::size_t sweep() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Entry *e = at(i);
            if (e->holders > 0 || e->pinned) {
                at(kept++) = e;
                continue;
            }
            textBytes -= blockBytes(sizeof(Entry) + e->length + 1);
            std::free(e);
        }
        const std::size_t gone = count - kept;
        count = kept;
        // The list keeps the blocks its texts fill, and a directory of their
        // size; the index is made again for them.
        const std::size_t need = (kept + kPlaces - 1) / kPlaces;
        if (gone > 0 || blocks.capacity() != need) {
            std::vector<std::unique_ptr<Entry *[]>> fewer;
            fewer.reserve(need);
            for (std::size_t b = 0; b < need; ++b) fewer.push_back(std::move(blocks[b]));
            blocks.swap(fewer);
        }
        const std::size_t n = bucketsFor(kept);
        if (gone > 0 || n != bucketCount) rebuildIndex(n);
        return gone;
    }
};

Table &table() {
    static Table *t = new Table;  // outlives every static user
    return *t;
}

constexpr uint64_t kSerials = static_cast<uint64_t>(kLastStringId - kFirstStringId) + 1;

double idOf(const Entry &e) { return kFirstStringId + static_cast<double>(e.serial); }

// Why a new text found no place.
enum class Refusal { None, Full, NoIds };

// The entry of `text`, made when new; null with the reason when refused.
// Under the table's lock.
Entry *findOrAdd(Table &t, std::string_view text, Refusal *why) {
    const uint32_t hash = hashOf(text);
    if (Entry *e = t.find(text, hash)) return e;
    if (t.next >= kSerials) {
        *why = Refusal::NoIds;
        return nullptr;
    }
    const std::size_t block = string_id_entry_bytes(text.size());
    const std::size_t others = t.listBytesWithOneMore() + Table::indexBytes(t.bucketCount);
    if (t.textBytes > t.bound || others > t.bound - t.textBytes || block > t.bound - t.textBytes - others) {
        *why = Refusal::Full;
        return nullptr;
    }
    void *memory = std::malloc(sizeof(Entry) + text.size() + 1);
    if (!memory) throw std::bad_alloc();
    auto *e = new (memory) Entry{};
    e->serial = static_cast<uint32_t>(t.next++);
    e->hash = hash;
    e->length = static_cast<uint32_t>(text.size());
    std::memcpy(e->text(), text.data(), text.size());
    e->text()[text.size()] = '\0';
    t.append(e);
    t.textBytes += block;
    t.link(e);
    // Past one text a bucket the index doubles, when the bound has room.
    if (t.count > t.bucketCount) {
        const std::size_t n = t.bucketsFor(t.count);
        if (n > t.bucketCount) t.rebuildIndex(n);
    }
    return e;
}

void sayRefused(const char *who, Refusal why, std::size_t length, std::size_t bytes, std::size_t bound) {
    if (why == Refusal::NoIds)
        die(who, "A new string is refused: every string id the engine can give (up to %.0f) has been given.",
            kLastStringId);
    else
        die(who,
            "A new string of %zu characters is refused: the engine's string ids hold %zu of their %zu bytes "
            "(orvo_memflush lets go of the strings no note reads).",
            length, bytes, bound);
}

// What `hold` says to do with the entry found.
enum class Keep { Nothing, Hold, Pin };

// The entry of `s` kept as `keep` asks, or null after a message.
const Entry *take(const char *s, Keep keep, const char *who, double *id) {
    const std::string_view text = s ? std::string_view(s) : std::string_view();
    Table &t = table();
    Refusal why = Refusal::Full;
    std::size_t bytes = 0, bound = 0;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Entry *e = text.size() < (std::size_t(1) << 31) ? findOrAdd(t, text, &why) : nullptr;
        if (e) {
            // A count that would wrap holds the text for good.
            if (keep == Keep::Hold && e->holders < UINT32_MAX) ++e->holders;
            if (keep == Keep::Pin) e->pinned = 1;
            if (id) *id = idOf(*e);
            return e;
        }
        bytes = t.bytes();
        bound = t.bound;
    }
    // The message goes out with the table free: its functions may take
    // locks of their own.
    sayRefused(who, why, text.size(), bytes, bound);
    if (id) *id = 0;
    return nullptr;
}

// The entry of a string id, or null. Under the table's lock.
Entry *entryOf(const Table &t, double value) {
    if (!(value >= kFirstStringId && value <= kLastStringId) || value != std::floor(value)) return nullptr;
    return t.bySerialNumber(static_cast<uint32_t>(value - kFirstStringId));
}

}  // namespace

std::size_t string_id_entry_bytes(std::size_t length) {
    return blockBytes(kStringIdHeaderBytes + length + 1);
}

double string_to_id(const char *s, const char *who) {
    double id = 0;
    take(s, Keep::Nothing, who, &id);
    return id;
}

const char *hold_string(const char *s, double *id, const char *who) {
    const Entry *e = take(s, Keep::Hold, who, id);
    return e ? e->text() : nullptr;
}

void release_string(double id) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Entry *e = entryOf(t, id);
    if (e && e->holders > 0 && e->holders < UINT32_MAX) --e->holders;
}

const char *intern_string(const char *s) {
    const Entry *e = take(s, Keep::Pin, nullptr, nullptr);
    return e ? e->text() : nullptr;
}

const char *string_from_id(double value) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const Entry *e = entryOf(t, value);
    return e ? e->text() : nullptr;
}

std::size_t sweep_strings() {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.sweep();
}

std::size_t string_id_bytes() {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.bytes();
}

std::size_t string_id_count() {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.count;
}

std::size_t string_id_bound_for_tests(std::size_t bound) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::size_t old = t.bound;
    t.bound = bound;
    return old;
}

double string_ids_next_for_tests(double nextId) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const double old = kFirstStringId + static_cast<double>(t.next);
    t.next = static_cast<uint64_t>(nextId - kFirstStringId);
    return old;
}
