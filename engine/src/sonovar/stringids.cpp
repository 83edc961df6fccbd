#include "stringids.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "message.h"
#include "testing.h"

namespace {

struct Entry {
    std::string text;
    uint32_t serial;
    std::size_t holders = 0;
    bool pinned = false;
};

std::size_t costOf(std::size_t length) { return length + 1 + kStringIdEntryBytes; }

// The texts are held by serial; the index by text only views them, so each
// text is stored once. Serials only grow: an id is never reused.
struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, std::unique_ptr<Entry>> bySerial;
    std::unordered_map<std::string_view, Entry *> byText;
    uint64_t next = 0;
    std::size_t bytes = 0;
    std::size_t bound = kStringIdBytes;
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
    auto it = t.byText.find(text);
    if (it != t.byText.end()) return it->second;
    if (t.next >= kSerials) {
        *why = Refusal::NoIds;
        return nullptr;
    }
    const std::size_t cost = costOf(text.size());
    if (t.bytes > t.bound || cost > t.bound - t.bytes) {
        *why = Refusal::Full;
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->text.assign(text.data(), text.size());
    entry->serial = static_cast<uint32_t>(t.next++);
    Entry *e = entry.get();
    t.byText.emplace(std::string_view(e->text), e);
    t.bySerial.emplace(e->serial, std::move(entry));
    t.bytes += cost;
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
    Refusal why = Refusal::None;
    std::size_t bytes = 0, bound = 0;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (Entry *e = findOrAdd(t, text, &why)) {
            if (keep == Keep::Hold) ++e->holders;
            if (keep == Keep::Pin) e->pinned = true;
            if (id) *id = idOf(*e);
            return e;
        }
        bytes = t.bytes;
        bound = t.bound;
    }
    // The message goes out with the table free: its functions may take
    // locks of their own.
    sayRefused(who, why, text.size(), bytes, bound);
    if (id) *id = 0;
    return nullptr;
}

// The entry of a string id, or null. Under the table's lock.
Entry *entryOf(Table &t, double value) {
    if (!(value >= kFirstStringId && value <= kLastStringId) || value != std::floor(value)) return nullptr;
    auto it = t.bySerial.find(static_cast<uint32_t>(value - kFirstStringId));
    return it == t.bySerial.end() ? nullptr : it->second.get();
}

}  // namespace

double string_to_id(const char *s, const char *who) {
    double id = 0;
    take(s, Keep::Nothing, who, &id);
    return id;
}

const char *hold_string(const char *s, double *id, const char *who) {
    const Entry *e = take(s, Keep::Hold, who, id);
    return e ? e->text.c_str() : nullptr;
}

void release_string(double id) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Entry *e = entryOf(t, id);
    if (e && e->holders > 0) --e->holders;
}

const char *intern_string(const char *s) {
    const Entry *e = take(s, Keep::Pin, nullptr, nullptr);
    return e ? e->text.c_str() : nullptr;
}

const char *string_from_id(double value) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const Entry *e = entryOf(t, value);
    return e ? e->text.c_str() : nullptr;
}

std::size_t sweep_strings() {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    std::size_t gone = 0;
    for (auto it = t.bySerial.begin(); it != t.bySerial.end();) {
        const Entry &e = *it->second;
        if (e.holders > 0 || e.pinned) {
            ++it;
            continue;
        }
        t.byText.erase(std::string_view(e.text));
        t.bytes -= costOf(e.text.size());
        it = t.bySerial.erase(it);
        ++gone;
    }
    return gone;
}

std::size_t string_id_bytes() {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.bytes;
}

std::size_t string_id_count() {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.bySerial.size();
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
