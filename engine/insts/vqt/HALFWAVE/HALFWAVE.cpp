#include "HALFWAVE.h"

#include <algorithm>

int HALFWAVE::init(double p[], int n) {
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    if (tableField(_table[0], 4, n) == -1 || tableField(_table[1], 5, n) == -1) return -1;
    const double f = pitchHz(p[2]);
    numberOrAdvise(p[2], 2, "frequency");
    for (int i = 0; i < 2; ++i)
        _osc[i] =
            std::make_unique<Ooscili>(SR, static_cast<float>(2.0 * f), _table[i].data, _table[i].length);
    _period = SR * (1.0 / f);
    _split = _period * p[6];
    _amp = static_cast<float>(p[3]);
    _pan = static_cast<float>(p[7]);
    return static_cast<int>(nSamps());
}

void HALFWAVE::doupdate() {
    double p[8];
    update(p, 8);
    const float f = static_cast<float>(pitchHz(p[2]));
    numberOrAdvise(p[2], 2, "frequency");
    _period = SR / f;
    // Each part of the period divides the frequency: a split of 0 or 1
    // would make one oscillator's infinite.
    const double split = std::clamp(p[6], 0.0001, 0.9999);
    _split = _period * split;
    if (_split == 0.0) _split = 0.0001;
    _osc[0]->setfrequency(static_cast<float>(f / split));
    _osc[1]->setfrequency(static_cast<float>(f / (1.0 - split)));
    if (_split == 1.0) _split = 0.9999;
    _amp = static_cast<float>(p[3]);
    _pan = static_cast<float>(p[7]);
}

int HALFWAVE::run() {
    const int frames = framesToRun();
    const double len0 = _table[0].length, len1 = _table[1].length;
    for (int f = 0; f < frames; ++f) {
        if (updateDue()) doupdate();
        emit(_osc[_sounding]->next() * _amp, _pan);
        _counter += 1.0;
        if (_counter > _period) {
            _sounding = 0;
            _counter -= _period;
            _osc[0]->setphasepoints(len0 * (_counter / len1));
        } else if (_counter > _split && _sounding == 0) {
            _sounding = 1;
            _osc[1]->setphasepoints(len1 * ((_counter - _split) / len0));
        }
    }
    return frames;
}

Instrument *makeHALFWAVE() {
    HALFWAVE *inst = new HALFWAVE;
    inst->set_bus_config("HALFWAVE");
    return inst;
}
