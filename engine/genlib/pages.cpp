#include "pages.h"

#include <unistd.h>

#include <cstdint>

namespace {
std::uintptr_t pageSize() {
    static const long size = sysconf(_SC_PAGESIZE);
    // Too small a step only touches more often than needed.
    return size > 0 ? static_cast<std::uintptr_t>(size) : 4096u;
}
}  // namespace

void touchPages(void *p, std::size_t bytes) {
    if (p == nullptr || bytes == 0) return;
    volatile unsigned char *c = static_cast<unsigned char *>(p);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t page = pageSize();
    // A read alone would map the shared zero page; the write makes the page
    // the process's own.
    for (std::size_t i = 0; i < bytes; i = ((start + i) / page + 1) * page - start) c[i] = c[i];
}
