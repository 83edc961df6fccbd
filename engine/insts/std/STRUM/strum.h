// The score's plucked string: a recirculating loop of at most 2,000 samples
// through a four-tap loop filter and a DC blocker, excited by smoothed
// zero-mean noise, plus a fractional feedback delay of at most 14,000
// samples and a cubic soft clipper for the distorting variants.
//
// A string outlives the note that plucked it: the last string and feedback
// line started are published in curstrumq / curdelayq, and later notes
// retune and continue them.
//
// Thread contract: the parse thread retunes and plucks (sset, delayset,
// randfill, delayclean from init and configure) while the render thread
// runs strum, delay and update-time sset on the same state. Each queue's
// mutex keeps the two apart: parse-time callers hold it around each call,
// a note's run holds it for its whole block (string first, then feedback
// line, never the other way). curstrumq and curdelayq are touched only by
// the parse thread, which admits one parse at a time.
#pragma once

#include "BufferTally.h"
#include "Instrument.h"
#include "Ostrum.h"
#include "RefCounted.h"

constexpr int kStrumLine = 2000;  // the longest loop, in whole samples
// The line: the longest loop and the three samples before it that the loop
// filter's further taps read.
constexpr int kStrumLineLength = kStrumLine + 3;
constexpr int kDelayLine = 14000;

struct strumq {
    int n = 1;                       // whole samples of delay in the loop, 1 .. kStrumLine
    int p = 0;                       // index of the sample last written
    float d[kStrumLineLength] = {};  // the line
    float a[4] = {};                 // loop taps a0 .. a3
    float dcz = 0.0f;                // DC blocker state
    float dcb = 0.0f;                // DC blocker feedback
    float dca0 = 0.0f;               // gain on the previous state (-dca1)
    float dca1 = 0.0f;               // gain on the new state
};

struct delayq {
    int p = 0;                 // index of the sample last written
    int del = 0;               // whole samples of delay, 0 .. kDelayLine
    float d[kDelayLine] = {};  // the line
    float now = 1.0f;          // weight of the sample `del` back
    float next = 0.0f;         // weight of the one further back
};

class StrumQueue : public strumq, public RefCounted, public Lockable, public Tallied {
protected:
    ~StrumQueue() override = default;
};

class DelayQueue : public delayq, public RefCounted, public Lockable, public Tallied {
protected:
    ~DelayQueue() override = default;
};

// The last string and feedback line started; each holds a reference,
// released when it is replaced. Null until the first start.
extern StrumQueue *curstrumq;
extern DelayQueue *curdelayq;
// Makes `q` current (taking the global's reference on it).
void setcurstrumq(StrumQueue *q);
void setcurdelayq(DelayQueue *q);

inline strumq *record(StrumQueue *q) { return q; }
inline delayq *record(DelayQueue *q) { return q; }

// rate, freq: Hz; fundDecay, nyqDecay: seconds for the fundamental and the
// highest partials to fall 20 dB. Retunes without touching the line.
void sset(float rate, float freq, float fundDecay, float nyqDecay, strumq *q);
// The pluck: noise within +-amp, zero mean, smoothed `passes` times.
void randfill(float amp, int passes, strumq *q);
void squisher(int passes, strumq *q);
// Sets the delay to one period of freq; the whole samples.
int delayset(float rate, float freq, delayq *q);
void delayclean(delayq *q);
float dist(float x);

// The string's loop held in locals: one sample per step(), `in` added into
// the loop; the position and the DC blocker's state are stored back when
// it goes.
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
        return Ostrum::tick(_d, kStrumLineLength, _n, _a0, _a1, _a2, _a3, _dca0, _dcb, _dca1, _dcz, _p, in);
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

// One sample of the string with `in` added into the loop.
inline float strum(float in, strumq *q) { return StringLoop(q).step(in); }

// count samples of the string with nothing added into the loop, as count
// calls of strum(0, q) give them: the loop's state is held in locals over
// the block and stored back after it.
void strum(float *out, int count, strumq *q);

// The distorting string's settings and its one sample of state: the
// string's output s is clipped to d = dist(distGain s), d goes through the
// feedback line, and the line's output times fbMult (the next `sample`) is
// added into the loop on the next sample.
struct StrumFeedback {
    float distGain = 0.0f;
    float fbMult = 0.0f;
    float clean = 0.0f;      // level of s in the output
    float distLevel = 0.0f;  // level of d in the output
    float sample = 0.0f;     // fed into the loop on the next sample
};
// count samples of the distorting string, each d distLevel + s clean, as
// the calls of strum, dist and delay per sample give them.
void strum(float *out, int count, strumq *q, delayq *dq, StrumFeedback &fb);

// Writes `in` and returns the line one set delay back, interpolated.
inline float delay(float in, delayq *q) {
    int p = q->p + 1;
    if (p >= kDelayLine) p = 0;
    q->p = p;
    q->d[p] = in;
    int j = p - q->del;
    if (j < 0) j += kDelayLine;
    const int k = j > 0 ? j - 1 : kDelayLine - 1;
    return q->now * q->d[j] + q->next * q->d[k];
}
