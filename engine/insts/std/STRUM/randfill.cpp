/*
 * Plucks the string: zero-mean noise over the loop's n samples, rest of line cleared, then
 * smoothed.
 */
#include "strum.h"
#include "ugens.h"

void randfill(float amp, int passes, strumq *q) {
    const int n = q->n;
    q->p = n;
    q->dcz = 0.0f;
    for (float &v : q->d) v = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        q->d[i] = rrand() * amp;
        sum += q->d[i];
    }
    const float mean = sum / static_cast<float>(n);
    for (int i = 0; i < n; ++i) q->d[i] -= mean;
    squisher(passes, q);
}
