#include "cfuncs.h"

void mdelset(float rate, float *line, int *record, int length) {
    record[0] = 0;
    record[1] = static_cast<int>(rate);
    record[2] = length;
    for (int i = 0; i < length; ++i) line[i] = 0.0f;
}

namespace {

// The line's value at write index - back, wrapped once; 0 when it stays
// negative.
inline float at(const float *line, int back, const int *record) {
    int i = record[0] - back;
    if (i < 0) {
        i += record[2];
        if (i < 0) return 0.0f;
    }
    return line[i];
}

}  // namespace

float mdelget(const float *line, int delay, const int *record) { return at(line, delay, record); }

float mdliget(const float *line, float delay, const int *record) {
    // Beyond two line lengths both neighbours read 0 anyway; stopping there
    // keeps the integer part defined for any float (NaN reads as 0).
    if (!(delay >= 0.0f)) delay = 0.0f;
    const float limit = 2.0f * static_cast<float>(record[2]) + 2.0f;
    if (delay > limit) delay = limit;
    const int d = static_cast<int>(delay);
    const float frac = delay - static_cast<float>(d);
    const float a = at(line, d, record);
    const float b = at(line, d + 1, record);
    return a + (b - a) * frac;
}
