// A stand-in for the engine's embedding interface that records what the
// application sends and plays back what a test sets up.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace fake {

struct Engine {
    std::vector<std::string> scores;  // every parse_score text, in order
    std::vector<int> lengths;         // the length argument of each
    int flushes = 0;
    int pulls = 0;
    std::atomic<int> bang{0};  // what the next check_bang answers
    std::vector<short> block;  // copied into every pulled block
    std::string print;         // the message buffer's contents
};

Engine &engine();
void reset();

// The stand-in itself takes no lock: two threads reaching it at once is a
// race that ThreadSanitizer reports.

}  // namespace fake
