// The buffers a note makes while it is made, and the shared tables it keeps.
#include "BufferTally.h"
#include "Instrument.h"

namespace {

thread_local Instrument *t_beingMade = nullptr;

// One step of making a note on this thread: tallies its buffers and makes
// it the note that keeps what it reads.
class Making {
public:
    explicit Making(Instrument *note) : _outer(t_beingMade) { t_beingMade = note; }
    ~Making() { t_beingMade = _outer; }
    double bytes() const { return _tally.bytes(); }

private:
    Instrument *_outer;
    BufferTally _tally;
};

}  // namespace

// Every note's object holds its fields' cache, bus flags and the like;
// what lies beyond this is a model's own storage.
constexpr std::size_t kNoteObjectAllowance = 4096;

void *Instrument::operator new(std::size_t size) {
    if (size > kNoteObjectAllowance) BufferTally::count(static_cast<double>(size - kNoteObjectAllowance));
    return ::operator new(size);
}

void Instrument::operator delete(void *p) noexcept { ::operator delete(p); }

Instrument *Instrument::beingMade() { return t_beingMade; }

void Instrument::keep(RefCounted *obj) {
    if (obj) _kept.push_back(RefCounted::ref(obj));
}

// What the note held itself in a step was held for buffers it was about to
// make, in that step or a later one, which the tally sees again as they are
// made: only the rest is held. _constructedBytes carries the balance from
// step to step (below 0: held and not yet made).
int Instrument::holdMade(double made, long long heldBefore, bool succeeded) {
    _constructedBytes += made - static_cast<double>(_heldBytes - heldBefore);
    if (!succeeded || _constructedBytes <= 0.0) return 0;
    const double extra = _constructedBytes;
    _constructedBytes = 0.0;
    return holdBytes(extra);
}

int Instrument::initMaking(double p[], int n) {
    const long long heldBefore = _heldBytes;
    double made;
    int r;
    {
        Making making(this);
        r = init(p, n);
        made = making.bytes();
    }
    return holdMade(made, heldBefore, r >= 0) == -1 ? -1 : r;
}

int Instrument::configureMaking(int bufferFrames) {
    // The block of output every note has is the renderer's, outside the
    // count: it depends on the host's block, not on the score.
    const int n = bufferFrames * _outputChannels;
    _outputBuffer = new float[n > 0 ? n : 1]();
    _outputCursor = _outputBuffer;
    const long long heldBefore = _heldBytes;
    double made;
    int r;
    {
        Making making(this);
        r = configure();
        made = making.bytes();
    }
    return holdMade(made, heldBefore, r == 0) == -1 ? -1 : r;
}
