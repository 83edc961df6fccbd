// Headers built byte for byte, with what the reader must make of them.
// The read tests walk this table; the fuzz target's seed corpus is made of
// the same files plus headers written by the library's writers.
#pragma once

#include <limits.h>
#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

namespace sfltest {

constexpr int64_t kAny = INT64_MIN;  // a field the case does not check

struct ReadCase {
    std::string name;
    std::vector<uint8_t> bytes;
    int result;  // 0 or -1
    int kind;    // sfh_header_type
    int64_t format = kAny;
    int64_t srate = kAny;
    int64_t chans = kAny;
    int64_t location = kAny;
    int64_t samples = kAny;  // sfh_header_samples64
    int64_t comment_start = kAny;
    int64_t comment_end = kAny;
};

std::vector<ReadCase> read_cases();

// How GoogleTest shows a case: by its name only (test discovery lists it).
inline void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// read_cases() plus headers written by the writers for every writable kind
// and a set of formats.
std::vector<Seed> seed_files();

}  // namespace sfltest
