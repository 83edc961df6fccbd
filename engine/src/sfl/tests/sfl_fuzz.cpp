// libFuzzer target on the header reader (built only when FUZZ is ON).
#include <stddef.h>
#include <stdint.h>

#include "sfl_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return sfl_fuzz_one(data, size); }
