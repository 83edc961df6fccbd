/*
 * Zeroes the whole feedback line, leaving its position and delay untouched.
 */
#include "strum.h"

void delayclean(delayq *q) {
    for (float &v : q->d) v = 0.0f;
}
