// bus/: bus configuration and the renderer's mixing step.
//
// Buses: the routing record of an instrument (`BusSlot`), the kinds of bus a
// routing names (`BusType`), the class that decides a note's render pass
// (`BusClass`), and the score functions that configure them.
#pragma once

#include <cstdint>

#include "RefCounted.h"
#include "Arg.h"

// Size of every per-bus table and list. Score text names buses 0..63.
constexpr int MAXBUS = 65;
constexpr int kMaxScoreBus = 63;

enum BusType {
    BUS_IN = 0,
    BUS_OUT = 1,
    BUS_AUX_IN = 2,
    BUS_AUX_OUT = 3,
    BUS_CHAIN_IN = 4,
    BUS_CHAIN_OUT = 5,
};

// Which run queues a note sits in and in which pass it runs.
enum BusClass {
    TO_AUX = 0,
    AUX_TO_AUX = 1,
    TO_OUT = 2,
    TO_AUX_AND_OUT = 3,
    UNKNOWN = 4,
};

// Queue offsets of the three classes in the run-queue array.
constexpr int kToAuxOffset = 0;
constexpr int kAuxToAuxOffset = MAXBUS;
constexpr int kToOutOffset = 2 * MAXBUS;
constexpr int kNumRunQueues = 3 * MAXBUS;

// The buses every note of one instrument reads and writes. Output channel k
// of a note goes to out[k] (or auxout[k]); input channel k comes from in[k]
// (or auxin[k]). Bound slots are never changed, only replaced, so notes may
// read a slot without a lock.
class BusSlot : public RefCounted, public Lockable {
public:
    BusSlot();

    short in_count = 0;
    short in[MAXBUS];
    short out_count = 0;
    short out[MAXBUS];
    short auxin_count = 0;
    short auxin[MAXBUS];
    short auxout_count = 0;
    short auxout[MAXBUS];

    BusClass Class() const;

protected:
    ~BusSlot() override = default;
};

// Parses one bus specifier ("in 0-1", "out0", "aux 2 in", "aux 0-1 out").
// Returns 0 and fills kind, first and last; 1 or 2 on failure.
int parse_bus_name(const char *text, BusType *kind, int *first, int *last);

// Score functions.
// bus_config(name, specifier, ...): legacy shape; strings arrive as ids.
double bus_config(float *p, int n, double *pp);
