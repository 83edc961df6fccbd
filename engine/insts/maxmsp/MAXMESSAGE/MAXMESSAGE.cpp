#include "MAXMESSAGE.h"

float maxmsp_vals[kMaxMessageValues];
std::atomic<int> vals_ready{0};

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 when to publish, s
    {PRead::kAtStart, 0},  // p1, p2, ...: the values
};
}  // namespace

MAXMESSAGE::MAXMESSAGE() { declare(kFields); }

int MAXMESSAGE::init(double p[], int n) {
    _nargs = n;
    if (rtsetoutput(field(p, 0), 0.0, this) == -1) return -1;
    // Everything after the time is a value; a message without values
    // publishes none, and the list is cut to what the store holds.
    int count = n - 1;
    if (count < 0) count = 0;
    if (count > kMaxMessageValues - 1) count = kMaxMessageValues - 1;
    for (int i = 0; i < count; ++i) _vals[i] = (float) p[i + 1];
    _nvals = count;
    return (int) nSamps();
}

int MAXMESSAGE::run() {
    for (int i = 0; i < _nvals; ++i) maxmsp_vals[i] = _vals[i];
    vals_ready.store(_nvals);
    return 1;
}

Instrument *makeMAXMESSAGE() {
    MAXMESSAGE *inst = new MAXMESSAGE;
    inst->set_bus_config("MAXMESSAGE");
    return inst;
}
