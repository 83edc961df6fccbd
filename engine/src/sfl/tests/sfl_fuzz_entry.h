// The fuzz target's entry function, shared by the libFuzzer target and the
// plain CTest that replays the seed corpus through it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Reads `size` bytes as a sound-file header; when the read succeeds, checks
// the header state's invariants, writes the same header back with the
// writers (for writable kinds), reads that back and patches its size.
// Aborts when an invariant is broken. Always returns 0.
int sfl_fuzz_one(const uint8_t *data, size_t size);
