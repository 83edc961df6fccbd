// Single-precision delay lines and the feedback combs built on them.
//
// Odelay is a circular line that grows when a longer delay is asked for (the
// only allocation after construction, and only then) unless its length is
// fixed; a fixed line may still be given a longer buffer made on another
// thread, which it takes between samples (offerLonger, takeLonger). Odelayi
// reads it with
// linear interpolation. Ocomb is a feedback comb over an Odelay, Ocombi the
// same over an Odelayi. Delays are in samples.
#pragma once

#include <atomic>

class Odelay {
public:
    // Longest delay a line will grow to, in samples (about 12 minutes at
    // 44.1 kHz); longer requests are held at it rather than exhausting memory.
    static constexpr long kMaxDelay = 1L << 25;
    // Longest line made whole at its length (2 GiB of samples: 500 seconds
    // at 1 MHz), for a caller that sized it and holds its bytes itself. A
    // fixed line reads delays up to its own length.
    static constexpr long kMaxLength = 1L << 29;

    // defaultLength: samples (>= 1; smaller values give 1, larger than `most`
    // give `most`, which is at most kMaxLength). If the buffer cannot be
    // allocated the line has length 0, delay() reads 0 and every sample is
    // silence.
    explicit Odelay(long defaultLength, long most = kMaxDelay + 1);
    virtual ~Odelay();
    Odelay(const Odelay &) = delete;
    Odelay &operator=(const Odelay &) = delete;

    // Writes one sample and advances the write position.
    void putsamp(float x) {
        _buf[_wp] = x;
        if (++_wp >= _len) _wp = 0;
    }

    // Tap read `delay` samples behind the last putsamp (0 .. kMaxDelay, or
    // the line's length once fixed; a negative or NaN delay reads 0 samples
    // back).
    virtual float getsamp(double delay);
    // Places the read point for next(); same range as getsamp().
    virtual void setdelay(double delay);
    // Writes x and returns the sample set by setdelay() samples ago.
    virtual float next(float x) { return Odelay::tick(x); }
    // Distance between the write and read points, in samples.
    virtual float delay() const;

    void fill(double value);
    // Grows the buffer to hold at least `wanted` samples; never shrinks.
    void resize(long wanted);

    // From now on the line never grows: a longer delay is held at the
    // longest it holds. For a line read on the render thread, where growing
    // would call the allocator: size it for the longest delay first.
    void fixLength() { _fixed = true; }

    // A longer buffer for a fixed line that its reader plays on another
    // thread. The making side (never the reader's) calls offerLonger: the
    // buffer is allocated and touched there. The reader calls takeLonger
    // between samples, once a block: the line's past goes into the offered
    // buffer, oldest first, so that the read point stays as far behind the
    // write point as it was and every delay the line held reads what it read;
    // longer ones read silence until the line has filled. Nothing is
    // allocated or freed on the reader's side. Replaced buffers, and an offer
    // never taken, are freed with the line. False when the buffer cannot be
    // allocated or is not longer than the line's last offer.
    bool offerLonger(long length);
    // `most`: the samples a call may copy of the line's past, at least the
    // samples written between two calls. A line no longer than that is taken
    // at once. A longer one plays on as it is while each call copies, at
    // most, what was written since the last one and `most` samples of its
    // older past, and is taken by the call that copies the last of it: no
    // call does work that grows with the line's length.
    void takeLonger(long most) {
        if (__builtin_expect(_taking != nullptr || _offered.load(std::memory_order_relaxed) != nullptr, 0))
            stepTake(most);
    }
    // Samples copied by the takes of every line so far (read on any thread):
    // the work takes add to the blocks they happen in.
    static long long takeCopies() { return s_takeCopies.load(std::memory_order_relaxed); }

    float last() const { return _lastout; }
    int length() const { return _len; }

protected:
    float tick(float x) {
        _buf[_wp] = x;
        if (++_wp >= _len) _wp = 0;
        const float out = _buf[_rp];
        if (++_rp >= _len) _rp = 0;
        _lastout = out;
        return out;
    }
    // Clamps a requested delay into 0 .. kMaxDelay (a fixed line, which
    // never grows, holds it at its own length later); NaN becomes 0.
    double legal(double delay) const {
        if (!(delay >= 0.0)) return 0.0;
        const double most = static_cast<double>(_fixed ? kMaxLength : kMaxDelay);
        return delay > most ? most : delay;
    }
    void place(double delay);

    float *_buf;
    int _len;
    int _wp;
    int _rp;
    float _lastout;

private:
    // A longer buffer on its way to the reader; once taken it keeps the
    // buffer it replaced, in a list the reader alone extends.
    struct Offer {
        float *buf;
        long length;
        float *replaced;
        Offer *next;
    };
    static void discard(Offer *o);
    void stepTake(long most);
    // Puts `o` in place of the line's buffer, whose past it holds, oldest
    // first, ending at index `fill` - 1.
    void adopt(Offer *o, long fill);
    // Keeps `o` (its buffer adopted, or never to be) until the line goes.
    void retire(Offer *o);

    float _spare;  // the one-sample stand-in when allocation fails
    bool _fixed = false;
    std::atomic<Offer *> _offered{nullptr};
    Offer *_taken = nullptr;
    long _offeredLength = 0;  // the making side's: the longest it made or offered

    // The reader's take in progress: the offer being filled, the index of
    // the offered buffer the next sample written goes to, the line's write
    // point at the last call and when the take began, the samples written
    // since it began, and those of the older past copied, newest first.
    Offer *_taking = nullptr;
    long _fill = 0;
    int _lastWp = 0;
    int _firstWp = 0;
    long _written = 0;
    long _copied = 0;

    static std::atomic<long long> s_takeCopies;
};

class Odelayi final : public Odelay {
public:
    // defaultLength: samples (>= 1), and most: as for Odelay.
    explicit Odelayi(long defaultLength, long most = kMaxDelay + 1)
        : Odelay(defaultLength, most), _frac(0.0) {}

    // Delays below 1 (for getsamp, below 2) are held there: the interpolation
    // reads the sample one step newer than the whole-sample point, which
    // below that would be the oldest in the line. Odelayi::next() with delay
    // D returns the input of D - 1 calls earlier (1 gives the input itself).
    float getsamp(double delay) override;
    void setdelay(double delay) override;
    float next(float x) override {
        const float a = Odelay::tick(x);
        const float b = _buf[_rp];
        const float out = static_cast<float>(static_cast<double>(b) - static_cast<double>(b - a) * _frac);
        _lastout = out;
        return out;
    }
    float delay() const override;

private:
    double _frac;  // fractional part of the last delay set
};

class Ocomb {
public:
    // rate: Hz (> 0). looptime, rvbtime: seconds (> 0). The line holds the
    // loop time exactly.
    Ocomb(float rate, float looptime, float rvbtime);
    // defaultLoop: seconds (> 0), sizes a new line when `line` is null;
    // looptime <= defaultLoop avoids growing it. `line` is adopted.
    Ocomb(float rate, float looptime, float defaultLoop, float rvbtime, Odelay *line);
    virtual ~Ocomb();
    Ocomb(const Ocomb &) = delete;
    Ocomb &operator=(const Ocomb &) = delete;

    // rvbtime: seconds for the loop to lose 60 dB; 0, negative or NaN means no
    // feedback at all.
    void setReverbTime(float rvbtime);

    // Fixes the line's length (see Odelay::fixLength).
    void fixLength() { _line->fixLength(); }

    // Loop frequency in Hz, or 0 when the line could not be allocated.
    float frequency() const;

    // One sample; delsamps: loop delay in samples, changed only when it
    // differs from the last one.
    float next(float x, float delsamps) {
        if (!(delsamps == _delsamps)) {
            _delsamps = delsamps;
            setlinedelay(delsamps);
        }
        const float in = x + _gain * _line->last();
        // Dispatched on a flag fixed at construction, not through the vtable.
        const float y = _interp ? static_cast<Odelayi *>(_line)->Odelayi::next(in) : _line->Odelay::next(in);
        _lastout = y;
        return y;
    }

    // count samples of in[] into out[] (they may be the same array), as
    // count calls of next(in[i], delsamps) give them, with the line's state
    // read through no pointer per sample. A line that has taken a longer
    // buffer since the last call (Odelay::takeLonger) is given the loop last
    // asked for again, which its shorter buffer held at its length.
    void next(const float *in, float delsamps, float *out, int count) {
        if (__builtin_expect(_line->length() != _placedLength, 0)) setlinedelay(_delsamps);
        if (_interp) {
            Odelayi *line = static_cast<Odelayi *>(_line);
            for (int i = 0; i < count; ++i) out[i] = loop(line, in[i], delsamps);
        } else {
            Odelay *line = _line;
            for (int i = 0; i < count; ++i) out[i] = loop(line, in[i], delsamps);
        }
    }

    float last() const { return _lastout; }

private:
    // next() over a line of known type, so that its tick inlines.
    template <class Line>
    float loop(Line *line, float x, float delsamps) {
        if (!(delsamps == _delsamps)) {
            _delsamps = delsamps;
            setlinedelay(delsamps);
        }
        const float y = line->Line::next(x + _gain * line->last());
        _lastout = y;
        return y;
    }

    void init(float looptime, float defaultLoop, float rvbtime, Odelay *line);
    void setlinedelay(float delsamps);

    Odelay *_line;
    float _rate;
    float _gain;
    float _lastout;
    float _delsamps;
    int _placedLength = 0;  // the line's length when the loop was last placed
    bool _interp;
};

class Ocombi : public Ocomb {
public:
    // As Ocomb, over an interpolating line sized for defaultLoop seconds.
    Ocombi(float rate, float looptime, float defaultLoop, float rvbtime);
};
