// Finished notes on their way out. The render thread lets go of a note when
// it has played, but destroying it there would call the allocator (its
// buffers, fields, bus slot and name all go with it) in the middle of a
// block. So the last reference dropped on the render side links the note
// here instead, and the score side destroys it later: at the next parse,
// at a flush, or after a block in which no note sounded.
//
// Thread contract. release() never blocks, never allocates and never frees:
// a note is linked through its own field, so the list cannot fill however
// many notes finish before the next drain; it only holds on a little longer
// to memory the score's notes already had. Any thread may release. Drains
// take turns on one lock: drain() waits for it, drainSome() gives up at once
// when another drain holds it, which is what the audio thread needs.
#pragma once

#include <atomic>

class Instrument;

class NoteRelease {
public:
    // Drops one reference on `note` (null is ignored); when that was the last
    // one the note is linked on the list instead of being destroyed.
    static void release(Instrument *note);
    // Destroys every waiting note; how many.
    static int drain();
    // Destroys at most `most` waiting notes unless another drain is running;
    // how many.
    static int drainSome(int most);

private:
    static Instrument *pop();
};
