// Score functions of the parameter-field buses: whether a bus is connected,
// and linking the next note made to a bus so that it ends with the bus's
// curve.
#include "Arg.h"
#include "PFBusData.h"
#include "message.h"

double bus_exists(const Arg args[], int nargs) {
    if (nargs != 1 || !args[0].isType(Arg::Number))
        return die("bus_exists", "Usage:  val = bus_exists(pfbus #)");
    const double v = args[0];
    if (!(v >= 0.0 && v < kNumPFBuses)) return 0.0;
    return PFBusData::pfbus_is_connected[(int) v] == 1 ? 1.0 : 0.0;
}

double bus_link(const Arg args[], int nargs) {
    if (nargs != 1 || !args[0].isType(Arg::Number)) return die("bus_link", "Usage:  val = bus_link(pfbus #)");
    const double v = args[0];
    if (!(v >= 0.0 && v < kNumPFBuses)) return die("bus_link", "Usage:  val = bus_link(pfbus #)");
    PFBusData::connect_val = (int) v;
    return 1.0;
}
