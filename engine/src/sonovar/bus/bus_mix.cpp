// The renderer's mixing step: a note's chunk added into one bus, one pass
// over the chunk per bus. Runs on the audio thread under the render lock.
#include "Sonovar.h"
#include "bus.h"

void Sonovar::addToBus(int type, int bus, const float *src, int from, int to, int stride) {
    float *dest = (type == BUS_AUX_OUT) ? aux_buffer[bus] : out_buffer[bus];
    if (!dest) return;
    for (int f = from; f < to; ++f, src += stride) dest[f] += *src;
}
