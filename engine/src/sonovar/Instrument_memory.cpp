// The caps on buffers sized from p-fields and the one budget that the
// buffers of all notes alive share.
//
// Notes take their bytes on the parsing thread and give them back on the
// render thread when they end (or on the score side, if never scheduled):
// the running total is one atomic, changed a few times per note, never per
// sample.
#include <atomic>

#include "Instrument.h"
#include "Option.h"
#include "message.h"

namespace {

std::atomic<long long> g_heldBytes{0};

// The notes that follow ranges (score side only).
Instrument *g_following = nullptr;

// Adds `bytes` to the total when it stays within the budget; the total
// after the attempt (unchanged on failure) in *held.
bool take(double bytes, long long *held) {
    const long long budget = Option::noteMemory();
    long long now = g_heldBytes.load();
    do {
        // In double: a request of any size compares without overflowing.
        if (!(bytes <= static_cast<double>(budget) - static_cast<double>(now))) {
            *held = now;
            return false;
        }
    } while (!g_heldBytes.compare_exchange_weak(now, now + static_cast<long long>(bytes)));
    *held = now + static_cast<long long>(bytes);
    return true;
}

}  // namespace

int Instrument::capAbove(const char *what, double value, double cap, const char *unit) {
    if (!(value > cap)) return 0;
    return die(_instName, "%s must be at most %.10g %s.", what, cap, unit);
}

int Instrument::capBelow(const char *what, double value, double floor, const char *unit) {
    if (!(value < floor)) return 0;
    return die(_instName, "%s must be at least %.10g %s.", what, floor, unit);
}

int Instrument::holdBytes(double bytes) {
    if (!(bytes > 0.0)) return 0;
    long long held = 0;
    if (!take(bytes, &held))
        return die(
            _instName,
            "Not enough note memory: the note needs %.0f bytes and %lld of the budget of %lld bytes are "
            "in use (option note_memory).",
            bytes, held, Option::noteMemory());
    _heldBytes += static_cast<long long>(bytes);
    return 0;
}

bool Instrument::growBytes(void *note, long bytes) {
    long long held = 0;
    if (bytes <= 0) return true;
    if (!take(static_cast<double>(bytes), &held)) return false;
    static_cast<Instrument *>(note)->_heldBytes += bytes;
    return true;
}

long long Instrument::heldBytesTotal() { return g_heldBytes.load(); }

void Instrument::releaseBytes() {
    if (_heldBytes != 0) g_heldBytes.fetch_sub(_heldBytes);
    _heldBytes = 0;
    endLaterBytes();
}

void Instrument::endLaterBytes() {
    const long long later = _laterBytes.exchange(-1, std::memory_order_acq_rel);
    if (later > 0) g_heldBytes.fetch_sub(later);
}

bool Instrument::holdLaterBytes(double bytes) {
    long long now = _laterBytes.load(std::memory_order_acquire);
    if (bytes < 0.0) {
        // Giving back what an earlier call held, unless the note's end gave
        // it back already.
        const long long back = static_cast<long long>(-bytes);
        do {
            if (now < 0) return true;
        } while (!_laterBytes.compare_exchange_weak(now, now - back, std::memory_order_acq_rel));
        g_heldBytes.fetch_sub(back);
        return true;
    }
    if (!(bytes > 0.0)) return true;
    if (now < 0) return false;
    long long held = 0;
    if (!take(bytes, &held)) return false;
    const long long more = static_cast<long long>(bytes);
    do {
        if (now < 0) {
            // The note ended meanwhile: its bytes have gone back, these too.
            g_heldBytes.fetch_sub(more);
            return false;
        }
    } while (!_laterBytes.compare_exchange_weak(now, now + more, std::memory_order_acq_rel));
    return true;
}

void Instrument::followRanges() {
    if (_following) return;
    _following = true;
    _followPrev = nullptr;
    _followNext = g_following;
    if (g_following) g_following->_followPrev = this;
    g_following = this;
}

void Instrument::leaveRanges() {
    if (!_following) return;
    if (_followPrev)
        _followPrev->_followNext = _followNext;
    else
        g_following = _followNext;
    if (_followNext) _followNext->_followPrev = _followPrev;
    _following = false;
}

void Instrument::rangesWidened() {
    for (Instrument *note = g_following; note; note = note->_followNext) note->widenBuffers();
}
