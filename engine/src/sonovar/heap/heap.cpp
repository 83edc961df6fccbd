#include "heap.h"

#include <utility>

#include "Instrument.h"
#include "message.h"
#include "release.h"

// ---- rtqueue: the empty positions of the tree -----------------------------

void rtqueue::pushTail(heapslot *slot) {
    slot->qnext = nullptr;
    slot->qprev = _tail;
    if (_tail)
        _tail->qnext = slot;
    else
        _head = slot;
    _tail = slot;
}

void rtqueue::push(heapslot *slot) {
    slot->qprev = nullptr;
    slot->qnext = _head;
    if (_head)
        _head->qprev = slot;
    else
        _tail = slot;
    _head = slot;
}

heapslot *rtqueue::pop() {
    if (!_head) {
        sonovar_warn("heap", "attempt to pop empty rtqueue\n");
        return nullptr;
    }
    heapslot *s = _head;
    _head = s->qnext;
    if (_head)
        _head->qprev = nullptr;
    else
        _tail = nullptr;
    s->qnext = s->qprev = nullptr;
    return s;
}

heapslot *rtqueue::popTail() {
    if (!_tail) {
        sonovar_warn("heap", "attempt to popTail empty rtqueue\n");
        return nullptr;
    }
    heapslot *s = _tail;
    _tail = s->qprev;
    if (_tail)
        _tail->qnext = nullptr;
    else
        _head = nullptr;
    s->qnext = s->qprev = nullptr;
    return s;
}

// ---- heap ------------------------------------------------------------------

heap::heap() { newTree(); }

heap::~heap() {
    freeSlots.clear();
    releaseTree(root);
    while (spareSlots) {
        heapslot *next = spareSlots->qnext;
        delete spareSlots;
        spareSlots = next;
    }
}

heapslot *heap::takeSlot() {
    if (!spareSlots) return new heapslot;
    heapslot *s = spareSlots;
    spareSlots = s->qnext;
    *s = heapslot();
    return s;
}

void heap::giveSlot(heapslot *s) {
    if (!s) return;
    s->qnext = spareSlots;
    spareSlots = s;
}

void heap::releaseTree(heapslot *s) {
    if (!s) return;
    releaseTree(s->left);
    releaseTree(s->right);
    giveSlot(s);
}

// Invariants while notes wait: the filled slots form a complete tree in level
// order (left before right); every filled slot has two child slots; freeSlots
// lists exactly the empty children of filled slots in level order, so its
// head is the next position to fill and its last two entries are the
// children of lastFilled.
void heap::newTree() {
    freeSlots.clear();
    releaseTree(root);
    root = takeSlot();
    lastFilled = root;
    freeSlots.pushTail(root);
}

void heap::insert(Instrument *note, FRAMETYPE key, heapslot **where) {
    std::lock_guard<std::mutex> g(lock);
    // An emptied heap keeps only its cleared root; start over so that no
    // slot of the old tree survives.
    if (noteCount == 0) newTree();
    heapslot *s = freeSlots.pop();
    s->left = takeSlot();
    s->left->parent = s;
    s->right = takeSlot();
    s->right->parent = s;
    freeSlots.pushTail(s->left);
    freeSlots.pushTail(s->right);
    place(s, key, note, where);
    lastFilled = s;
    siftUp(s);
    ++noteCount;
}

void heap::place(heapslot *s, FRAMETYPE key, Instrument *note, heapslot **where) {
    s->key = key;
    s->note = note;
    s->where = where;
    if (where) *where = s;
}

void heap::swapNotes(heapslot *a, heapslot *b) {
    const FRAMETYPE key = a->key;
    Instrument *note = a->note;
    heapslot **where = a->where;
    place(a, b->key, b->note, b->where);
    place(b, key, note, where);
}

// A parent with an equal key stops the climb: equal starts stay in arrival
// order.
void heap::siftUp(heapslot *s) {
    while (s->parent && s->parent->key > s->key) {
        swapNotes(s->parent, s);
        s = s->parent;
    }
}

void heap::siftDown(heapslot *s) {
    while (s->note) {
        heapslot *c = nullptr;
        const bool l = s->left && s->left->note;
        const bool r = s->right && s->right->note;
        if (l && r)
            c = (s->right->key < s->left->key) ? s->right : s->left;
        else if (l)
            c = s->left;
        else if (r)
            c = s->right;
        if (!c || !(c->key < s->key)) break;
        swapNotes(c, s);
        s = c;
    }
}

void heap::emptyLast() {
    heapslot *last = lastFilled;
    // The children of the slot being emptied are the last two free slots.
    giveSlot(freeSlots.popTail());
    giveSlot(freeSlots.popTail());
    last->key = 0;
    last->note = nullptr;
    last->where = nullptr;
    last->left = last->right = nullptr;
    if (noteCount == 1) {
        // Only the cleared root remains.
        freeSlots.clear();
        freeSlots.pushTail(root);
        lastFilled = root;
    } else {
        lastFilled = freeSlots.tail()->parent;
        freeSlots.push(last);
    }
}

Instrument *heap::deleteMin(FRAMETYPE limit, FRAMETYPE *keyOut) {
    std::lock_guard<std::mutex> g(lock);
    if (noteCount == 0) {
        *keyOut = 0;
        return nullptr;
    }
    if (!(root->key < limit)) {
        *keyOut = root->key;
        return nullptr;
    }
    Instrument *result = root->note;
    const FRAMETYPE K = root->key;
    heapslot **gone = root->where;
    place(root, lastFilled->key, lastFilled->note, lastFilled->where);
    emptyLast();
    siftDown(root);
    // Last, as the root may have held this note to the end.
    if (gone) *gone = nullptr;
    --noteCount;
    *keyOut = K;
    return result;
}

bool heap::remove(const Instrument *note, heapslot **where) {
    std::lock_guard<std::mutex> g(lock);
    heapslot *s = where ? *where : nullptr;
    if (!s || !note || s->note != note) return false;
    heapslot *last = lastFilled;
    if (s == last) {
        emptyLast();
    } else {
        // The last note takes the freed position, then moves whichever way
        // its key calls for there.
        place(s, last->key, last->note, last->where);
        emptyLast();
        if (s->parent && s->parent->key > s->key)
            siftUp(s);
        else
            siftDown(s);
    }
    *where = nullptr;
    --noteCount;
    return true;
}

int heap::size() {
    std::lock_guard<std::mutex> g(lock);
    return noteCount;
}

// ---- RTQueue ---------------------------------------------------------------

RTQueue::~RTQueue() { clear(); }

bool RTQueue::push(Instrument *note, FRAMETYPE chunkStart) {
    RunEntry *e = note->freeRunEntry();
    if (!e) {
        rterror("rtQueue", "%s is queued on more buses than it routes to", note->name() ? note->name() : "");
        return false;
    }
    e->queued = true;
    e->note = RefCounted::ref(note);
    e->chunkStart = chunkStart;
    e->next = e->prev = nullptr;
    if (!head) {
        head = tail = e;
    } else if (tail->chunkStart <= chunkStart) {
        // Notes arriving in start order land here: constant time.
        e->prev = tail;
        tail->next = e;
        tail = e;
    } else {
        RunEntry *p = tail;
        while (p && p->chunkStart > chunkStart) p = p->prev;
        if (!p) {
            e->next = head;
            head->prev = e;
            head = e;
        } else {
            e->prev = p;
            e->next = p->next;
            p->next->prev = e;
            p->next = e;
        }
    }
    ++count;
    return true;
}

Instrument *RTQueue::pop(FRAMETYPE *chunkStart) {
    if (!head) {
        sonovar_warn("rtQueue", "attempt to pop empty RTQueue\n");
        return nullptr;
    }
    RunEntry *e = head;
    head = e->next;
    if (head)
        head->prev = nullptr;
    else
        tail = nullptr;
    --count;
    *chunkStart = e->chunkStart;
    Instrument *note = e->note;
    e->queued = false;
    e->note = nullptr;
    // The caller holds its own reference while it works on the note, so the
    // entry's reference can go now without destroying it.
    NoteRelease::release(note);
    return note;
}
