// Whether the test is built under a sanitizer (AddressSanitizer,
// ThreadSanitizer or MemorySanitizer), whose runtime owns the C allocator,
// maps its shadow memory as the program first touches its own, and slows
// every block by a varying factor: counts of allocations, page faults and
// times are only meaningful without one.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SONOVAR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SONOVAR_TEST_SANITIZED 1
#endif
#endif
#ifndef SONOVAR_TEST_SANITIZED
#define SONOVAR_TEST_SANITIZED 0
#endif

namespace sonovar_test {
constexpr bool kSanitized = SONOVAR_TEST_SANITIZED;
}  // namespace sonovar_test
