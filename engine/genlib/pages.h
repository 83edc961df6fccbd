// Touching a buffer's pages where it is made. Large blocks from calloc (and
// any fresh anonymous mapping) come as pages the kernel has not yet given
// out: the first write to each one faults, wherever it happens. A buffer
// that a render thread writes is touched here, on the thread that makes it,
// so that the render thread takes no page fault on it.
#pragma once

#include <cstddef>

// Writes each page of the `bytes` bytes at `p` once (its first byte in the
// range, rewritten with its own value, through a volatile pointer so that
// no compiler drops the write): every page is then the process's own. Any
// contents are kept.
void touchPages(void *p, std::size_t bytes);
