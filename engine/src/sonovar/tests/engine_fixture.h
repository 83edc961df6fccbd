// Shared test helpers: a fresh engine per test process and the messages it
// printed.
#pragma once

#include <string>
#include <vector>

#include "Option.h"
#include "message.h"
#include "sonovar_api.h"

namespace sonovar_test {

// The messages in the engine's buffer, in order.
inline std::vector<std::string> messages() {
    std::vector<std::string> out;
    const char *p = get_print();
    while (*p) {
        out.emplace_back(p);
        p += out.back().size() + 1;
    }
    return out;
}

// All messages joined, for substring checks.
inline std::string allMessages() {
    std::string all;
    for (const std::string &m : messages()) all += m;
    return all;
}

// Creates the engine (once per process) with the host's usual parameters.
inline void startEngine(int nchans = 2, int frames = 512) {
    sonovarmain();
    maxmsp_rtsetparams(44100, nchans, frames, nullptr, nullptr);
    reset_print();
}

}  // namespace sonovar_test
