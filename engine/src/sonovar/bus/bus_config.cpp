// Bus configuration: the routing record of each instrument name, the global
// picture of which buses are in use and which aux buses feed which, the loop
// check, and the play orders of the three render passes.
//
// Everything here runs on the score thread under Sonovar::bus_slot_lock; the
// renderer sees only the play lists (copied under their own locks) and the
// slots bound to notes, which are never changed after binding.
#include "InputFile.h"
#include "bus.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Option.h"
#include "PFBusData.h"
#include "Sonovar.h"
#include "message.h"
#include "stringids.h"
#include "testing.h"

#define SV_NEG1_5 -1, -1, -1, -1, -1
#define SV_NEG1_65                                                                                     \
    SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, \
        SV_NEG1_5, SV_NEG1_5, SV_NEG1_5, SV_NEG1_5

short Sonovar::ToAuxPlayList[MAXBUS] = {SV_NEG1_65};
short Sonovar::AuxToAuxPlayList[MAXBUS] = {SV_NEG1_65};
short Sonovar::ToOutPlayList[MAXBUS] = {SV_NEG1_65};
std::mutex Sonovar::to_aux_lock;
std::mutex Sonovar::aux_to_aux_lock;
std::mutex Sonovar::to_out_lock;
std::mutex Sonovar::bus_slot_lock;

namespace {

struct BusConfigNode {
    std::string name;
    BusSlot *slot;
};

// All guarded by Sonovar::bus_slot_lock.
// Bindings live as long as the engine, which is never torn down; keeping
// them out of static destruction lets notes released late still find them.
std::vector<BusConfigNode> &g_instBusConfig = *new std::vector<BusConfigNode>;
// g_feeds[a][b]: aux bus b feeds aux bus a (some configuration reads b and
// writes a). A set: repeating a configuration adds nothing.
bool g_feeds[MAXBUS][MAXBUS];
bool g_hasParent[MAXBUS];
bool g_hasChild[MAXBUS];
bool g_auxInUse[MAXBUS];
bool g_auxOutInUse[MAXBUS];
bool g_outInUse[MAXBUS];

void publish(short *list, std::mutex &m, const short *scratch) {
    std::lock_guard<std::mutex> g(m);
    std::memcpy(list, scratch, sizeof(short) * MAXBUS);
}

// Would binding `slot` close a loop between aux buses? Walks upstream from
// the buses the slot reads through the recorded feeders and fails on meeting
// a bus the slot writes.
bool closesLoop(const BusSlot *slot) {
    if (slot->auxout_count == 0 || slot->auxin_count == 0) return false;
    bool writes[MAXBUS] = {};
    for (int i = 0; i < slot->auxout_count; ++i) writes[slot->auxout[i]] = true;
    bool seen[MAXBUS] = {};
    int queue[MAXBUS];
    int qlen = 0;
    for (int i = 0; i < slot->auxin_count; ++i) {
        const int b = slot->auxin[i];
        if (!seen[b]) {
            seen[b] = true;
            queue[qlen++] = b;
        }
    }
    for (int qi = 0; qi < qlen; ++qi) {
        const int b = queue[qi];
        if (writes[b]) return true;
        for (int f = 0; f < MAXBUS; ++f) {
            if (g_feeds[b][f] && !seen[f]) {
                seen[f] = true;
                queue[qlen++] = f;
            }
        }
    }
    return false;
}

void recordSlot(const BusSlot *slot) {
    for (int i = 0; i < slot->out_count; ++i) g_outInUse[slot->out[i]] = true;
    for (int i = 0; i < slot->auxout_count; ++i) {
        const int a = slot->auxout[i];
        g_auxOutInUse[a] = true;
        g_auxInUse[a] = true;
        for (int j = 0; j < slot->auxin_count; ++j) {
            const int b = slot->auxin[j];
            g_hasParent[a] = true;
            g_feeds[a][b] = true;
            g_hasChild[b] = true;
            g_auxInUse[b] = true;
        }
    }
}

void bindSlot(const char *name, BusSlot *slot) {
    RefCounted::ref(slot);
    for (auto &node : g_instBusConfig) {
        if (node.name == name) {
            RefCounted::unref(node.slot);
            node.slot = slot;
            return;
        }
    }
    g_instBusConfig.push_back(BusConfigNode{name, slot});
}

BusSlot *findSlot(const char *name) {
    for (auto &node : g_instBusConfig)
        if (node.name == name) return node.slot;
    return nullptr;
}

void placeUpstream(int bus, bool *placed, short *list, int &n) {
    placed[bus] = true;
    for (int f = 0; f < MAXBUS; ++f)
        if (g_feeds[bus][f] && !placed[f]) placeUpstream(f, placed, list, n);
    list[n++] = (short) bus;
}

// Rebuilds the three play lists from the routing tables. The aux-to-aux
// order is a topological order of the feeder graph: buses without feeders
// first, then for each end bus (in ascending order) the buses upstream of it,
// every bus after all the buses it reads.
void createPlayOrders() {
    short toOut[MAXBUS], toAux[MAXBUS], auxToAux[MAXBUS];
    int no = 0, na = 0, naa = 0;
    for (int i = 0; i < MAXBUS; ++i) toOut[i] = toAux[i] = auxToAux[i] = -1;
    for (int b = 0; b < MAXBUS; ++b) {
        if (g_outInUse[b]) toOut[no++] = (short) b;
        if (g_auxOutInUse[b]) toAux[na++] = (short) b;
    }
    bool placed[MAXBUS] = {};
    for (int m = 0; m < MAXBUS; ++m) {
        if (g_auxInUse[m] && !g_hasParent[m]) {
            auxToAux[naa++] = (short) m;
            placed[m] = true;
        }
    }
    for (int m = 0; m < MAXBUS; ++m)
        if (g_auxInUse[m] && !g_hasChild[m] && !placed[m]) placeUpstream(m, placed, auxToAux, naa);
    publish(Sonovar::ToOutPlayList, Sonovar::to_out_lock, toOut);
    publish(Sonovar::ToAuxPlayList, Sonovar::to_aux_lock, toAux);
    publish(Sonovar::AuxToAuxPlayList, Sonovar::aux_to_aux_lock, auxToAux);
}

bool appendRange(short *list, short &count, int first, int last) {
    const int n = last - first + 1;
    if (count + n > MAXBUS) return false;
    for (int b = first; b <= last; ++b) list[count++] = (short) b;
    return true;
}

const char *argString(double v) { return string_from_id(v); }

// Reads a decimal bus number; false when there are no digits or it is out
// of range.
bool readBus(const char *text, const char **end, long *value) {
    errno = 0;
    char *e = nullptr;
    const long v = std::strtol(text, &e, 10);
    if (e == text || errno == ERANGE) return false;
    *value = v;
    *end = e;
    return true;
}

}  // namespace

BusSlot::BusSlot() {
    for (int i = 0; i < MAXBUS; ++i) in[i] = out[i] = auxin[i] = auxout[i] = 0;
}

BusClass BusSlot::Class() const {
    if (auxin_count > 0 && auxout_count > 0) return AUX_TO_AUX;
    if (auxin_count > 0 && auxout_count == 0 && out_count > 0) return TO_OUT;
    if (auxin_count == 0 && auxout_count > 0 && out_count == 0) return TO_AUX;
    if (auxin_count == 0 && auxout_count == 0 && out_count > 0) return TO_OUT;
    if (auxin_count == 0 && auxout_count > 0 && out_count > 0) return TO_AUX_AND_OUT;
    return UNKNOWN;
}

int parse_bus_name(const char *text, BusType *kind, int *first, int *last) {
    if (!text) {
        sonovar_warn("bus_config", "Invalid bus specifier: '%s'", "(null)");
        return 1;
    }
    size_t skip = 0;
    switch (text[0]) {
    case 'i':
        *kind = BUS_IN;
        skip = 2;
        break;
    case 'o':
        *kind = BUS_OUT;
        skip = 3;
        break;
    case 'a':
        if (std::strchr(text, 'i'))
            *kind = BUS_AUX_IN;
        else if (std::strchr(text, 'o'))
            *kind = BUS_AUX_OUT;
        else
            return 1;
        skip = 3;
        break;
    case 'c': {
        const char *rest = std::strlen(text) > 5 ? text + 5 : "";
        if (std::strchr(rest, 'i'))
            *kind = BUS_CHAIN_IN;
        else if (std::strchr(rest, 'o'))
            *kind = BUS_CHAIN_OUT;
        else
            return 1;
        skip = 5;
        break;
    }
    default:
        sonovar_warn("bus_config", "Invalid bus specifier: '%s'", text);
        return 1;
    }
    if (std::strlen(text) < skip) {
        sonovar_warn("bus_config", "Invalid bus specifier: '%s'", text);
        return 2;
    }
    const char *num = text + skip;
    const char *end = nullptr;
    long lo = 0, hi = 0;
    if (!readBus(num, &end, &lo)) {
        sonovar_warn("bus_config", "Invalid bus specifier: '%s'", text);
        return 2;
    }
    hi = lo;
    if (const char *dash = std::strchr(num, '-')) {
        if (!readBus(dash + 1, &end, &hi)) {
            sonovar_warn("bus_config", "Invalid bus specifier: '%s'", text);
            return 2;
        }
    }
    // A reversed range would name no bus; refuse it like any bad number.
    if (lo < 0 || lo > kMaxScoreBus || hi < 0 || hi > kMaxScoreBus || hi < lo) {
        sonovar_warn("bus_config", "Invalid bus specifier: '%s'", text);
        return 2;
    }
    *first = (int) lo;
    *last = (int) hi;
    return 0;
}

// bus_config(name, specifier, ...): every argument is a string.
double bus_config(float *, int n, double *pp) {
    // The render lock first (the renderer's order): aux buffers may be
    // created here, and the renderer walks all of them.
    std::lock_guard<std::mutex> render(Sonovar::render_lock);
    std::lock_guard<std::mutex> guard(Sonovar::bus_slot_lock);
    if (n < 2) return die("bus_config", "Wrong number of args.");
    const char *name = argString(pp[0]);
    if (!name) return die("bus_config", "Wrong number of args.");

    BusSlot *slot = RefCounted::ref(new BusSlot);
    // Releases the half-built slot on every refusal.
    struct Holder {
        BusSlot *s;
        ~Holder() { RefCounted::unref(s); }
    } holder{slot};

    std::string inSummary, outSummary;
    for (int i = 1; i < n; ++i) {
        const char *specifier = argString(pp[i]);
        BusType kind = BUS_IN;
        int first = 0, last = 0;
        if (parse_bus_name(specifier, &kind, &first, &last) != 0)
            return die("bus_config", "Cannot parse arguments.");
        bool fits = true;
        switch (kind) {
        case BUS_IN:
            if (slot->in_count > 0) inSummary += ", ";
            inSummary += specifier;
            if (slot->auxin_count > 0)
                return die("bus_config", "Can't have 'in' and 'aux-in' buses in same bus_config.");
            fits = appendRange(slot->in, slot->in_count, first, last);
            if (fits && last >= Sonovar::NCHANS) {
                // In buses are the input's channels: name them when one is open.
                const int inputChans = last_input_channels();
                if (inputChans > 0)
                    return die("bus_config",
                               "You specified %d channels in rtsetparams and the input has %d,\nbut this "
                               "bus_config requires %d channels.",
                               Sonovar::NCHANS, inputChans, last + 1);
                return die("bus_config",
                           "You specified %d channels in rtsetparams,\nbut this bus_config "
                           "requires %d channels.",
                           Sonovar::NCHANS, last + 1);
            }
            break;
        case BUS_OUT:
            if (slot->out_count > 0) outSummary += ", ";
            outSummary += specifier;
            if (slot->auxout_count > 0)
                return die("bus_config", "Can't have 'out' and 'aux-out' buses in same bus_config.");
            fits = appendRange(slot->out, slot->out_count, first, last);
            if (fits && last >= Sonovar::NCHANS)
                return die("bus_config",
                           "You specified %d output channels in rtsetparams,\nbut this "
                           "bus_config requires %d channels.",
                           Sonovar::NCHANS, last + 1);
            break;
        case BUS_AUX_IN:
            if (slot->auxin_count > 0) inSummary += ", ";
            inSummary += specifier;
            if (slot->in_count > 0)
                return die("bus_config", "Can't have 'in' and 'aux-in' buses in same bus_config.");
            fits = appendRange(slot->auxin, slot->auxin_count, first, last);
            break;
        case BUS_AUX_OUT:
            if (slot->auxout_count > 0) outSummary += ", ";
            outSummary += specifier;
            if (slot->out_count > 0)
                return die("bus_config", "Can't have 'out' and 'aux-out' buses in same bus_config.");
            fits = appendRange(slot->auxout, slot->auxout_count, first, last);
            break;
        case BUS_CHAIN_IN:
        case BUS_CHAIN_OUT:
            // Nothing in the engine reads or writes chained buses; counting
            // them without entries would make notes address channels that
            // do not exist.
            return die("bus_config", "Chained buses ('%s') are not supported.", specifier);
        }
        if (!fits) return die("bus_config", "Too many buses in one bus_config.");
    }

    if (closesLoop(slot)) {
        rterror(nullptr, "ERROR:  bus_config loop ... config not allowed.\n");
        return die("bus_config", "couldn't configure the busses");
    }
    recordSlot(slot);
    bindSlot(name, slot);
    for (int i = 0; i < slot->auxin_count; ++i)
        Sonovar::allocate_aux_buffer(slot->auxin[i], Sonovar::RTBUFSAMPS);
    for (int i = 0; i < slot->auxout_count; ++i)
        Sonovar::allocate_aux_buffer(slot->auxout[i], Sonovar::RTBUFSAMPS);
    createPlayOrders();
    sonovar_advise("bus_config", "(%s) => %s => (%s)", inSummary.c_str(), name, outSummary.c_str());
    return 0;
}

BusSlot *Sonovar::get_bus_config(const char *name) {
    std::lock_guard<std::mutex> guard(bus_slot_lock);
    if (!name) name = "";
    if (BusSlot *s = findSlot(name)) return s;

    sonovar_advise(nullptr, "No bus_config defined, setting default (in/out).");
    BusSlot *slot = new BusSlot;
    // Inputs follow the current input's channels, or else the host's when
    // it both records and plays.
    const int nch = NCHANS < MAXBUS ? NCHANS : MAXBUS;
    const int inputChans = last_input_channels();
    if (inputChans > 0)
        slot->in_count = (short) (inputChans < MAXBUS ? inputChans : MAXBUS);
    else
        slot->in_count = (Option::record() && Option::play()) ? (short) nch : 0;
    for (int i = 0; i < slot->in_count; ++i) slot->in[i] = (short) i;
    slot->out_count = (short) nch;
    for (int i = 0; i < nch; ++i) slot->out[i] = (short) i;
    recordSlot(slot);
    bindSlot(name, slot);
    createPlayOrders();

    std::string desc;
    if (slot->in_count > 1)
        desc = "(in 0-" + std::to_string(slot->in_count - 1) + ") => ";
    else if (slot->in_count == 1)
        desc = "(in 0) => ";
    else
        desc = "() => ";
    desc += name;
    if (slot->out_count > 1)
        desc += " => (out 0-" + std::to_string(slot->out_count - 1) + ")";
    else
        desc += " => (out 0)";
    sonovar_advise(nullptr, "default: %s\n", desc.c_str());
    return slot;
}

void Sonovar::free_bus_config() {
    std::lock_guard<std::mutex> guard(bus_slot_lock);
    for (auto &node : g_instBusConfig) RefCounted::unref(node.slot);
    g_instBusConfig.clear();
}

void bus_config_reset_for_tests() {
    Sonovar::free_bus_config();
    std::lock_guard<std::mutex> guard(Sonovar::bus_slot_lock);
    std::memset(g_feeds, 0, sizeof g_feeds);
    for (int b = 0; b < MAXBUS; ++b)
        g_hasParent[b] = g_hasChild[b] = g_auxInUse[b] = g_auxOutInUse[b] = g_outInUse[b] = false;
    createPlayOrders();
}
