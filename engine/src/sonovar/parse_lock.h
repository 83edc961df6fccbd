// The score language's one-parse-at-a-time lock, for engine code that calls
// out to registered functions and instruments from a thread of its own.
#pragma once

// Runs fn(arg) holding the lock that parse_score holds for a whole parse,
// marked as inside a parse: a flush that fn asks for runs after it, and a
// nested parse_score is refused instead of waiting for itself. fn must not
// take the lock itself. Like a parse, it first destroys the notes that have
// ended.
void orvo_run_as_parse(void (*fn)(void *), void *arg);
