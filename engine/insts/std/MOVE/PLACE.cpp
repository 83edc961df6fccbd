#include "PLACE.h"

#include <cmath>

#include "message.h"
#include "numeric.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},   // p0 output start, s
    {PRead::kAtStart, 0},   // p1 input start, s
    {PRead::kAtStart, 0},   // p2 input duration, s (negative: an end time in the input)
    {PRead::kChanges, 0},   // p3 amplitude
    {PRead::kAtStart, 0},   // p4 distance, ft (cartesian: x)
    {PRead::kAtStart, 0},   // p5 angle, degrees (cartesian: y, ft)
    {PRead::kAtStart, 0},   // p6 separation of the receivers, ft (negative: cartesian)
    {PRead::kAtStart, 0},   // p7 reverberation amplitude
    {PRead::kAtStart, -1},  // p8 input channel; -1: the mean of all
};
}  // namespace

PLACE::PLACE() { declare(kFields); }

int PLACE::localInit(double p[], int n) {
    if (n < 8) return die(name(), "Wrong number of args.");
    bool cartesian = false;
    _separation = p[6];
    if (_separation < 0.0) {
        cartesian = true;
        _separation = -_separation;
        sonovar_advise(name(), "Using cartesian coordinate system.");
    }
    if (capAbove("Separation (p6)", _separation, kMaxSeparationFeet, "feet") == -1) return -1;
    _rvbAmp = static_cast<float>(p[7]);
    _inchanOrMean = saturate_int(field(p, 8));
    if (roomtrig(p[4], cartesian ? p[5] : p[5] * 0.0174532925, _separation, cartesian) != 0)
        return die(name(), "roomtrig failed.");
    return 0;
}

int PLACE::finishInit(double rvbTime, double *ringDown) {
    _longestTap = tap_set();
    *ringDown = _longestTap / SR + rvbTime;
    return 0;
}

int PLACE::configure() {
    BASE::configure();
    airfil_set(true);
    if (_earMode)
        earfil_set(true);
    else
        mike_set();
    return 0;
}

void PLACE::get_tap(long long cursor, int r, int path, int n) {
    double *buf = _paths[r][path].buf;
    int at = static_cast<int>(cursor % _tapSize) - _paths[r][path].delay;
    while (at < 0) at += _tapSize;
    for (int k = 0; k < n; ++k) {
        buf[k] = _tapLine[at];
        if (++at == _tapSize) at = 0;
    }
}

Instrument *makePLACE() {
    PLACE *inst = new PLACE();
    inst->set_bus_config("PLACE");
    return inst;
}
