#include "MAXBANG.h"

#include "Sonovar.h"

int MAXBANG::init(double p[], int n) {
    if (rtsetoutput(n > 0 ? p[0] : 0.0, 0.0, this) == -1) return -1;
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
