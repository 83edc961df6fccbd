#include "MSITAR.h"

#include "Sitar.h"

MSITAR::MSITAR() = default;
MSITAR::~MSITAR() = default;

int MSITAR::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Sitar(50.0));
        _freq = p[3];
        _model->noteOn(p[3], p[4]);
        _pan = n >= 6 ? static_cast<float>(p[5]) : 0.5f;
        return static_cast<int>(nSamps());
    });
}

int MSITAR::run() {
    return renderTicks(*_model, _excitation, [this] {
        double p[7];
        Instrument::update(p, 7, (1 << 2) | (1 << 3) | (1 << 5) | (1 << 6));
        _amp = static_cast<float>(p[2]);
        _excitation = static_cast<float>(frameEnvelope(p, 6));
        // A frequency that is not a number leaves the string as tuned.
        if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
        if (_nargs >= 6) _pan = static_cast<float>(p[5]);
    });
}

Instrument *makeMSITAR() {
    MSITAR *inst = new MSITAR();
    inst->set_bus_config("MSITAR");
    return inst;
}
