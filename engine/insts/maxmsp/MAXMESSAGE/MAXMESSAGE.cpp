#include "MAXMESSAGE.h"

float maxmsp_vals[kMaxMessageValues];
std::atomic<int> vals_ready{0};

int MAXMESSAGE::init(double p[], int n) {
    if (rtsetoutput(n > 0 ? p[0] : 0.0, 0.0, this) == -1) return -1;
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
