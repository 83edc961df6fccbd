#include "release.h"

#include <mutex>

#include "Instrument.h"

namespace {

// The list is a stack: release pushes with one compare-and-swap; the one
// drain that holds g_drainLock pops. With a single popper a node can leave
// the head only through that popper, so a pop's reading of head->next cannot
// be undone behind its back.
std::atomic<Instrument *> g_head{nullptr};
std::mutex g_drainLock;

}  // namespace

Instrument *NoteRelease::pop() {
    Instrument *head = g_head.load(std::memory_order_acquire);
    while (head && !g_head.compare_exchange_weak(head, head->_releaseNext, std::memory_order_acquire,
                                                 std::memory_order_acquire)) {}
    return head;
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

int NoteRelease::drainSome(int most) {
    std::unique_lock<std::mutex> g(g_drainLock, std::try_to_lock);
    if (!g) return 0;
    int freed = 0;
    while (freed < most) {
        Instrument *note = pop();
        if (!note) break;
        delete note;
        ++freed;
    }
    return freed;
}
