#include <cmath>

#include "message.h"
#include "strum.h"

int delayset(float rate, float freq, delayq *q) {
    q->p = 0;
    const float length = rate * (1.0f / freq);
    const double whole = std::floor(static_cast<double>(length));
    float fraction;
    if (!(whole <= kDelayLine)) {  // also an infinite or NaN length
        die("STRUM", "Too long a delay requested.");
        q->del = kDelayLine;
        // The cut line has no fraction left to interpolate: the uncut
        // length's would weight the older sample by 1 or more.
        fraction = 0.0f;
    } else if (whole < 0.0) {
        q->del = 0;
        fraction = 0.0f;
    } else {
        q->del = static_cast<int>(whole);
        fraction = length - static_cast<float>(whole);
    }
    q->next = fraction;
    q->now = 1.0f - fraction;
    return q->del;
}
