// The tally of the buffers a note makes. The engine opens a tally on its
// thread while it makes a note (the note's constructor, init, configure),
// and the buffer classes here, in the toolkit and in the class library add
// what they allocate (and take off what they free) to the tally open on
// their thread; outside a tally nothing is counted. The engine then holds
// the note's bytes against its budget, so that a note's memory is counted
// from the moment it is made, wherever the note's buffers come from.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

class BufferTally {
public:
    // Opens a tally on this thread, within the one open already (if any).
    BufferTally();
    ~BufferTally();
    BufferTally(const BufferTally &) = delete;
    BufferTally &operator=(const BufferTally &) = delete;

    // Bytes counted while this tally was the innermost open one.
    double bytes() const { return _bytes; }

    // Adds `bytes` (negative: freed) to the tally open on this thread.
    static void count(double bytes) {
        if (BufferTally *t = s_open) t->_bytes += bytes;
    }

private:
    BufferTally *_outer;
    double _bytes = 0.0;
    static thread_local BufferTally *s_open;
};

// The standard allocator, counting into the open tally: a container with it
// counts its buffer, and its growth, when and where it is made.
template <class T>
struct TalliedAllocator {
    typedef T value_type;
    TalliedAllocator() noexcept = default;
    template <class U>
    TalliedAllocator(const TalliedAllocator<U> &) noexcept {}
    T *allocate(std::size_t n) {
        BufferTally::count(static_cast<double>(n) * sizeof(T));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) noexcept {
        BufferTally::count(-static_cast<double>(n) * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const TalliedAllocator<U> &) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const TalliedAllocator<U> &) const noexcept {
        return false;
    }
};

template <class T>
using TalliedVector = std::vector<T, TalliedAllocator<T>>;

// A base whose objects, made with new, are tallied whole: for classes that
// keep their buffers inside themselves.
struct Tallied {
    static void *operator new(std::size_t size) {
        BufferTally::count(static_cast<double>(size));
        return ::operator new(size);
    }
    static void operator delete(void *p) noexcept { ::operator delete(p); }
};

// new T[n]() (value-initialised) and new T[n] (not), counted; freed with
// delete[] as ever (a note's buffers live as long as the note).
template <class T>
T *tallyNew(std::size_t n) {
    BufferTally::count(static_cast<double>(n) * sizeof(T));
    return new T[n]();
}
template <class T>
T *tallyNewRaw(std::size_t n) {
    BufferTally::count(static_cast<double>(n) * sizeof(T));
    return new T[n];
}
