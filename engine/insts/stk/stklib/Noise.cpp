/*
 * Seeds each Noise from a process-wide atomic counter run through the SplitMix64 mixer, so every
 * construction starts its generator at a well-spread state. The block tick only repeats the
 * single-sample tick.
 */
#include "Noise.h"

#include <atomic>

namespace {
std::atomic<uint64_t> seedSequence{0};

// SplitMix64: spreads consecutive sequence numbers over the whole state.
uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

// Relaxed ordering is enough here, because fetch_add alone gives each construction a distinct
// counter value.
Noise::Noise() : state_(mix(seedSequence.fetch_add(1, std::memory_order_relaxed))) {}

double *Noise::tick(double *vector, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) vector[i] = tick();
    return vector;
}
