#include "SYNC.h"

int SYNC::init(double p[], int n) {
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    if (tableField(_table, 5, n) == -1) return -1;
    numberOrAdvise(p[4], 4, "oscillator frequency");
    _osc = std::make_unique<Ooscili>(SR, static_cast<float>(p[4]), _table.data, _table.length);
    setSyncPeriod(p[2]);
    return static_cast<int>(nSamps());
}

void SYNC::doupdate() {
    double p[7];
    update(p, 7);
    setSyncPeriod(p[2]);
    _amp = static_cast<float>(p[3]);
    numberOrAdvise(p[4], 4, "oscillator frequency");
    _osc->setfrequency(static_cast<float>(p[4]));
    _pan = static_cast<float>(p[6]);
}

int SYNC::run() {
    const int frames = framesToRun();
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) doupdate();
        emit(_osc->next() * _amp, _pan);
        _counter += 1.0;
        if (_counter > _syncPeriod) {
            _osc->setphasepoints(0.0);
            _counter -= _syncPeriod;
        }
    }
    return frames;
}

Instrument *makeSYNC() {
    SYNC *inst = new SYNC;
    inst->set_bus_config("SYNC");
    return inst;
}
