// The renderer's mixing step: a note's chunk added into one bus, one pass
// over the chunk per bus. Runs on the audio thread under the render lock.
#include "Sonovar.h"
#include "bus.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// Each bus sample gets exactly one addition, so mixing four frames at a
// time gives the same sums as one at a time.
void Sonovar::addToBus(int type, int bus, const float *src, int from, int to, int stride) {
    float *dest = (type == BUS_AUX_OUT) ? aux_buffer[bus] : out_buffer[bus];
    if (!dest) return;
    int f = from;
#if defined(__SSE2__)
    if (stride == 1) {
        for (; f + 4 <= to; f += 4, src += 4)
            _mm_storeu_ps(dest + f, _mm_add_ps(_mm_loadu_ps(dest + f), _mm_loadu_ps(src)));
    } else if (stride == 2) {
        // Two loads hold four frames of both channels; the even lanes are
        // this channel's. The second load reaches one sample past the fourth
        // frame, so a fifth frame must follow in the note's buffer.
        for (; f + 4 < to; f += 4, src += 8) {
            const __m128 a = _mm_loadu_ps(src), b = _mm_loadu_ps(src + 4);
            const __m128 mine = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            _mm_storeu_ps(dest + f, _mm_add_ps(_mm_loadu_ps(dest + f), mine));
        }
    }
#endif
    for (; f < to; ++f, src += stride) dest[f] += *src;
}
