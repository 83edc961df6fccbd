/*
 * Renders blocks of the string, alone or through distortion and the feedback line, matching the
 * per-sample calls exactly.
 */
#include "strum.h"

void strum(float *out, int count, strumq *q) {
    StringLoop loop(q);
    for (int i = 0; i < count; ++i) out[i] = loop.step(0.0f);
}

void strum(float *out, int count, strumq *q, delayq *dq, StrumFeedback &fb) {
    StringLoop loop(q);
    float *line = dq->d;
    int p = dq->p;
    const int del = dq->del;
    const float now = dq->now;
    const float next = dq->next;
    const float distGain = fb.distGain;
    const float fbMult = fb.fbMult;
    const float clean = fb.clean;
    const float distLevel = fb.distLevel;
    float sample = fb.sample;
    for (int i = 0; i < count; ++i) {
        const float s = loop.step(sample);
        const float d = dist(distGain * s);
        if (++p >= kDelayLine) p = 0;
        line[p] = d;
        int j = p - del;
        if (j < 0) j += kDelayLine;
        const int k = j > 0 ? j - 1 : kDelayLine - 1;
        // The same interpolated read as delay(): weight `now` on del back, `next` on one further.
        sample = fbMult * (now * line[j] + next * line[k]);
        out[i] = d * distLevel + s * clean;
    }
    // Only the position and next feedback sample are stored back; delay and weights stay as set.
    dq->p = p;
    fb.sample = sample;
}
