// Fuzz entry for parse_score: any bytes as one score text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "message.h"
#include "sonovar_api.h"

extern "C" double orvo_memflush(float *p, int n, double *pp);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        sonovarmain();
        maxmsp_rtsetparams(44100, 2, 512, nullptr, nullptr);
        return true;
    }();
    (void) started;
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    parse_score(text.data(), static_cast<int>(size));
    // Let whatever the text scheduled play a little, so that instruments and
    // fields run with the text's values too.
    short block[1024];
    for (int b = 0; b < 4; ++b) pullTraverse(nullptr, block);
    flush_sched();
    // Each input starts from an empty language and an empty message buffer.
    orvo_memflush(nullptr, 0, nullptr);
    reset_print();
    MMPrint::clear();
    return 0;
}
