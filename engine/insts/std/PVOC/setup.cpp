#include "PVFilter.h"
#include "message.h"

namespace {

constexpr int kMaxFilters = 16;
PVFilterCtor g_filterCtors[kMaxFilters] = {};
int g_currentFilters = 0;     // highest slot in use
int g_currentFilterSlot = 0;  // chosen by set_filter

}  // namespace

int GetFilter(PVFilter **out) {
    PVFilterCtor ctor = g_filterCtors[g_currentFilterSlot];
    *out = ctor ? ctor() : nullptr;
    return 1;
}

double set_filter(float *p, int n, double * /*pp*/) {
    const float v = n > 0 ? p[0] : 0.0f;
    const int slot = v > -1e9f && v < 1e9f ? static_cast<int>(v) : -1;
    // A negative slot would index before the registry.
    if (slot < 0 || slot > g_currentFilters || slot >= kMaxFilters || !g_filterCtors[slot]) {
        rterror("set_filter", "Requested filter slot (%d) is empty", slot);
        return -1.0;
    }
    sonovar_advise("set_filter", "Slot %d selected", slot);
    g_currentFilterSlot = slot;
    return 1.0;
}
