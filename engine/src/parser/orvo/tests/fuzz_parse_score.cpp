// Fuzz entry for parse_score: any bytes as one score text. Each input runs
// on a thread with a small stack, as a host's own threads may have, so that
// recursion that grows with the text (field chains, nesting) shows up long
// before the loop budget of fuzz builds runs out.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "message.h"
#include "sonovar_api.h"

extern "C" double orvo_memflush(float *p, int n, double *pp);

namespace {

constexpr std::size_t kStackBytes = 512 * 1024;

struct Input {
    const uint8_t *data;
    size_t size;
};

void *runInput(void *arg) {
    const Input &in = *static_cast<Input *>(arg);
    std::vector<char> text(in.data, in.data + in.size);
    text.push_back('\0');
    parse_score(text.data(), static_cast<int>(in.size));
    // Let whatever the text scheduled play a little, so that instruments and
    // fields run with the text's values too.
    short block[1024];
    for (int b = 0; b < 4; ++b) pullTraverse(nullptr, block);
    flush_sched();
    // Each input starts from an empty language and an empty message buffer.
    orvo_memflush(nullptr, 0, nullptr);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        sonovarmain();
        maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
        return true;
    }();
    (void) started;
    Input in{data, size};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attr, runInput, &in) == 0) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    reset_print();
    MMPrint::clear();
    return 0;
}
