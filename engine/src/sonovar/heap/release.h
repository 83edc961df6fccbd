// Finished notes on their way out. The render thread lets go of a note when
// it has played, but destroying it there would call the allocator (its
// buffers, fields, bus slot and name all go with it) in the middle of a
// block. So the last reference dropped on the render side links the note
// here instead, and the score side destroys it later: at the start of the
// next parse. Until then the notes only hold on to memory the score's notes
// already had; their bytes of the notes' budget are free from the moment
// the scheduler lets go.
//
// Thread contract. finish() and release() never block, never allocate and
// never free: a note is linked through its own field, so the list cannot
// fill however many notes finish before the next drain. Any thread may
// release. Drains take turns on one lock.
#pragma once

#include <atomic>

class Instrument;

class NoteRelease {
public:
    // Drops one reference on `note` (null is ignored); when that was the last
    // one the note is linked on the list instead of being destroyed.
    static void release(Instrument *note);
    // The scheduler's release of a note that has ended, was killed or is
    // dropped: gives back the bytes the note held against the budget (a
    // handle may keep the note itself for a long while yet), then releases
    // the scheduler's reference.
    static void finish(Instrument *note);
    // Destroys every waiting note; how many.
    static int drain();
};
