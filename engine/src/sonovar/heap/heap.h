// The scheduler: a heap of notes waiting for their start frame, and the run
// queues that hold sounding notes by the frame where their next chunk starts.
#pragma once

#include <cstdint>
#include <mutex>

class Instrument;

typedef int64_t FRAMETYPE;

// One position of the heap's tree.
struct heapslot {
    FRAMETYPE key = 0;
    Instrument *note = nullptr;
    heapslot *right = nullptr;
    heapslot *left = nullptr;
    heapslot *parent = nullptr;
};

// A doubly linked list of heap slots: the empty positions of the tree in the
// order they are to be filled.
class rtqueue {
public:
    rtqueue() = default;
    ~rtqueue();
    rtqueue(const rtqueue &) = delete;
    rtqueue &operator=(const rtqueue &) = delete;

    void pushTail(heapslot *slot);
    void push(heapslot *slot);
    heapslot *pop();
    heapslot *popTail();
    heapslot *tail() const { return _tail ? _tail->slot : nullptr; }
    bool empty() const { return _head == nullptr; }
    void clear();

private:
    struct node {
        node *next;
        node *prev;
        heapslot *slot;
    };
    node *_head = nullptr;
    node *_tail = nullptr;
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
    static void destroyTree(heapslot *s);
    void newTree();

    std::mutex lock;
    rtqueue freeSlots;
    heapslot *lastFilled = nullptr;
    heapslot *root = nullptr;
    int noteCount = 0;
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

    void push(Instrument *note, FRAMETYPE chunkStart);
    // Removes the head entry, releasing its reference; null (with a warning)
    // when the queue is empty.
    Instrument *pop(FRAMETYPE *chunkStart);
    FRAMETYPE nextChunk() const { return head->chunkStart; }
    int size() const { return count; }
    bool empty() const { return head == nullptr; }
    // Drops every entry, releasing its reference.
    void clear();
    // Reserves entries so that pushes in the render path need not allocate.
    void reserve(int n);

    template <class Fn>
    void forEach(Fn fn) const {
        for (rtQElt *e = head; e; e = e->next) fn(e->note);
    }

private:
    struct rtQElt {
        rtQElt *next;
        rtQElt *prev;
        Instrument *note;
        FRAMETYPE chunkStart;
    };
    rtQElt *newElt();
    void freeElt(rtQElt *e);

    rtQElt *head = nullptr;
    rtQElt *tail = nullptr;
    int count = 0;
    // Entries popped earlier, kept for reuse: a sounding note leaves and
    // re-enters its queue every block, and that must not hit the allocator.
    rtQElt *spare = nullptr;
};
