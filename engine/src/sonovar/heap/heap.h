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
    // Where the note's owner keeps the address of the slot the note is in,
    // or null; it moves with the note.
    heapslot **where = nullptr;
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

    // `where`, when given, holds the note's slot for as long as the note
    // waits and null once it has left, so that remove() finds the note at
    // once. The heap writes it under its own lock, from whichever thread
    // moves the note; read it only through remove().
    void insert(Instrument *note, FRAMETYPE key, heapslot **where = nullptr);
    // The note with the smallest key when that key is below `limit`, else
    // null. `keyOut` receives that key (0 for an empty heap).
    Instrument *deleteMin(FRAMETYPE limit, FRAMETYPE *keyOut);
    // Takes `note`, inserted with `where`, out of the heap wherever it
    // waits; false when it is no longer waiting. Never allocates.
    bool remove(const Instrument *note, heapslot **where);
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
        // The note's place is forgotten before fn lets go of the note, which
        // may then be destroyed at any moment on another thread.
        auto leave = [&fn](heapslot *s) {
            if (s->where) *s->where = nullptr;
            fn(s->note);
        };
        visitSlots(root, leave);
        newTree();
        noteCount = 0;
    }

private:
    template <class Fn>
    static void visit(heapslot *s, Fn &fn) {
        auto note = [&fn](heapslot *slot) { fn(slot->note); };
        visitSlots(s, note);
    }
    template <class Fn>
    static void visitSlots(heapslot *s, Fn &fn) {
        if (!s || !s->note) return;
        fn(s);
        visitSlots(s->left, fn);
        visitSlots(s->right, fn);
    }
    // Slots come from a pool: taking one may allocate (insert, on the score
    // thread); giving one back never does, so removing notes on the render
    // thread never calls the allocator, nor does a drain (a flush), whose
    // new root is a slot of the old tree.
    heapslot *takeSlot();
    void giveSlot(heapslot *s);
    void releaseTree(heapslot *s);
    void newTree();
    // Empties the last filled position, giving back its two child slots.
    void emptyLast();
    // Puts a note in `s`, telling its owner where it is.
    static void place(heapslot *s, FRAMETYPE key, Instrument *note, heapslot **where);
    static void swapNotes(heapslot *a, heapslot *b);
    // Moves the note of `s` down past larger children, or up past a larger
    // parent.
    static void siftDown(heapslot *s);
    static void siftUp(heapslot *s);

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
