#include "VWAVE.h"

#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 frequency: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kChanges, 0},  // p4 wave position
    {PRead::kChanges, 0},  // p5 pan
    {PRead::kAtStart, 0},  // p6, p7, ...: the wavetables (tables, at least one)
};
}  // namespace

VWAVE::VWAVE() { declare(kFields); }

int VWAVE::init(double p[], int n) {
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    const float f = static_cast<float>(pitchHz(p[2]));
    numberOrAdvise(p[2], 2, "frequency");
    _waves = n - 6;
    if (_waves < 1) return die(name(), "No wavetables: give at least one table p-field from p6 on.");
    _tables.resize(_waves);
    _osc.reserve(_waves);
    _position.resize(_waves + 1);
    for (int l = 0; l < _waves; ++l) {
        if (tableField(_tables[l], 6 + l, n) == -1) return -1;
        _osc.emplace_back(SR, f, _tables[l].data, _tables[l].length);
        _position[l] = static_cast<double>(l) / _waves;
    }
    _position[_waves] = 1.0;
    _amp = static_cast<float>(p[3]);
    _wavePos = p[4];
    _pan = static_cast<float>(p[5]);
    return static_cast<int>(nSamps());
}

void VWAVE::doupdate() {
    double p[6];
    updateDeclared(p, 6);
    const float f = static_cast<float>(pitchHz(p[2]));
    numberOrAdvise(p[2], 2, "frequency");
    for (Ooscili &osc : _osc) osc.setfrequency(f);
    _amp = static_cast<float>(p[3]);
    _wavePos = p[4];
    _pan = static_cast<float>(p[5]);
}

float VWAVE::sample() {
    const double P = _wavePos;
    // A position below the first wave, or not a number, finds none: the
    // first wave plays.
    int j = _waves - 1;
    while (j > 0 && !(P >= _position[j])) --j;
    if (j == 0) return _osc[0].next() * _amp;
    const float a = _osc[j].next() * _amp;
    const float b = _osc[j - 1].next() * _amp;
    const double fraction = (P - _position[j]) / (_position[j + 1] - _position[j]);
    // Wave 0 leads the phase of all: it advances even when not heard.
    if (j > 1) _osc[0].next();
    return static_cast<float>(a * fraction + b * (1.0 - fraction));
}

int VWAVE::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           const double len0 = _osc[0].tablelength();
                           for (int i = 0; i < count; ++i) {
                               x[i] = sample();
                               const double lead = _osc[0].phasepoints() / len0;
                               for (int l = 1; l < _waves; ++l)
                                   _osc[l].setphasepoints(_osc[l].tablelength() * lead);
                           }
                           emit(x, count, _pan);
                       });
}

Instrument *makeVWAVE() {
    VWAVE *inst = new VWAVE;
    inst->set_bus_config("VWAVE");
    return inst;
}
