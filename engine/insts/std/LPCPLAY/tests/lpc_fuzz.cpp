// libFuzzer target on the analysis-file reader (built only when FUZZ is ON):
// the input is written to a private file and opened as a data set, with the
// pole count taken from the header and then given from the first byte, and
// frames are read across the file, its last frame and past its end.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "DataSet.h"
#include "message.h"

namespace {

void readAround(DataSet *ds, int64_t frames) {
    float out[64 + 4];
    const float positions[] = {0.0f,
                               0.5f,
                               1.25f,
                               static_cast<float>(frames) - 1.0f,
                               static_cast<float>(frames) - 0.5f,
                               static_cast<float>(frames),
                               static_cast<float>(frames) + 7.0f,
                               -1.0f,
                               30.0f,
                               2.0f};
    for (float p : positions) {
        if (ds->getFrame(p, out) == 0) {
            for (int k = 0; k < ds->frameSize(); ++k) (void) std::isfinite(out[k]);
        }
    }
}

void openAs(const char *path, int npoles) {
    DataSet *ds = RefCounted::ref(new DataSet);
    const int64_t frames = ds->open(path, npoles, 44100.0f);
    if (frames >= 0) readAround(ds, frames);
    ds->unref();
    reset_print();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char path[] = "/tmp/lpc_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
        openAs(path, 0);
        openAs(path, size > 0 ? data[0] % 70 : 1);
    }
    unlink(path);
    return 0;
}
