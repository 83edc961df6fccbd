#include "MCLAR.h"

#include "Clarinet.h"

MCLAR::MCLAR() = default;
MCLAR::~MCLAR() = default;

int MCLAR::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Clarinet(50.0));
        _noise = p[4];
        _model->setNoise(p[4]);
        _stiffness = p[6];
        _model->setReedStiffness(p[6]);
        _freq = p[3];
        _model->noteOn(p[3], p[5]);
        _pan = n >= 8 ? static_cast<float>(p[7]) : 0.5f;
        return static_cast<int>(nSamps());
    });
}

void MCLAR::doupdate() {
    double p[9];
    Instrument::update(p, 9, (1 << 2) | (1 << 3) | (1 << 4) | (1 << 6) | (1 << 7) | (1 << 8));
    _amp = static_cast<float>(5.0 * p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 8));
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    if (takeChange(p[4], _noise)) _model->setNoise(p[4]);
    if (takeChange(p[6], _stiffness)) _model->setReedStiffness(p[6]);
    if (_nargs >= 8) _pan = static_cast<float>(p[7]);
}

int MCLAR::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMCLAR() {
    MCLAR *inst = new MCLAR();
    inst->set_bus_config("MCLAR");
    return inst;
}
