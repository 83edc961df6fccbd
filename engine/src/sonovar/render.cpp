// The block renderer: moves due notes from the heap into per-bus run queues,
// runs each queued note for its part of the block, mixes into the bus
// buffers and hands the output buses to the host as interleaved 16-bit
// samples. Everything here runs on the host's audio thread with
// Sonovar::render_lock held for the whole block, and never calls the
// allocator: a note the scheduler lets go of here (or in flush_sched) is
// never destroyed here, NoteRelease keeps it for the score side.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "Instrument.h"
#include "Option.h"
#include "Sonovar.h"
#include "bus.h"
#include "heap.h"
#include "message.h"
#include "release.h"

heap *Sonovar::rtHeap = nullptr;
RTQueue *Sonovar::rtQueue = nullptr;
FRAMETYPE Sonovar::bufEndSamp = 0;
std::atomic<FRAMETYPE> Sonovar::elapsedShared{0};
float *Sonovar::out_buffer[MAXBUS];
float *Sonovar::aux_buffer[MAXBUS];
float *Sonovar::audioin_buffer[MAXBUS];
std::atomic<int> Sonovar::rtrecord{0};
std::atomic<int> Sonovar::rtfileit{0};
std::mutex Sonovar::render_lock;
short *Sonovar::maxmsp_inbuf = nullptr;
short *Sonovar::maxmsp_outbuf = nullptr;
std::atomic<int> Sonovar::bang_ready{0};

namespace {

// Frames each buffer holds, so that a larger block size grows it.
int g_outFrames[MAXBUS], g_auxFrames[MAXBUS], g_inFrames[MAXBUS];
std::once_flag g_schedulerOnce;

int allocate(float **bufs, int *frames, short chan, int n) {
    if (chan < 0 || chan >= MAXBUS || n <= 0) return 0;
    if (bufs[chan] && frames[chan] >= n) return 0;
    float *b = new float[n]();
    delete[] bufs[chan];
    bufs[chan] = b;
    frames[chan] = n;
    return 0;
}

// 16-bit conversion: saturate at the limits, truncate toward zero inside.
inline short toSample(float x) {
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    if (x != x) return 0;
    return (short) (int) x;
}

// Queues a due note on each bus of its class; false when it has none.
bool queueNote(Instrument *note, FRAMETYPE start) {
    std::lock_guard<std::mutex> g(Sonovar::bus_slot_lock);
    const BusSlot *slot = note->getBusSlot();
    const BusClass c = slot ? slot->Class() : UNKNOWN;
    const short *buses;
    int count, offset;
    switch (c) {
    case TO_AUX:
        buses = slot->auxout, count = slot->auxout_count, offset = kToAuxOffset;
        break;
    case AUX_TO_AUX:
        buses = slot->auxout, count = slot->auxout_count, offset = kAuxToAuxOffset;
        break;
    case TO_OUT:
        buses = slot->out, count = slot->out_count, offset = kToOutOffset;
        break;
    default:
        rterror("intraverse", "unknown bus_class");
        return false;
    }
    note->setBusClass(c);
    note->queueEntries = 0;
    for (int i = 0; i < count; ++i) {
        // A bus named twice is queued once; addout mixes every channel
        // routed to it.
        bool repeat = false;
        for (int j = 0; j < i; ++j) repeat = repeat || buses[j] == buses[i];
        if (repeat) continue;
        if (Sonovar::rtQueue[offset + buses[i]].push(note, start)) ++note->queueEntries;
    }
    return note->queueEntries > 0;
}

struct Pass {
    short *list;
    std::mutex *lock;
    int offset;
    BusType type;
};

}  // namespace

void Sonovar::ensure_scheduler() {
    std::call_once(g_schedulerOnce, [] {
        rtHeap = new heap;
        rtQueue = new RTQueue[kNumRunQueues];
    });
}

int Sonovar::allocate_out_buffer(short chan, int frames) {
    return allocate(out_buffer, g_outFrames, chan, frames);
}
int Sonovar::allocate_aux_buffer(short chan, int frames) {
    return allocate(aux_buffer, g_auxFrames, chan, frames);
}
int Sonovar::allocate_audioin_buffer(short chan, int frames) {
    return allocate(audioin_buffer, g_inFrames, chan, frames);
}

void Sonovar::clear_aux_buffers() {
    for (int b = 0; b < MAXBUS; ++b)
        if (aux_buffer[b]) std::memset(aux_buffer[b], 0, sizeof(float) * g_auxFrames[b]);
}

void Sonovar::clear_output_buffers() {
    for (int c = 0; c < NCHANS && c < MAXBUS; ++c)
        if (out_buffer[c]) std::memset(out_buffer[c], 0, sizeof(float) * g_outFrames[c]);
}

void Sonovar::free_buffers() {
    for (int b = 0; b < MAXBUS; ++b) {
        delete[] out_buffer[b];
        delete[] aux_buffer[b];
        delete[] audioin_buffer[b];
        out_buffer[b] = aux_buffer[b] = audioin_buffer[b] = nullptr;
        g_outFrames[b] = g_auxFrames[b] = g_inFrames[b] = 0;
    }
}

void sonovar_allocate_output_buffers() {
    std::lock_guard<std::mutex> g(Sonovar::render_lock);
    Sonovar::ensure_scheduler();
    const int frames = Sonovar::RTBUFSAMPS;
    for (short c = 0; c < Sonovar::NCHANS && c < MAXBUS; ++c) Sonovar::allocate_out_buffer(c, frames);
    // Buffers made before the block size was known must hold a whole block.
    for (short b = 0; b < MAXBUS; ++b) {
        if (Sonovar::aux_buffer[b]) Sonovar::allocate_aux_buffer(b, frames);
        if (Sonovar::audioin_buffer[b]) Sonovar::allocate_audioin_buffer(b, frames);
    }
}

int Sonovar::rtsendsamps(AudioDevice *) {
    if (!Option::play() && rtfileit != 0 && Option::print() != 0) std::fputs(".", stdout);
    // The file device clips and converts the buses exactly as the host's
    // block saturates them below, so either may go first.
    rtsendfile();
    short *dest = maxmsp_outbuf;
    if (!dest) return 0;
    const int nch = NCHANS, frames = RTBUFSAMPS;
    for (int c = 0; c < nch; ++c) {
        const float *src = out_buffer[c];
        short *d = dest + c;
        if (!src) {
            for (int f = 0; f < frames; ++f, d += nch) *d = 0;
            continue;
        }
        for (int f = 0; f < frames; ++f, d += nch) *d = toSample(src[f]);
    }
    // At most one report per channel and block: the loudest clipped sample
    // and how many clipped, so a clipping note cannot flood the messages
    // from the audio thread.
    if (Option::reportClipping()) {
        for (int c = 0; c < nch; ++c) {
            const float *src = out_buffer[c];
            if (!src) continue;
            int clipped = 0;
            float loudest = 0.0f;
            for (int f = 0; f < frames; ++f)
                if (std::fabs(src[f]) > 32768.0f) {
                    if (std::fabs(src[f]) > std::fabs(loudest)) loudest = src[f];
                    ++clipped;
                }
            if (clipped > 0)
                sonovar_warn("CLIPPING", "val: %f\tchannel: %d\t(%d samples clipped in this block)", loudest,
                             c, clipped);
        }
    }
    return 0;
}

int Sonovar::rtgetsamps(AudioDevice *) {
    const short *src = maxmsp_inbuf;
    const int nch = NCHANS, frames = RTBUFSAMPS;
    for (int c = 0; c < nch && c < MAXBUS; ++c) {
        float *d = audioin_buffer[c];
        if (!d) continue;
        // Without a host input block the input buses read silence.
        if (!src) {
            std::memset(d, 0, sizeof(float) * frames);
            continue;
        }
        for (int f = 0; f < frames; ++f) d[f] = (float) src[f * nch + c];
    }
    return 0;
}

int Sonovar::inTraverse(AudioDevice *device, void *) {
    ensure_scheduler();
    const int blockFrames = RTBUFSAMPS;
    bufEndSamp = bufStartSamp + blockFrames;
    const bool interactive = rtInteractive != 0;
    const bool panic = interactive && run_status == 2;

    // Due notes move from the heap onto the run queues of their buses.
    FRAMETYPE start = 0;
    while (Instrument *note = rtHeap->deleteMin(bufEndSamp, &start)) {
        if (panic || note->killed()) {
            NoteRelease::finish(note);
            continue;
        }
        if (!interactive && note->configure(blockFrames) != 0) {
            NoteRelease::finish(note);
            continue;
        }
        // A note that cannot be queued never sounds: the scheduler lets go.
        if (!queueNote(note, start)) NoteRelease::finish(note);
    }

    static const Pass passes[3] = {
        {ToAuxPlayList, &to_aux_lock, kToAuxOffset, BUS_AUX_OUT},
        {AuxToAuxPlayList, &aux_to_aux_lock, kAuxToAuxOffset, BUS_AUX_OUT},
        {ToOutPlayList, &to_out_lock, kToOutOffset, BUS_OUT},
    };
    bool workRemains = false;
    for (const Pass &pass : passes) {
        short order[MAXBUS];
        {
            std::lock_guard<std::mutex> g(*pass.lock);
            std::memcpy(order, pass.list, sizeof order);
        }
        for (int i = 0; i < MAXBUS && order[i] != -1; ++i) {
            const int bus = order[i];
            RTQueue &q = rtQueue[pass.offset + bus];
            while (!q.empty() && q.nextChunk() < bufEndSamp) {
                FRAMETYPE s = 0;
                Instrument *note = q.pop(&s);
                if (!note) break;
                --note->queueEntries;
                const FRAMETYPE d = s - bufStartSamp;
                const FRAMETYPE end = note->getendsamp();
                const FRAMETYPE e = d < 0 ? end + d : end;
                FRAMETYPE frames = std::min(e, bufEndSamp) - s;
                if (frames > blockFrames) frames = blockFrames;
                // After killit the end may lie behind the clock.
                if (frames < 0) frames = 0;
                note->setChunk(s, (int) frames, d >= 0 ? (int) d : 0);

                if (panic || note->killed()) {
                    if (note->queueEntries == 0) NoteRelease::finish(note);
                    continue;
                }
                try {
                    note->exec(pass.type, bus);
                } catch (...) {
                    // A note that fails this way is dropped; the block and
                    // the other notes go on.
                    report_failed_call(note->name() ? note->name() : "pullTraverse", "the note");
                    note->kill();
                    if (note->queueEntries == 0) NoteRelease::finish(note);
                    continue;
                }
                if (note->getendsamp() > bufEndSamp && q.push(note, s + frames)) {
                    ++note->queueEntries;
                    workRemains = true;
                } else if (note->queueEntries == 0) {
                    // The last of its buses in this pass: the note is done.
                    NoteRelease::finish(note);
                }
            }
            if (!q.empty()) workRemains = true;
        }
    }

    if (!panic && rtsendsamps(device) != 0) return 0;

    elapsed += blockFrames;
    elapsedShared.store(elapsed);
    bufStartSamp += blockFrames;
    bufEndSamp += blockFrames;
    clear_aux_buffers();
    clear_output_buffers();
    if (rtrecord && !panic) rtgetsamps(device);

    if (rtHeap->size() > 0) workRemains = true;
    if (!interactive) return workRemains ? 1 : 0;
    if (run_status == 0 && panic) return 1;
    if (panic && !workRemains) run_status = 0;
    const int status = run_status;
    return (status == 1 || status == 3) ? 0 : 1;
}

void Sonovar::resetQueueHeap() {
    std::lock_guard<std::mutex> g(render_lock);
    ensure_scheduler();
    // Waiting notes are in no run queue: each held the one scheduler
    // reference.
    rtHeap->drain([](Instrument *n) { NoteRelease::finish(n); });
    // A sounding note holds one entry on each of its queues between blocks,
    // and the scheduler's reference goes with the last of them.
    for (int i = 0; i < kNumRunQueues; ++i)
        rtQueue[i].clear([](Instrument *n) {
            if (--n->queueEntries <= 0) {
                n->queueEntries = 0;
                NoteRelease::finish(n);
            }
        });
}

namespace {

// Subnormal numbers are flushed to zero for the block: a decaying resonator
// would otherwise slow down many times over once its state turns subnormal,
// far below anything a 16-bit sample can hold. The caller's mode is put back
// on return, as the host's own code may expect IEEE behaviour.
class FlushDenormals {
public:
#if defined(__SSE2__)
    FlushDenormals() : _saved(_mm_getcsr()) { _mm_setcsr(_saved | 0x8040u); }  // FTZ | DAZ
    ~FlushDenormals() { _mm_setcsr(_saved); }

private:
    unsigned _saved;
#elif defined(__aarch64__)
    FlushDenormals() {
        asm volatile("mrs %0, fpcr" : "=r"(_saved));
        const unsigned long long flushing = _saved | (1ull << 24);  // FZ
        asm volatile("msr fpcr, %0" : : "r"(flushing));
    }
    ~FlushDenormals() { asm volatile("msr fpcr, %0" : : "r"(_saved)); }

private:
    unsigned long long _saved;
#endif
};

}  // namespace

extern "C" {

// No exception leaves a host call: each reports it and returns its error
// value.
int pullTraverse(short *inbuf, short *outbuf) {
    const AudioThreadCall onAudioThread;
    try {
        std::lock_guard<std::mutex> g(Sonovar::render_lock);
        const FlushDenormals flush;
        if (!Sonovar::rtsetparams_called || Sonovar::RTBUFSAMPS <= 0) return 0;
        Sonovar::maxmsp_inbuf = inbuf;
        Sonovar::maxmsp_outbuf = outbuf;
        return Sonovar::inTraverse(nullptr, nullptr);
    } catch (...) {
        report_failed_call("pullTraverse", "the block");
        return 0;
    }
}

int check_bang() { return Sonovar::bang_ready.exchange(0) == 1 ? 1 : 0; }

// The dropped notes are destroyed by the next parse, as finished ones are.
void flush_sched() {
    const AudioThreadCall onAudioThread;
    try {
        Sonovar::resetQueueHeap();
    } catch (...) {
        report_failed_call("flush_sched", "the call");
    }
}

}  // extern "C"
