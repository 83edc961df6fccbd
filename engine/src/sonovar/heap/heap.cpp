#include "heap.h"

#include <utility>

#include "Instrument.h"
#include "message.h"

// ---- rtqueue: the empty positions of the tree -----------------------------

rtqueue::~rtqueue() { clear(); }

void rtqueue::clear() {
    node *n = _head;
    while (n) {
        node *next = n->next;
        delete n;
        n = next;
    }
    _head = _tail = nullptr;
}

void rtqueue::pushTail(heapslot *slot) {
    node *n = new node{nullptr, _tail, slot};
    if (_tail)
        _tail->next = n;
    else
        _head = n;
    _tail = n;
}

void rtqueue::push(heapslot *slot) {
    node *n = new node{_head, nullptr, slot};
    if (_head)
        _head->prev = n;
    else
        _tail = n;
    _head = n;
}

heapslot *rtqueue::pop() {
    if (!_head) {
        sonovar_warn("heap", "attempt to pop empty rtqueue\n");
        return nullptr;
    }
    node *n = _head;
    _head = n->next;
    if (_head)
        _head->prev = nullptr;
    else
        _tail = nullptr;
    heapslot *s = n->slot;
    delete n;
    return s;
}

heapslot *rtqueue::popTail() {
    if (!_tail) {
        sonovar_warn("heap", "attempt to popTail empty rtqueue\n");
        return nullptr;
    }
    node *n = _tail;
    _tail = n->prev;
    if (_tail)
        _tail->next = nullptr;
    else
        _head = nullptr;
    heapslot *s = n->slot;
    delete n;
    return s;
}

// ---- heap ------------------------------------------------------------------

heap::heap() { newTree(); }

heap::~heap() {
    freeSlots.clear();
    destroyTree(root);
}

void heap::destroyTree(heapslot *s) {
    if (!s) return;
    destroyTree(s->left);
    destroyTree(s->right);
    delete s;
}

// Invariants while notes wait: the filled slots form a complete tree in level
// order (left before right); every filled slot has two child slots; freeSlots
// lists exactly the empty children of filled slots in level order, so its
// head is the next position to fill and its last two entries are the
// children of lastFilled.
void heap::newTree() {
    freeSlots.clear();
    destroyTree(root);
    root = new heapslot;
    lastFilled = root;
    freeSlots.pushTail(root);
}

void heap::insert(Instrument *note, FRAMETYPE key) {
    std::lock_guard<std::mutex> g(lock);
    // An emptied heap keeps only its cleared root; start over so that no
    // slot of the old tree survives.
    if (noteCount == 0) newTree();
    heapslot *s = freeSlots.pop();
    s->left = new heapslot;
    s->left->parent = s;
    s->right = new heapslot;
    s->right->parent = s;
    freeSlots.pushTail(s->left);
    freeSlots.pushTail(s->right);
    s->key = key;
    s->note = note;
    lastFilled = s;
    // A parent with an equal key stops the climb: equal starts stay in
    // arrival order.
    while (s->parent && s->parent->key > s->key) {
        std::swap(s->parent->key, s->key);
        std::swap(s->parent->note, s->note);
        s = s->parent;
    }
    ++noteCount;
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

    heapslot *last = lastFilled;
    root->key = last->key;
    root->note = last->note;
    // The children of the slot being emptied are the last two free slots.
    delete freeSlots.popTail();
    delete freeSlots.popTail();
    last->key = 0;
    last->note = nullptr;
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

    heapslot *s = root;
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
        std::swap(c->key, s->key);
        std::swap(c->note, s->note);
        s = c;
    }
    --noteCount;
    *keyOut = K;
    return result;
}

int heap::size() {
    std::lock_guard<std::mutex> g(lock);
    return noteCount;
}

// ---- RTQueue ---------------------------------------------------------------

void RTQueue::clear() {
    rtQElt *e = head;
    head = tail = nullptr;
    count = 0;
    while (e) {
        rtQElt *next = e->next;
        RefCounted::unref(e->note);
        freeElt(e);
        e = next;
    }
}

RTQueue::~RTQueue() {
    clear();
    while (spare) {
        rtQElt *next = spare->next;
        delete spare;
        spare = next;
    }
}

RTQueue::rtQElt *RTQueue::newElt() {
    if (spare) {
        rtQElt *e = spare;
        spare = e->next;
        return e;
    }
    return new rtQElt;
}

void RTQueue::freeElt(rtQElt *e) {
    e->next = spare;
    spare = e;
}

void RTQueue::reserve(int n) {
    for (int i = 0; i < n; ++i) freeElt(new rtQElt);
}

void RTQueue::push(Instrument *note, FRAMETYPE chunkStart) {
    rtQElt *e = newElt();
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
        rtQElt *p = tail;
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
}

Instrument *RTQueue::pop(FRAMETYPE *chunkStart) {
    if (!head) {
        sonovar_warn("rtQueue", "attempt to pop empty RTQueue\n");
        return nullptr;
    }
    rtQElt *e = head;
    head = e->next;
    if (head)
        head->prev = nullptr;
    else
        tail = nullptr;
    --count;
    *chunkStart = e->chunkStart;
    Instrument *note = e->note;
    freeElt(e);
    // The caller holds its own reference while it works on the note, so the
    // entry's reference can go now without destroying it.
    note->unref();
    return note;
}
