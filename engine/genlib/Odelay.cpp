#include "Odelay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "BufferTally.h"
#include "pages.h"

std::atomic<long long> Odelay::s_takeCopies{0};

Odelay::Odelay(long defaultLength, long most)
    : _buf(&_spare), _len(0), _wp(0), _rp(0), _lastout(0.0f), _spare(0.0f) {
    if (most > kMaxLength) most = kMaxLength;
    if (defaultLength < 1) defaultLength = 1;
    if (defaultLength > most) defaultLength = most;
    // From an empty line resize() takes exactly the length asked for, zeroed.
    resize(defaultLength);
    _offeredLength = _len;
    _wp = _len > 0 ? _len - 1 : 0;
    _rp = 0;
}

Odelay::~Odelay() {
    if (_buf != &_spare) std::free(_buf);
    discard(_offered.load(std::memory_order_acquire));
    discard(_taking);
    for (Offer *o = _taken; o;) {
        Offer *next = o->next;
        if (o->replaced != &_spare) std::free(o->replaced);
        std::free(o);
        o = next;
    }
}

void Odelay::discard(Offer *o) {
    if (!o) return;
    std::free(o->buf);
    std::free(o);
}

bool Odelay::offerLonger(long length) {
    if (length > kMaxLength) length = kMaxLength;
    // _offeredLength, not _len, which the reader changes as it takes.
    if (length <= _offeredLength) return false;
    void *p = std::calloc(static_cast<size_t>(length), sizeof(float));
    if (p == nullptr) return false;
    touchPages(p, static_cast<size_t>(length) * sizeof(float));
    // From the C allocator, as the buffers are: an offer fails, it never
    // throws.
    Offer *o = static_cast<Offer *>(std::malloc(sizeof(Offer)));
    if (o == nullptr) {
        std::free(p);
        return false;
    }
    *o = Offer{static_cast<float *>(p), length, nullptr, nullptr};
    _offeredLength = length;
    // An earlier offer still here was never taken: the reader, which takes
    // by exchange too, can no longer reach it.
    discard(_offered.exchange(o, std::memory_order_acq_rel));
    return true;
}

namespace {

// Copies `count` samples of the ring `src` (of `srcLen`, from index `from`)
// into the ring `dst` (of `dstLen`, from index `to`), each wrapping at its
// end.
void copyRing(float *dst, long dstLen, long to, const float *src, long srcLen, long from, long count) {
    while (count > 0) {
        const long n = std::min({count, srcLen - from, dstLen - to});
        std::memcpy(dst + to, src + from, static_cast<size_t>(n) * sizeof(float));
        count -= n;
        if ((from += n) == srcLen) from = 0;
        if ((to += n) == dstLen) to = 0;
    }
}

}  // namespace

void Odelay::stepTake(long most) {
    if (!_taking) {
        Offer *o = _offered.exchange(nullptr, std::memory_order_acq_rel);
        if (!o) return;
        if (!(_len > 0 && o->length > _len)) {
            // Nothing to move into: the offer is kept to be freed with the line.
            o->replaced = o->buf;
            o->buf = nullptr;
            retire(o);
            return;
        }
        if (_len <= most) {
            // The oldest sample, at the write point, goes first.
            copyRing(o->buf, o->length, 0, _buf, _len, _wp, _len);
            s_takeCopies.fetch_add(_len, std::memory_order_relaxed);
            adopt(o, _len);
            return;
        }
        // The offered buffer will hold the line's past as the take at once
        // above places it, its newest sample at _len - 1, and what is
        // written from now on after it, where a line that long would keep
        // it.
        _taking = o;
        _fill = _len;
        _lastWp = _firstWp = _wp;
        _written = _copied = 0;
    }
    Offer *o = _taking;
    const long len = _len;
    // What was written since the last call.
    long n = (_wp - _lastWp) % len;
    if (n < 0) n += len;
    copyRing(o->buf, o->length, _fill, _buf, len, _lastWp, n);
    _fill = (_fill + n) % o->length;
    _lastWp = _wp;
    _written += n;
    // The past the line held when the take began, newest first. What has
    // been written over since is older than the line holds, and a take at
    // once would not have kept it either.
    const long alive = len - _written;
    const long m = std::min(most, alive - _copied);
    if (m > 0) {
        long from = (_firstWp - _copied - m) % len;
        if (from < 0) from += len;
        copyRing(o->buf, o->length, len - _copied - m, _buf, len, from, m);
        _copied += m;
    }
    s_takeCopies.fetch_add(n + std::max(m, 0L), std::memory_order_relaxed);
    if (_copied >= alive) {
        _taking = nullptr;
        adopt(o, _fill);
    }
}

void Odelay::adopt(Offer *o, long fill) {
    int behind = (_wp - _rp) % _len;
    if (behind < 0) behind += _len;
    o->replaced = _buf;
    _buf = o->buf;
    o->buf = nullptr;
    _len = static_cast<int>(o->length);
    _wp = static_cast<int>(fill);
    _rp = _wp - behind;
    if (_rp < 0) _rp += _len;
    retire(o);
}

void Odelay::retire(Offer *o) {
    o->next = _taken;
    _taken = o;
}

void Odelay::resize(long wanted) {
    const long old = _len;
    long n = (2 * old > wanted) ? 2 * old : old + wanted;
    if (n <= old || _fixed) return;
    if (_buf != &_spare) {
        void *p = std::realloc(_buf, static_cast<size_t>(n) * sizeof(float));
        if (p == nullptr) {
            n = old;
        } else {
            _buf = static_cast<float *>(p);
            std::memset(_buf + old, 0, static_cast<size_t>(n - old) * sizeof(float));
        }
    } else {
        void *p = std::calloc(static_cast<size_t>(n), sizeof(float));
        if (p == nullptr) return;  // stays on the one-sample stand-in, length 0
        _buf = static_cast<float *>(p);
        // calloc gives a long line fresh pages that fault on their first
        // write: they are touched here, where the line is made, not one by
        // one as a render thread writes along the line.
        touchPages(_buf, static_cast<size_t>(n) * sizeof(float));
    }
    // Keep the part of the circle that lies behind a wrapped read point
    // contiguous with the start of the buffer by moving it to the new end.
    if (_rp < 0 && n > old && old > 0) {
        _rp = static_cast<int>(_rp % old);
        if (_rp < 0) _rp += static_cast<int>(old);
        const long count = old - _rp;
        std::memmove(_buf + (n - count), _buf + _rp, static_cast<size_t>(count) * sizeof(float));
        _rp += static_cast<int>(n - old);
    }
    BufferTally::count(static_cast<double>(n - old) * sizeof(float));
    _len = static_cast<int>(n);
}

// Sets the read point `delay` samples behind the write point, growing the
// line first when it is too short. The read point is placed from the write
// point after any growth, so that the delay obtained is the one asked for.
void Odelay::place(double delay) {
    delay = legal(delay);
    int whole = static_cast<int>(delay);
    if (delay >= _len) {
        _rp = _wp - whole;
        resize(static_cast<long>(delay + 0.5));
        // A line that could not grow holds the delay at its longest.
        if (whole >= _len && _len > 0) whole = _len - 1;
    }
    _rp = _wp - whole;
    if (_len > 0 && _rp < 0) {
        _rp %= _len;
        if (_rp < 0) _rp += _len;
    }
    if (_len <= 0) _rp = 0;
}

void Odelay::setdelay(double delay) { place(delay); }

float Odelay::getsamp(double delay) {
    place(delay);
    const float out = _buf[_rp];
    _lastout = out;
    // Wrapped here, not left at the length, so that a next() after a tap read
    // stays inside the buffer.
    if (++_rp >= _len) _rp = 0;
    return out;
}

float Odelay::delay() const {
    if (_len <= 0) return 0.0f;
    int d = (_wp - _rp) % _len;
    if (d < 0) d += _len;
    return static_cast<float>(d);
}

void Odelay::fill(double value) {
    const float v = static_cast<float>(value);
    for (int i = 0; i < _len; ++i) _buf[i] = v;
    _lastout = v;
}

namespace {
// The interpolating reads take the sample one step newer than the
// whole-sample point as their second neighbour; below these delays that
// neighbour would be the oldest sample in the line, not a newer one. next()
// reads after its write, so 1 suffices; a tap read follows putsamp, so 2.
double heldatone(double delay) { return (delay >= 1.0) ? delay : 1.0; }
double heldattwo(double delay) { return (delay >= 2.0) ? delay : 2.0; }
}  // namespace

void Odelayi::setdelay(double delay) {
    delay = heldatone(legal(delay));
    Odelay::setdelay(delay);
    _frac = delay - static_cast<int>(delay);
}

float Odelayi::getsamp(double delay) {
    delay = heldattwo(legal(delay));
    _frac = delay - static_cast<int>(delay);
    const float a = Odelay::getsamp(delay);
    const float b = (_rp < _len) ? _buf[_rp] : _buf[0];
    const float out = static_cast<float>(static_cast<double>(b) - static_cast<double>(b - a) * _frac);
    _lastout = out;
    return out;
}

float Odelayi::delay() const { return static_cast<float>(static_cast<double>(Odelay::delay()) + _frac); }

// ---- Combs --------------------------------------------------------------------

namespace {
// Line length for a loop of `seconds`: NaN, negative and absurd values give
// the shortest or longest line rather than an undefined conversion.
long linelength(float rate, float seconds) {
    const double s = static_cast<double>(rate * seconds) + 0.5;
    if (!(s >= 0.0)) return 1;
    if (s >= static_cast<double>(Odelay::kMaxDelay)) return Odelay::kMaxDelay + 1;
    return static_cast<long>(s) + 1;
}
}  // namespace

Ocomb::Ocomb(float rate, float looptime, float rvbtime)
    : _line(nullptr), _rate(rate), _gain(0.0f), _lastout(0.0f), _delsamps(0.0f), _interp(false) {
    init(looptime, looptime, rvbtime, new Odelay(linelength(rate, looptime)));
}

Ocomb::Ocomb(float rate, float looptime, float defaultLoop, float rvbtime, Odelay *line)
    : _line(nullptr), _rate(rate), _gain(0.0f), _lastout(0.0f), _delsamps(0.0f), _interp(false) {
    if (line == nullptr) line = new Odelay(linelength(rate, defaultLoop));
    init(looptime, defaultLoop, rvbtime, line);
}

Ocomb::~Ocomb() { delete _line; }

void Ocomb::init(float looptime, float /*defaultLoop*/, float rvbtime, Odelay *line) {
    _line = line;
    _interp = dynamic_cast<Odelayi *>(line) != nullptr;
    _delsamps = looptime * _rate;
    setlinedelay(_delsamps);
    setReverbTime(rvbtime);
}

void Ocomb::setlinedelay(float delsamps) {
    if (_interp)
        static_cast<Odelayi *>(_line)->Odelayi::setdelay(delsamps);
    else
        _line->Odelay::setdelay(delsamps);
    _placedLength = _line->length();
}

void Ocomb::setReverbTime(float rvbtime) {
    if (!(rvbtime > 0.0f)) {
        _gain = 0.0f;  // no reverb time: nothing recirculates
        return;
    }
    // The loop loses 60 dB over the reverb time.
    const double g = std::pow(0.001, static_cast<double>(_delsamps / _rate / rvbtime));
    _gain = std::isfinite(g) ? static_cast<float>(g) : 0.0f;
}

float Ocomb::frequency() const {
    const float d = _line->delay();
    return d > 0.0f ? _rate / d : 0.0f;
}

Ocombi::Ocombi(float rate, float looptime, float defaultLoop, float rvbtime)
    : Ocomb(rate, looptime, defaultLoop, rvbtime, new Odelayi(linelength(rate, defaultLoop))) {}
