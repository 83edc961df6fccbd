#include "MSAXOFONY.h"

#include "Saxofony.h"

MSAXOFONY::MSAXOFONY() = default;
MSAXOFONY::~MSAXOFONY() = default;

int MSAXOFONY::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Saxofony(50.0));
        _noise = p[4];
        _model->setNoise(p[4]);
        _stiffness = p[6];
        _model->setReedStiffness(p[6]);
        _aperture = p[7];
        _model->setReedAperture(p[7]);
        // Before the frequency, so that the note's bore is split at p8.
        _position = p[8];
        _model->setBlowPosition(p[8]);
        _freq = p[3];
        _model->noteOn(p[3], p[5]);
        _pan = n >= 10 ? static_cast<float>(p[9]) : 0.5f;
        return static_cast<int>(nSamps());
    });
}

void MSAXOFONY::doupdate() {
    double p[11];
    Instrument::update(
        p, 11, (1 << 2) | (1 << 3) | (1 << 4) | (1 << 6) | (1 << 7) | (1 << 8) | (1 << 9) | (1 << 10));
    _amp = static_cast<float>(2.0 * p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 10));
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    if (takeChange(p[4], _noise)) _model->setNoise(p[4]);
    if (takeChange(p[6], _stiffness)) _model->setReedStiffness(p[6]);
    if (takeChange(p[7], _aperture)) _model->setReedAperture(p[7]);
    if (takeChange(p[8], _position)) _model->setBlowPosition(p[8]);
    if (_nargs >= 10) _pan = static_cast<float>(p[9]);
}

int MSAXOFONY::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMSAXOFONY() {
    MSAXOFONY *inst = new MSAXOFONY();
    inst->set_bus_config("MSAXOFONY");
    return inst;
}
