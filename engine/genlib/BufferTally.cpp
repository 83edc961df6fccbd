/*
 * Keeps a per-thread stack of open tallies, linked through each tally's _outer pointer.
 */
#include "BufferTally.h"

thread_local BufferTally *BufferTally::s_open = nullptr;

BufferTally::BufferTally() : _outer(s_open) { s_open = this; }

// Restores the outer tally, so tallies must close in reverse order of opening.
BufferTally::~BufferTally() { s_open = _outer; }
