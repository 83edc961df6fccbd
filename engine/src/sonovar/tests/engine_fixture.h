// Shared test helpers: a fresh engine per test process and the messages it
// printed.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

#include "Arg.h"
#include "Option.h"
#include "message.h"
#include "sonovar_api.h"
#include "stringids.h"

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

// True when some message holds `text`.
inline bool said(const std::string &text) { return allMessages().find(text) != std::string::npos; }

// Sends score text through the engine's text entry.
inline int parse(const char *text) {
    std::vector<char> buf(text, text + std::strlen(text) + 1);
    return parse_score(buf.data(), static_cast<int>(std::strlen(text)));
}

// Pulls `blocks` blocks of 512 stereo frames; the interleaved samples.
inline std::vector<short> pull(int blocks) {
    std::vector<short> out;
    short block[1024];
    for (int b = 0; b < blocks; ++b) {
        pullTraverse(nullptr, block);
        out.insert(out.end(), block, block + 1024);
    }
    return out;
}

// The two channels of pulled stereo blocks, as numbers.
struct Stereo {
    std::vector<double> left, right;
};

// Parses `score`, pulls `blocks` blocks of 512 stereo frames and splits the
// channels.
inline Stereo playStereo(const std::string &score, int blocks) {
    Stereo out;
    if (parse(score.c_str()) != 0) return out;
    const std::vector<short> s = pull(blocks);
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        out.left.push_back(s[i]);
        out.right.push_back(s[i + 1]);
    }
    return out;
}

// FNV-1a (64 bits) over samples' little-endian bytes: pins output to the bit.
inline uint64_t hashSamples(const std::vector<short> &samples) {
    uint64_t h = 1469598103934665603ull;
    for (short s : samples) {
        const uint16_t u = static_cast<uint16_t>(s);
        for (int b = 0; b < 2; ++b) {
            h ^= (u >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// Call arguments built inline: a number, or a text as a string id.
inline Arg numArg(double v) {
    Arg a;
    a = v;
    return a;
}
inline Arg strArg(const std::string &s) {
    Arg a;
    a = intern_string(s.c_str());
    return a;
}

// Runs `body` on a thread with a stack of `bytes`, as a host's audio thread
// may have; false when no such thread can be made.
inline bool runOnStack(std::size_t bytes, const std::function<void()> &body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto run = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    const bool made = pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&body)) == 0;
    if (made) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return made;
}

// Creates the engine (once per process) with the host's usual parameters.
inline void startEngine(int nchans = 2, int frames = 512) {
    sonovarmain();
    maxmsp_rtsetparams(44100, nchans, frames, nullptr, nullptr);
    reset_print();
}

}  // namespace sonovar_test
