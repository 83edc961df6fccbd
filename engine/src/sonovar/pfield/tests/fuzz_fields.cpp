// Fuzz entry for fields and tables: the bytes are a little program that makes
// tables and fields from fuzzed numbers through the score functions, chains
// them (one step or many at a time), reads them, plays notes with them and
// lets them go. Everything runs on a thread with a small stack, as a host's
// audio thread may have, so that recursion through long chains shows up.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Arg.h"
#include "PField.h"
#include "Sonovar.h"
#include "message.h"
#include "sonovar_api.h"

namespace {

// The stack the whole input runs on.
constexpr std::size_t kStackBytes = 256 * 1024;
constexpr int kSlots = 8;
constexpr int kMaxSteps = 64;
constexpr int kMaxRepeat = 1100;  // past the depth limit

class Bytes {
public:
    Bytes(const uint8_t *d, std::size_t n) : _d(d), _n(n) {}
    bool empty() const { return _i >= _n; }
    uint8_t byte() { return _i < _n ? _d[_i++] : 0; }
    int below(int n) { return n > 0 ? byte() % n : 0; }
    // A number: small integers most of the time, any double sometimes.
    double number() {
        const uint8_t kind = byte();
        if (kind < 200) return static_cast<double>(static_cast<int8_t>(byte()));
        if (kind < 240) return static_cast<double>(byte() | (byte() << 8)) / 64.0;
        double d = 0;
        uint8_t raw[sizeof d];
        for (uint8_t &b : raw) b = byte();
        std::memcpy(&d, raw, sizeof d);
        return d;
    }

private:
    const uint8_t *_d;
    std::size_t _n;
    std::size_t _i = 0;
};

const char *const kTableTypes[] = {"line", "linestep", "linebrk", "expbrk", "curve",  "spline",
                                   "wave", "wave3",    "cheby",   "window", "random", "literal"};
const char *const kFilters[] = {"clip",   "constrain", "delay",    "fitrange",
                                "invert", "map",       "quantize", "smooth"};
const char *const kConverters[] = {"ampdb",  "cpsoct",  "octcps",  "octpch",  "cpspch", "pchoct",
                                   "pchcps", "midipch", "pchmidi", "octmidi", "boost"};
const char *const kModOps[] = {"concat", "draw", "normalize", "reverse", "shift"};
const char *const kArith[] = {"add", "mul", "sub", "div"};
const char *const kWaves[] = {"sine", "saw", "square", "tri", "sawup", "sawdown"};
const char *const kRandoms[] = {"linear", "low", "high", "triangle", "gaussian", "cauchy", "prob"};

template <class T, std::size_t N>
const char *pick(Bytes &in, T (&words)[N]) {
    return words[in.below(static_cast<int>(N))];
}

struct Program {
    Bytes in;
    Handle slots[kSlots] = {};

    Handle slot(int i) const { return slots[i % kSlots]; }
    void store(int i, Handle h) {
        if (h) refHandle(h);
        unrefHandle(slots[i % kSlots]);
        slots[i % kSlots] = h;
    }
    // An operand: a slot's field or a number.
    Arg operand() {
        Arg a;
        const int i = in.below(kSlots + 2);
        if (i < kSlots && slots[i])
            a = slots[i];
        else
            a = in.number();
        return a;
    }
    Handle call(const char *name, std::vector<Arg> &args) {
        Arg ret;
        Sonovar::dispatch(name, args.data(), static_cast<int>(args.size()), &ret);
        return ret.isType(Arg::HandleKind) ? static_cast<Handle>(ret) : nullptr;
    }

    // One making step into slot `dst`; `src` is the field it builds on.
    Handle make(int op, int dst) {
        std::vector<Arg> args;
        Arg a;
        switch (op) {
        case 0: {  // maketable(type, length, numbers...)
            a = pick(in, kTableTypes);
            args.push_back(a);
            a = static_cast<double>(in.below(4) == 0 ? in.number() : 2 + in.byte());
            args.push_back(a);
            for (int k = in.below(12); k > 0; --k) {
                a = in.number();
                args.push_back(a);
            }
            return call("maketable", args);
        }
        case 1:
            args.push_back(operand());
            args.push_back(operand());
            return call(pick(in, kArith), args);
        case 2: {
            a = slot(dst);
            args.push_back(a);
            a = pick(in, kFilters);
            args.push_back(a);
            for (int k = in.below(4); k > 0; --k) args.push_back(operand());
            return call("makefilter", args);
        }
        case 3:
            a = slot(dst);
            args.push_back(a);
            a = pick(in, kConverters);
            args.push_back(a);
            return call("makeconverter", args);
        case 4:
            a = slot(dst);
            args.push_back(a);
            a = pick(in, kModOps);
            args.push_back(a);
            for (int k = in.below(4); k > 0; --k) args.push_back(operand());
            return call("modtable", args);
        case 5: {  // makeLFO(wave, freq, ...) or makerandom(type, freq, min, max, ...)
            const bool lfo = in.below(2) == 0;
            if (lfo && in.below(2) && slot(dst))
                a = slot(dst);
            else
                a = lfo ? pick(in, kWaves) : pick(in, kRandoms);
            args.push_back(a);
            for (int k = 1 + in.below(5); k > 0; --k) args.push_back(operand());
            return call(lfo ? "makeLFO" : "makerandom", args);
        }
        default:
            args.push_back(operand());
            a = "nointerp";
            if (in.below(2)) args.push_back(a);
            a = static_cast<double>(1 + in.byte() * 16);
            args.push_back(a);
            return call("copytable", args);
        }
    }

    // Reads a slot's field the ways a note and the table functions do.
    void read(int i) {
        Handle h = slot(i);
        if (!h || h->type != PFieldType) return;
        const PField *f = static_cast<PField *>(h->ptr);
        volatile double sink = 0;
        for (int k = 0; k < 8; ++k) {
            sink = sink + f->doubleValue(in.number());
            sink = sink + f->doubleValue(static_cast<int>(in.byte()) - 8);
        }
        const int n = f->values();
        if (n > 0 && n <= (1 << 20)) {
            std::vector<double> out(static_cast<std::size_t>(n));
            f->copyValues(out.data());
        }
    }

    // A struck-bar note whose amplitude is a slot's field; a few blocks.
    void play(int i) {
        std::vector<Arg> args(8);
        args[0] = 0.0;
        args[1] = 0.02;
        if (slot(i))
            args[2] = slot(i);
        else
            args[2] = 1000.0;
        args[3] = 440.0;
        for (int k = 4; k < 8; ++k) args[k] = 0.5;
        Arg ret;
        Sonovar::dispatch("MMODALBAR", args.data(), 8, &ret);
        // The note's handle is not kept: the scheduler holds the note.
        Handle note = ret.isType(Arg::HandleKind) ? static_cast<Handle>(ret) : nullptr;
        refHandle(note);
        unrefHandle(note);
        short block[1024];
        for (int b = 0; b < 3; ++b) pullTraverse(nullptr, block);
    }

    void run() {
        for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
            const uint8_t what = in.byte();
            const int dst = in.below(kSlots);
            switch (what % 5) {
            case 0:
            case 1:
                store(dst, make(in.below(7), dst));
                break;
            case 2: {  // the same step many times: a chain
                const int op = in.below(7);
                const int times = (in.byte() | (in.byte() << 8)) % kMaxRepeat;
                Bytes saved = in;
                for (int k = 0; k < times; ++k) {
                    in = saved;
                    store(dst, make(op, dst));
                }
                break;
            }
            case 3:
                read(dst);
                break;
            default:
                if (in.below(2))
                    play(dst);
                else
                    store(dst, nullptr);
                break;
            }
            // Messages are not what is fuzzed; keep the buffer from filling.
            reset_print();
        }
        for (int i = 0; i < kSlots; ++i) store(i, nullptr);
        flush_sched();
    }
};

void *runProgram(void *arg) {
    static_cast<Program *>(arg)->run();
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
    Program program{Bytes(data, size)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attr, runProgram, &program) == 0) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    reset_print();
    MMPrint::clear();
    return 0;
}
