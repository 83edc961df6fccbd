/*
 * Backs the engine's C entry points with one shared fake::Engine: parse_score records each text
 * and length, pullTraverse fills blocks from the test's samples, check_bang answers the pending
 * bang once, and fake::reset clears it all between tests.
 */
#include "fake_engine.h"

#include <algorithm>
#include <cstring>

#include "sonovar_api.h"

namespace {
fake::Engine state;
char printBuffer[SONOVAR_PRINT_BUFFER_SIZE];
}  // namespace

fake::Engine &fake::engine() { return state; }
void fake::reset() {
    state.scores.clear();
    state.lengths.clear();
    state.flushes = 0;
    state.pulls = 0;
    state.bang = 0;
    state.block.clear();
    state.print.clear();
}

extern "C" {

int sonovarmain() { return 0; }
int maxmsp_rtsetparams(float, int, int, float *, float *) { return 0; }

int parse_score(const char *text, int length) {
    state.scores.emplace_back(text);
    state.lengths.push_back(length);
    return 0;
}

int pullTraverse(short *, short *outbuf) {
    ++state.pulls;
    // Zeroing first leaves a block shorter than 1024 samples silent past its end.
    std::fill(outbuf, outbuf + 1024, static_cast<short>(0));
    std::copy_n(state.block.begin(), std::min<size_t>(state.block.size(), 1024), outbuf);
    return 1;
}

int check_bang() { return state.bang.exchange(0); }

char *get_print() {
    std::memset(printBuffer, 0, sizeof printBuffer);
    // Copying at most size−2 bytes keeps the returned text terminated.
    std::memcpy(printBuffer, state.print.data(), std::min(state.print.size(), sizeof printBuffer - 2));
    return printBuffer;
}

void reset_print() { state.print.clear(); }

void flush_sched() { ++state.flushes; }

}  // extern "C"
