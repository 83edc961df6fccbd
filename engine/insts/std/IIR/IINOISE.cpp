#include "IINOISE.h"

#include "ugens.h"

int IINOISE::init(double p[], int /*n*/) {
    _pan = static_cast<float>(p[3]);
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    initamp(static_cast<float>(p[1]), p, 2, 1);
    if (initBank() == -1) return -1;
    return static_cast<int>(nSamps());
}

void IINOISE::doupdate() {
    double p[4] = {};
    updateAmpPan(p, 4, 2, 3, 1u << 2 | 1u << 3);
}

int IINOISE::run() {
    const int frames = framesToRun();
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) doupdate();
        emit(bank(rrand()) * _amp, _pan);
    }
    return frames;
}

Instrument *makeIINOISE() {
    IINOISE *inst = new IINOISE();
    inst->set_bus_config("IINOISE");
    return inst;
}
