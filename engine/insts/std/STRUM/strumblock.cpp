#include "strum.h"

namespace {

// The string's loop in locals: one sample per step(), exactly as strum()
// computes it.
class StringLoop {
public:
    explicit StringLoop(strumq *q)
        : _q(q),
          _d(q->d),
          _p(q->p),
          _n(q->n),
          _a0(q->a[0]),
          _a1(q->a[1]),
          _a2(q->a[2]),
          _a3(q->a[3]),
          _dcz(q->dcz),
          _dcb(q->dcb),
          _dca0(q->dca0),
          _dca1(q->dca1) {}
    ~StringLoop() {
        _q->p = _p;
        _q->dcz = _dcz;
    }
    StringLoop(const StringLoop &) = delete;
    StringLoop &operator=(const StringLoop &) = delete;

    float step(float in) {
        int p = _p + 1;
        if (p >= kStrumLineLength) p = 0;
        _p = p;
        int i0 = p - _n;
        if (i0 < 0) i0 += kStrumLineLength;
        const int i1 = i0 > 0 ? i0 - 1 : kStrumLineLength - 1;
        const int i2 = i1 > 0 ? i1 - 1 : kStrumLineLength - 1;
        const int i3 = i2 > 0 ? i2 - 1 : kStrumLineLength - 1;
        // At the longest loop i3 is p itself: it is read before p is written.
        const float v = _a3 * _d[i3] + _a2 * _d[i2] + _a1 * _d[i1] + _a0 * _d[i0];
        float y = _dca0 * _dcz;
        _dcz = _dcb * _dcz + in + v;
        y += _dca1 * _dcz;
        _d[p] = y;
        return y;
    }

private:
    strumq *_q;
    float *_d;
    int _p;
    const int _n;
    const float _a0, _a1, _a2, _a3;
    float _dcz;
    const float _dcb, _dca0, _dca1;
};

}  // namespace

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
        sample = fbMult * (now * line[j] + next * line[k]);
        out[i] = d * distLevel + s * clean;
    }
    dq->p = p;
    fb.sample = sample;
}
