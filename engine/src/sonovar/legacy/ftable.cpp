// The legacy numbered function tables: slot numbers mapped into a store of
// tables, filled by makegen and read through floc and fsize.
#include "ftable.h"
#include "numeric.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <new>

#include "Instrument.h"
#include "RefCounted.h"
#include "gen/gen.h"
#include "message.h"
#include "stringids.h"
#include "table/tables.h"

namespace {

// Tables alive: held by a slot, by a note that read it, or both. Notes are
// destroyed on the score thread, but the count costs nothing to keep exact
// whichever thread lets a table go.
std::atomic<int> g_alive{0};

// A table of the store. The store holds a reference while a slot maps to
// it, and so does every note that read it in its making: a table replaced
// while notes still play it is freed when the last of them is destroyed,
// at a parse after it ends.
class GenTable : public RefCounted {
public:
    GenTable(double *array, int length) : array(array), length(length) {
        g_alive.fetch_add(1, std::memory_order_relaxed);
    }
    double *const array;
    const int length;

private:
    ~GenTable() override {
        delete[] array;
        g_alive.fetch_sub(1, std::memory_order_relaxed);
    }
};

GenTable *slots[kMaxGenSlots];

}  // namespace

int gen_int(double v) { return saturate_int(v); }

extern "C" double *floc(int slot) {
    if (slot < 0 || slot >= kMaxGenSlots || !slots[slot]) return nullptr;
    GenTable *table = slots[slot];
    // A note reads the table for as long as it plays.
    if (Instrument *note = Instrument::beingMade()) note->keep(table);
    return table->array;
}

extern "C" int fsize(int slot) {
    if (slot < 0 || slot >= kMaxGenSlots || !slots[slot])
        return die("fsize", "You haven't allocated function %d yet!", slot);
    return slots[slot]->length;
}

// The limit bounds what tables may hold at once, so only the tables alive
// count, however many were made and freed before them.
bool gen_store_has_room() { return g_alive.load(std::memory_order_relaxed) < kMaxGenTables; }

int install_gen(int slot, int length, double *array) {
    if (slot < 0 || slot >= kMaxGenSlots || !gen_store_has_room()) return 0;
    GenTable *table = RefCounted::ref(new GenTable(array, length));
    if (GenTable *old = slots[slot]) old->unref();
    slots[slot] = table;
    return 1;
}

int gen_length(const char *name, int length) {
    if (length <= kMaxTableLength) return length;
    sonovar_warn(name, "Requesting larger than maximum table length.  Setting to %d.", kMaxTableLength);
    return kMaxTableLength;
}

void fnscl(struct gen *g) {
    if (g->slot < 0 || g->size < 1) return;
    double peak = 0;
    for (int i = 0; i < g->size; ++i) {
        const double v = std::fabs(g->array[i]);
        if (v > peak) peak = v;
    }
    if (peak == 0) return;
    for (int i = 0; i < g->size; ++i) g->array[i] /= peak;
}

double refuse_gen_slot(const char *name) {
    return die(name, "No more simultaneous function tables available!");
}

double makegen(float *p, int n, double *pp) {
    if (n < 3) return die("makegen", "Usage: makegen(table number, gen number, table size, ...)");
    if (!(std::fabs(p[0]) < kMaxGenSlots)) return refuse_gen_slot("makegen");
    const int signedSlot = gen_int(p[0]);
    const int slot = signedSlot < 0 ? -signedSlot : signedSlot;
    const int genNumber = gen_int(p[1]);
    switch (genNumber) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 17:
    case 18:
    case 20:
    case 24:
    case 25:
        break;
    default:
        return die("makegen", "There is no gen%d.", genNumber);
    }

    struct gen g;
    g.slot = signedSlot;
    if (genNumber == 1) {
        if (!gen_store_has_room()) return die("makegen", "No more function tables available!");
        g.size = 0;
        g.array = nullptr;
        g.nargs = n - 2;
        g.pvals = p + 2;
        const char *name = n > 3 ? string_from_id(pp[3]) : nullptr;
        const double frames = gen1(&g, name);
        if (frames < 0) return frames;
        if (!install_gen(slot, g.size, g.array)) {
            delete[] g.array;
            return die("makegen", "No more function tables available!");
        }
        return frames;
    }

    const int asked = gen_int(p[2]);
    if (asked < 1) return die("makegen", "Table size must be at least 1.");
    const int length = gen_length("makegen", asked);
    double *array = new (std::nothrow) double[length]();
    if (!array) return die("makegen", "Not enough memory for function table %d.", slot);
    if (!gen_store_has_room()) {
        delete[] array;
        return die("makegen", "No more function tables available!");
    }
    g.size = length;
    g.nargs = n - 3;
    g.pvals = p + 3;
    g.array = array;

    double result;
    switch (genNumber) {
    case 2:
        result = gen2(&g);
        break;
    case 3:
        result = gen3(&g);
        break;
    case 4:
        result = gen4(&g);
        break;
    case 5:
        result = gen5(&g);
        break;
    case 6:
        result = gen6(&g);
        break;
    case 7:
        result = gen7(&g);
        break;
    case 9:
        result = gen9(&g);
        break;
    case 10:
        result = gen10(&g);
        break;
    case 17:
        result = gen17(&g);
        break;
    case 18:
        result = gen18(&g);
        break;
    case 20:
        result = gen20(&g);
        break;
    case 24:
        result = gen24(&g);
        break;
    default:
        result = gen25(&g);
        break;
    }
    // A slot only ever points to a table its generator finished, so
    // instruments never read a half-made one.
    if (result < 0) {
        delete[] array;
        return result;
    }
    install_gen(slot, length, array);
    return result;
}
