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

Instrument *Instrument::beingMade() { return t_beingMade; }

void Instrument::keep(RefCounted *obj) {
    if (obj) _kept.push_back(RefCounted::ref(obj));
}

// What the note held itself in a step was held for buffers it was about to
// make, which the tally saw again as they were made: only the rest is held
// here.
int Instrument::initMaking(double p[], int n) {
    const long long heldBefore = _heldBytes;
    double made = _constructedBytes;
    _constructedBytes = 0.0;
    int r;
    {
        Making making(this);
        r = init(p, n);
        made += making.bytes();
    }
    const double extra = made - static_cast<double>(_heldBytes - heldBefore);
    if (r >= 0 && extra > 0.0 && holdBytes(extra) == -1) return -1;
    return r;
}

int Instrument::configureMaking(int bufferFrames) {
    const long long heldBefore = _heldBytes;
    double made;
    int r;
    // The block of output every note has is the renderer's, outside the
    // count: it depends on the host's block, not on the score.
    const int n = bufferFrames * _outputChannels;
    _outputBuffer = new float[n > 0 ? n : 1]();
    _outputCursor = _outputBuffer;
    {
        Making making(this);
        r = configure();
        made = making.bytes();
    }
    const double extra = made - static_cast<double>(_heldBytes - heldBefore);
    if (r == 0 && extra > 0.0 && holdBytes(extra) == -1) return -1;
    return r;
}
