/*
 * Scales a float buffer in place by one factor; n ≤ 0 changes nothing.
 */
#include "lpcdefs.h"

void bmultf(float *array, float factor, int n) {
    for (int i = 0; i < n; ++i) array[i] *= factor;
}
