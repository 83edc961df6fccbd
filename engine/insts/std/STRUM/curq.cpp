/*
 * Publishes the current string and feedback line, referencing the new queue before releasing the
 * old one.
 */
#include "strum.h"

StrumQueue *curstrumq = nullptr;
DelayQueue *curdelayq = nullptr;

void setcurstrumq(StrumQueue *q) {
    RefCounted::ref(q);
    if (curstrumq) curstrumq->unref();
    curstrumq = q;
}

void setcurdelayq(DelayQueue *q) {
    RefCounted::ref(q);
    if (curdelayq) curdelayq->unref();
    curdelayq = q;
}
