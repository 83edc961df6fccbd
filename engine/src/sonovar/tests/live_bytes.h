// The bytes allocated with new and not yet deleted, process-wide: the
// global allocation functions replaced for one test program. Include from
// exactly one file of a test program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace sonovar_test {

inline std::atomic<long long> &liveBytesCounter() {
    static std::atomic<long long> n{0};
    return n;
}

// Bytes allocated with new (any form but the over-aligned) and not deleted.
inline long long liveBytes() { return liveBytesCounter().load(); }

namespace live_bytes_detail {

// Each block carries its size in front, aligned as malloc aligns.
constexpr std::size_t kHead = alignof(std::max_align_t);

inline void *take(std::size_t n) noexcept {
    void *p = std::malloc(n + kHead);
    if (!p) return nullptr;
    *static_cast<std::size_t *>(p) = n;
    liveBytesCounter().fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
    return static_cast<char *>(p) + kHead;
}

inline void give(void *q) noexcept {
    if (!q) return;
    // Every block given here was made by take().
    void *p = reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(q) - kHead);
    liveBytesCounter().fetch_sub(static_cast<long long>(*static_cast<std::size_t *>(p)),
                                 std::memory_order_relaxed);
    std::free(p);
}

}  // namespace live_bytes_detail
}  // namespace sonovar_test

void *operator new(std::size_t n) {
    if (void *p = sonovar_test::live_bytes_detail::take(n)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) {
    if (void *p = sonovar_test::live_bytes_detail::take(n)) return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    return sonovar_test::live_bytes_detail::take(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
    return sonovar_test::live_bytes_detail::take(n);
}
void operator delete(void *p) noexcept { sonovar_test::live_bytes_detail::give(p); }
void operator delete[](void *p) noexcept { sonovar_test::live_bytes_detail::give(p); }
void operator delete(void *p, std::size_t) noexcept { sonovar_test::live_bytes_detail::give(p); }
void operator delete[](void *p, std::size_t) noexcept { sonovar_test::live_bytes_detail::give(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { sonovar_test::live_bytes_detail::give(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { sonovar_test::live_bytes_detail::give(p); }
