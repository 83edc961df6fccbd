#include "release.h"

#include <mutex>

#include "Instrument.h"

namespace {

// The list is a stack: release pushes with one compare-and-swap; a drain
// takes the whole of it at once.
std::atomic<Instrument *> g_head{nullptr};
std::mutex g_drainLock;

}  // namespace

void NoteRelease::finish(Instrument *note) {
    if (!note) return;
    note->releaseBytes();
    release(note);
}

void NoteRelease::release(Instrument *note) {
    if (!note || !note->dropRef()) return;
    Instrument *head = g_head.load(std::memory_order_relaxed);
    do note->_releaseNext = head;
    while (!g_head.compare_exchange_weak(head, note, std::memory_order_release, std::memory_order_relaxed));
}

int NoteRelease::drain() {
    std::lock_guard<std::mutex> g(g_drainLock);
    // Notes released while these are destroyed wait for the next drain, so
    // that a busy render thread cannot keep this one going.
    Instrument *list = g_head.exchange(nullptr, std::memory_order_acquire);
    int freed = 0;
    while (list) {
        Instrument *next = list->_releaseNext;
        delete list;
        list = next;
        ++freed;
    }
    return freed;
}
