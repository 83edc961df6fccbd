// The scheduler: a heap of notes waiting for their start frame, and the run
// queues that hold sounding notes by the frame where their next chunk starts.
#pragma once

#include <cstdint>
#include <mutex>

#include "release.h"

class Instrument;

typedef int64_t FRAMETYPE;

// One position of the heap's tree. A slot links into the list of empty
// positions (or of spare slots) through its own fields, so that list never
// allocates.
struct heapslot {
    FRAMETYPE key = 0;
    Instrument *note = nullptr;
    heapslot *right = nullptr;
    heapslot *left = nullptr;
    heapslot *parent = nullptr;
    heapslot *qnext = nullptr;
    heapslot *qprev = nullptr;
};

// A doubly linked list of heap slots: the empty positions of the tree in the
// order they are to be filled. A slot is on it at most once.
class rtqueue {
public:
    rtqueue() = default;
    rtqueue(const rtqueue &) = delete;
    rtqueue &operator=(const rtqueue &) = delete;

    void pushTail(heapslot *slot);
    void push(heapslot *slot);
    heapslot *pop();
    heapslot *popTail();
    heapslot *tail() const { return _tail; }
    bool empty() const { return _head == nullptr; }
    // Forgets every slot (the slots themselves belong to the heap).
    void clear() { _head = _tail = nullptr; }

private:
    heapslot *_head = nullptr;
    heapslot *_tail = nullptr;
};

// Binary min-heap of notes keyed by start frame, built from linked slots.
// Like any binary heap it is not stable: notes with equal keys may leave in
// any order. The heap holds note pointers without references; the scheduler's
// reference keeps them alive.
class heap {
public:
    heap();
    ~heap();
    heap(const heap &) = delete;
    heap &operator=(const heap &) = delete;

    void insert(Instrument *note, FRAMETYPE key);
    // The note with the smallest key when that key is below `limit`, else
    // null. `keyOut` receives that key (0 for an empty heap).
    Instrument *deleteMin(FRAMETYPE limit, FRAMETYPE *keyOut);
    int size();

    // Calls fn(note) for every waiting note (the caller must keep the heap
    // from changing meanwhile).
    template <class Fn>
    void forEach(Fn fn) {
        std::lock_guard<std::mutex> g(lock);
        visit(root, fn);
    }

    // Removes every waiting note, calling fn(note) for each.
    template <class Fn>
    void drain(Fn fn) {
        std::lock_guard<std::mutex> g(lock);
        visit(root, fn);
        newTree();
        noteCount = 0;
    }

private:
    template <class Fn>
    static void visit(heapslot *s, Fn &fn) {
        if (!s || !s->note) return;
        fn(s->note);
        visit(s->left, fn);
        visit(s->right, fn);
    }
    // Slots come from a pool: taking one may allocate (insert, on the score
    // thread); giving one back never does, so removing notes on the render
    // thread never calls the allocator, nor does a drain (a flush), whose
    // new root is a slot of the old tree.
    heapslot *takeSlot();
    void giveSlot(heapslot *s);
    void releaseTree(heapslot *s);
    void newTree();

    std::mutex lock;
    rtqueue freeSlots;
    heapslot *spareSlots = nullptr;
    heapslot *lastFilled = nullptr;
    heapslot *root = nullptr;
    int noteCount = 0;
};

// A run-queue entry. Every note owns one per output channel (made with its
// bus routing, on the score thread), so queueing a note never allocates.
struct RunEntry {
    RunEntry *next = nullptr;
    RunEntry *prev = nullptr;
    Instrument *note = nullptr;
    FRAMETYPE chunkStart = 0;
    bool queued = false;
};

// A run queue: sounding notes ordered by the start of their next chunk; equal
// starts keep their arrival order. Each entry holds one reference on its
// note. Used by the render thread only.
class RTQueue {
public:
    RTQueue() = default;
    ~RTQueue();
    RTQueue(const RTQueue &) = delete;
    RTQueue &operator=(const RTQueue &) = delete;

    // Queues `note` with one of its own free entries; false (with an error)
    // when it has none left.
    bool push(Instrument *note, FRAMETYPE chunkStart);
    // Removes the head entry, releasing its reference; null (with a warning)
    // when the queue is empty.
    Instrument *pop(FRAMETYPE *chunkStart);
    FRAMETYPE nextChunk() const { return head->chunkStart; }
    int size() const { return count; }
    bool empty() const { return head == nullptr; }
    // Drops every entry, releasing its reference.
    void clear() {
        clear([](Instrument *) {});
    }
    // The same, calling fn(note) after each entry's reference is gone. Never
    // allocates or frees.
    template <class Fn>
    void clear(Fn fn);

    template <class Fn>
    void forEach(Fn fn) const {
        for (RunEntry *e = head; e; e = e->next) fn(e->note);
    }

private:
    RunEntry *head = nullptr;
    RunEntry *tail = nullptr;
    int count = 0;
};

template <class Fn>
void RTQueue::clear(Fn fn) {
    RunEntry *e = head;
    head = tail = nullptr;
    count = 0;
    while (e) {
        RunEntry *next = e->next;
        Instrument *note = e->note;
        e->queued = false;
        e->note = nullptr;
        NoteRelease::release(note);
        fn(note);
        e = next;
    }
}
