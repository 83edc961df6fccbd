#include "PFSCHED.h"

#include <vector>

#include "BufferTally.h"
#include "Arg.h"
#include "PFBusData.h"
#include "PField.h"
#include "message.h"
#include "numeric.h"
#include "tables.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start: 0
    {PRead::kAtStart, 0},  // p1 duration of the curve, s
    {PRead::kAtStart, 0},  // p2 bus
    {PRead::kAtStart, 0},  // p3 the curve: a table or a dynamic-table description
    {PRead::kAtStart, 0},  // p4 1: end the notes linked to the bus with the curve
};
}  // namespace

PFSCHED::PFSCHED() { declare(kFields); }

PField *PFSCHED::makedyntable(PField *curve, int bus) {
    const int size = curve->values();
    if (size < 4 || curve->doubleValue(0) != kDynamicTableMarker) return curve;

    const int code = saturate_int(curve->doubleValue(1));
    if (code < 0 || code >= kTableTypeSlots || !_table_name[code]) {
        rterror(name(), "Dynamic table type %d has no name.", code);
        return nullptr;
    }
    // The records are the type name, the length, then the arguments.
    const int nargs = saturate_int(curve->doubleValue(2));
    if (nargs < 0 || nargs > kMaxTableArgs - 2 || 4 + nargs > size) {
        rterror(name(), "Dynamic table has %d arguments, more than its description holds.", nargs);
        return nullptr;
    }
    const double requested = curve->doubleValue(3);
    if (!(requested >= 1.0 && requested <= kMaxTableLength)) {
        rterror(name(), "Dynamic table length %g is out of range.", requested);
        return nullptr;
    }
    int length = static_cast<int>(requested);

    std::vector<Arg> args(2 + nargs);
    args[0] = _table_name[code];
    args[1] = static_cast<double>(length);
    for (int i = 0; i < nargs; ++i) {
        const double v = curve->doubleValue(4 + i);
        // The marker stands for the bus's value at the moment of scheduling.
        args[2 + i] = v == kDynamicTableMarker ? PFBusData::val[bus].load() : v;
    }
    double *table = tallyNew<double>(length);
    if (dispatch_table(args.data(), static_cast<int>(args.size()), 2, &table, &length) != 0) {
        delete[] table;
        return curve;
    }
    return new TablePField(table, length, TablePField::Interpolate1stOrder);
}

int PFSCHED::init(double p[], int n) {
    _nargs = n;
    if (!has(3)) {
        rterror(name(), "Usage: PFSCHED(start, dur, pfbus, curve[, dqflag])");
        return -1;
    }
    if (p[0] != 0.0) {
        rterror(name(), "PFSCHED start time has to be 0.0");
        return -1;
    }
    const int bus = saturate_int(p[2]);
    if (!PFBusData::validBus(bus) || PFBusData::pfbus_is_connected[bus].load() != 1) {
        rterror(name(), "pfbus %d not connected", bus);
        return -1;
    }
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    PField *given = getPField(3);
    if (!given) return -1;
    PField *curve = makedyntable(given, bus);
    if (!curve) return -1;
    _bus = bus;
    // The curve moves on by one control period's share of the note at each
    // evaluation of the bus.
    const double frames = nSamps() > 0 ? static_cast<double>(nSamps()) : 1.0;
    const double incr = (static_cast<double>(SR) / resetval) / frames;
    // The bus takes its own reference; a table made here is the bus's alone.
    RefCounted::ref(curve);
    PFBusData::drawCurve(bus, curve, incr, saturate_int(field(p, 4)) == 1);
    RefCounted::unref(curve);
    return static_cast<int>(nSamps());
}

int PFSCHED::run() {
    const int frames = framesToRun();
    increment(frames);
    return frames;
}

Instrument *makePFSCHED() {
    PFSCHED *inst = new PFSCHED();
    inst->set_bus_config("PFSCHED");
    return inst;
}
