#include "MAXBANG.h"

#include "Sonovar.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 when to signal, s
};
}  // namespace

MAXBANG::MAXBANG() { declare(kFields); }

int MAXBANG::init(double p[], int n) {
    _nargs = n;
    if (rtsetoutput(field(p, 0), 0.0, this) == -1) return -1;
    return (int) nSamps();
}

// A flag, not a counter: two bangs between polls read as one.
int MAXBANG::run() {
    Sonovar::bang_ready.store(1);
    return 1;
}

Instrument *makeMAXBANG() {
    MAXBANG *inst = new MAXBANG;
    inst->set_bus_config("MAXBANG");
    return inst;
}
