// The bytes the C allocator has handed out and not yet taken back,
// process-wide: every buffer the engine makes, with new, malloc or calloc,
// large ones (mapped pages) included. Under a sanitizer, whose runtime owns
// the allocator, the runtime's own count.
#pragma once

#include <cstddef>

#include "sanitized.h"

#if SONOVAR_TEST_SANITIZED
// The sanitizer runtime's count (its header is not installed with every
// compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace sonovar_test {

inline long allocatedBytes() {
#if SONOVAR_TEST_SANITIZED
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
#endif
}

}  // namespace sonovar_test
