// The shared random-number generator, spray draws and the chaotic map.
#include "ugens.h"

#include <atomic>

namespace {
// Both threads draw from these (score functions while parsing, instruments
// while rendering). Relaxed atomics keep the races defined; one thread
// drawing alone still sees exactly the classic sequence.
std::atomic<uint32_t> gSeed{1};
std::atomic<uint32_t> gSecondSeed{1};

constexpr int kMaxSpray = 512;
}  // namespace

extern "C" {

void srrand(uint32_t seed) { gSeed.store(seed, std::memory_order_relaxed); }

float rrand(void) {
    const uint32_t s = gSeed.load(std::memory_order_relaxed) * 1103515245u + 12345u;
    gSeed.store(s, std::memory_order_relaxed);
    const uint32_t k = (s >> 16) & 0x7FFFu;
    return static_cast<float>(static_cast<double>(k) * (1.0 / 16384.0) - 1.0);
}

void sbrrand(uint32_t seed) { gSecondSeed.store(seed, std::memory_order_relaxed); }

int sprayinit(int *record, int n, int seed) {
    if (n < 1) return -1;  // no slot to draw from: leave the record as it was
    if (n > kMaxSpray) n = kMaxSpray;
    record[0] = record[1] = n;
    srrand(static_cast<uint32_t>(seed));
    for (int i = 0; i < n; ++i) record[2 + i] = i;
    return 0;
}

int spray(int *record) {
    const int n = record[0];
    // A record never initialised (or refused) holds no slot; 0 draws nothing.
    if (n < 1 || n > kMaxSpray || record[1] < 1 || record[1] > n) return 0;
    const double u = static_cast<double>(rrand());
    const int c = record[1] - 1;
    const int i = static_cast<int>(static_cast<double>(c) * ((u + 1.0) * 0.5) + 0.5);
    const int slot = record[2 + i];
    for (int j = i; j < c; ++j) record[2 + j] = record[3 + j];
    record[1] = c;
    if (c == 0) {
        record[1] = n;
        for (int j = 0; j < n; ++j) record[2 + j] = j;
    }
    return slot;
}

float crandom(float x) {
    // The map is meant for its own outputs in [0, 1). Other inputs keep the
    // 32-bit wrap-around arithmetic, done unsigned so that it is defined; only
    // NaN and values beyond int range, which have no 32-bit form, start at 0.
    const double scaled = static_cast<double>(x) * 1048576.0;
    const int m = (scaled > -2147483648.0 && scaled < 2147483648.0) ? static_cast<int>(scaled) : 0;
    const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(m) * 1061u + 221589u);
    const int v = w % 1048576;
    return static_cast<float>(v) * (1.0f / 1048576.0f);
}

}  // extern "C"
