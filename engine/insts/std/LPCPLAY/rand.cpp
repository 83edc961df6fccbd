#include <cstdint>

#include "lpcdefs.h"

namespace {
// The noise generator's state: one sequence for the whole process, never
// reseeded, advanced only by playing notes on the render thread.
int32_t l_randx = 1;
}  // namespace

void l_brrand(float amp, float *out, int n) {
    for (int i = 0; i < n; ++i) {
        // A linear congruence in unsigned arithmetic, so that it wraps
        // rather than overflows; the top 16 bits give -1 .. 1.
        l_randx = static_cast<int32_t>(static_cast<uint32_t>(l_randx) * 1103515245u + 12345u);
        const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(l_randx) >> 16) - 32768;
        out[i] = amp * static_cast<float>(k) / 32768.0f;
    }
}
