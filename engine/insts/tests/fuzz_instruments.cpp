// Fuzz entry for the instruments: the bytes choose an input file, one or two
// notes of any registered instrument with a routing and a vector of
// p-fields (small numbers, usual ones, any double, NaN, infinities and
// other extremes, strings, lists, tables down to one point, fields that move
// over the note), and how many blocks to render of them, at most eight.
//
// Everything an input touches that outlives it is set again by every input
// (the print level, the current input file, the routing of the instruments
// it plays), so that a saved input replays as it ran. What stays the same
// for the whole process is made once: the engine, the input files, legacy
// tables 1 to 15 and the set-ups some instruments need (a filter bank, a
// room, a path).
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Arg.h"
#include "Option.h"
#include "Sonovar.h"
#include "message.h"
#include "sfheaders.h"
#include "sflopen.h"
#include "sflsupport.h"
#include "sonovar_api.h"

namespace {

constexpr int kMaxFields = 28;
constexpr int kMaxBlocks = 8;
constexpr int kFrames = 512;

// The bytes of one input, read front to back; zeros once they run out.
class Input {
public:
    Input(const uint8_t *d, size_t n) : _d(d), _n(n) {}
    uint8_t byte() { return _i < _n ? _d[_i++] : 0; }
    int below(int n) { return n > 0 ? byte() % n : 0; }
    int below16(int n) { return n > 0 ? (byte() | byte() << 8) % n : 0; }
    double raw() {
        uint8_t b[sizeof(double)];
        for (uint8_t &x : b) x = byte();
        double d;
        std::memcpy(&d, b, sizeof d);
        return d;
    }

private:
    const uint8_t *_d;
    size_t _n;
    size_t _i = 0;
};

template <class T, size_t N>
const T &pick(Input &in, const T (&list)[N]) {
    return list[in.below(static_cast<int>(N))];
}

template <class T>
Arg argOf(T value) {
    Arg a;
    a = value;
    return a;
}

const double kUsual[] = {0,   0.5,  1,     2,     3,     0.1, 0.01, 8.00, 8.09,
                         440, 1000, 20000, 32767, 44100, 512, 1024, -1,   -0.5};
const double kExtreme[] = {NAN,     INFINITY,   -INFINITY,  1.0e30,       -1.0e30, 1.0e9,
                           -1.0e9,  DBL_MAX,    -DBL_MAX,   DBL_MIN,      5e-324,  1.0e-30,
                           65536.0, 2147483647, 2147483648, -2147483649.0};
const char *const kWords[] = {"lowpass", "highpass", "bandpass", "peaknotch", "IIR", "FIR", "abc", ""};
const char *const kFiles[] = {"stereo.wav", "mono.wav", "eight.wav", "one.wav"};
// Routings: input and output buses, or output alone.
const char *const kRoutes[][2] = {
    {"in 0-1", "out 0-1"}, {"in 0", "out 0"},  {"in 0", "out 0-1"},   {"aux 0 in", "out 0-1"},
    {"out 0-1", nullptr},  {"out 0", nullptr}, {"in 0-7", "out 0-1"}, {"in 0-1", "aux 0-1 out"},
};

struct Engine {
    std::vector<std::string> instruments;
    std::string dir;
};

int score(const std::string &text) { return parse_score(text.c_str(), static_cast<int>(text.size())); }

// A 16-bit file of `frames` frames of `chans` channels, a slow ramp in each.
void writeFile(const std::string &path, int chans, int frames) {
    const int fd = sfl_create(path.c_str(), SFH_RIFF, SFH_L16_LINEAR, 44100, chans);
    if (fd < 0) return;
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < chans; ++c) {
            const int v = ((f * 97 + c * 1000) % 20000) - 10000;
            bytes.push_back(static_cast<uint8_t>(v & 0xff));
            bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
        }
    const ssize_t wrote = bytes.empty() ? 0 : write(fd, bytes.data(), bytes.size());
    (void) wrote;
    sfl_close(fd, 1, SFH_RIFF, SFH_L16_LINEAR, static_cast<long long>(frames) * chans);
}

Engine *g_engine = nullptr;

void removeFiles() {
    if (!g_engine) return;
    for (const char *f : kFiles) std::remove((g_engine->dir + "/" + f).c_str());
    rmdir(g_engine->dir.c_str());
}

Engine &engine() {
    if (g_engine) return *g_engine;
    g_engine = new Engine;
    sonovarmain();
    maxmsp_rtsetparams(44100, 2, kFrames, nullptr, nullptr);
    char dir[] = "/tmp/insts_fuzz_XXXXXX";
    if (mkdtemp(dir)) g_engine->dir = dir;
    writeFile(g_engine->dir + "/stereo.wav", 2, 4410);
    writeFile(g_engine->dir + "/mono.wav", 1, 4410);
    writeFile(g_engine->dir + "/eight.wav", 8, 2205);
    writeFile(g_engine->dir + "/one.wav", 1, 1);
    std::atexit(removeFiles);
    std::string legacy = "makegen(1, 24, 1000, 0,0, 0.1,1, 0.9,1, 1,0) makegen(2, 10, 1024, 1, 0.5, 0.3) ";
    for (int slot = 3; slot <= 15; ++slot)
        legacy += "makegen(" + std::to_string(slot) + ", 24, 1000, 0,0, 1,1) ";
    score(legacy);
    score(
        "setup(700, 80, 1, 1220, 90, 0.5) space(20, 15, -20, -15, 12, 3, 1) path(0, 10, 30, 1, 12, 60) "
        "roomset(40, 30, 0.3, 0.6, 0.8, 0.7, 0.8, 0.7, 1.5) timeset(0, -8, 10) timeset(1, 8, 4)");
    for (rt_item *item = Sonovar::rt_list; item; item = item->next)
        if (item->rt_ptr) g_engine->instruments.push_back(item->rt_name);
    reset_print();
    return *g_engine;
}

// Makes the p-fields of one note; the handles it makes are kept in `held`
// until the notes are gone.
class Fields {
public:
    Fields(Input &in, std::vector<Handle> &held) : _in(in), _held(held) {}

    Arg next(int index) {
        const int kind = _in.below(16);
        // The start mostly within the blocks rendered, so that notes run.
        if (index == 0 && kind < 12) return argOf(_in.below(4) * 0.01);
        switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return argOf(static_cast<double>(static_cast<int8_t>(_in.byte())));
        case 5:
        case 6:
            return argOf(pick(_in, kUsual));
        case 7:
            return argOf(_in.raw());
        case 8:
            return argOf(pick(_in, kExtreme));
        case 9:
            return argOf(static_cast<double>(_in.byte() | _in.byte() << 8) / 256.0 - 128.0);
        case 10:
            return argOf(pick(_in, kWords));
        case 11: {
            const int len = 1 + _in.below(4);
            ArgArray *list = new ArgArray{len, new double[len]};
            for (int i = 0; i < len; ++i) list->data[i] = number();
            return argOf(list);
        }
        default:
            return table(kind);
        }
    }

private:
    double number() {
        switch (_in.below(4)) {
        case 0:
            return pick(_in, kExtreme);
        case 1:
            return pick(_in, kUsual);
        default:
            return static_cast<int8_t>(_in.byte());
        }
    }

    // A table field: one or two literal points, a line through up to 16
    // values over up to 2,048 points, a wave, or a line moving from one
    // value to another over the note. A refused table is the number 0.
    Arg table(int kind) {
        std::vector<Arg> args;
        switch (kind) {
        case 12: {
            const int points = 1 + _in.below(2);
            args = {argOf("literal"), argOf("nonorm"), argOf(static_cast<double>(points))};
            for (int i = 0; i < points; ++i) args.push_back(argOf(number()));
            break;
        }
        case 13: {
            args = {argOf("line"), argOf("nonorm"), argOf(static_cast<double>(1 + _in.below16(2048)))};
            for (int i = 0, values = 1 + _in.below(8); i < values; ++i) {
                args.push_back(argOf(static_cast<double>(i)));
                args.push_back(argOf(number()));
            }
            break;
        }
        case 14:
            args = {argOf("wave"), argOf(static_cast<double>(1 + _in.below16(2048))), argOf(1.0)};
            break;
        default:
            args = {argOf("line"),   argOf("nonorm"), argOf(1000.0),  argOf(0.0),
                    argOf(number()), argOf(1.0),      argOf(number())};
            break;
        }
        Arg ret;
        Sonovar::dispatch("maketable", args.data(), static_cast<int>(args.size()), &ret);
        Handle h = ret.isType(Arg::HandleKind) ? static_cast<Handle>(ret) : nullptr;
        if (!h) return argOf(0.0);
        refHandle(h);
        _held.push_back(h);
        return argOf(h);
    }

    Input &_in;
    std::vector<Handle> &_held;
};

void playNote(Engine &e, Input &in, std::vector<Handle> &held) {
    const std::string &name = e.instruments[in.below16(static_cast<int>(e.instruments.size()))];
    const auto &route = pick(in, kRoutes);
    std::string config = "bus_config(\"" + name + "\", \"" + route[0] + "\"";
    if (route[1]) config += std::string(", \"") + route[1] + "\"";
    score(config + ")");
    Fields fields(in, held);
    std::vector<Arg> args;
    const int count = in.below(kMaxFields + 1);
    for (int i = 0; i < count; ++i) args.push_back(fields.next(i));
    Arg ret;
    Sonovar::dispatch(name.c_str(), args.data(), count, &ret);
    // The scheduler holds the note; the handle the call made is let go.
    Handle note = ret.isType(Arg::HandleKind) ? static_cast<Handle>(ret) : nullptr;
    refHandle(note);
    unrefHandle(note);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Engine &e = engine();
    Input in(data, size);
    Option::print(in.below(6));
    // A file that opens first, so that a chosen one that does not leaves
    // the same input every time.
    score("rtinput(\"" + e.dir + "/" + kFiles[0] + "\")");
    score("rtinput(\"" + e.dir + "/" + pick(in, kFiles) + "\")");
    const int blocks = 1 + in.below(kMaxBlocks);
    const int notes = 1 + in.below(2);
    std::vector<Handle> held;
    for (int k = 0; k < notes; ++k) playNote(e, in, held);
    short block[kFrames * 2];
    for (int b = 0; b < blocks; ++b) pullTraverse(nullptr, block);
    flush_sched();
    for (Handle h : held) unrefHandle(h);
    reset_print();
    MMPrint::clear();
    return 0;
}
