// Reference-counting base of notes, parameter fields, bus slots, random
// sources and data sets. Counts are atomic: the render thread releases
// notes and fields while the score thread takes references.
#pragma once

#include <atomic>

class RefCounted {
public:
    RefCounted() : _refcount(0) {}
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;

    // Takes a reference on a non-null object; returns it.
    template <class T>
    static T *ref(T *obj) {
        if (obj) obj->_refcount.fetch_add(1, std::memory_order_relaxed);
        return obj;
    }
    // Releases a reference; the object deletes itself when the count falls
    // to 0 or below (so an object released without ever being referenced is
    // deleted at once). Returns the new count.
    int unref() {
        const int n = _refcount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n <= 0) delete this;
        return n;
    }
    static int unref(RefCounted *obj) { return obj ? obj->unref() : 0; }
    // Releases a reference without deleting: true when it was the last one,
    // and the caller must then see to the object's deletion (the render
    // thread hands finished notes to the score side this way).
    bool dropRef() { return _refcount.fetch_sub(1, std::memory_order_acq_rel) <= 1; }
    int refcount() const { return _refcount.load(std::memory_order_relaxed); }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<int> _refcount;
};

// Base holding one mutex, for objects shared between threads.
#include <mutex>
class Lockable {
public:
    void lock() { _mutex.lock(); }
    void unlock() { _mutex.unlock(); }

private:
    std::mutex _mutex;
};
