#include "MCLAR.h"

#include "Clarinet.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kChanges, 0},    // p2 amplitude
    {PRead::kChanges, 0},    // p3 frequency, Hz
    {PRead::kChanges, 0},    // p4 breath noise
    {PRead::kAtStart, 0},    // p5 blowing strength
    {PRead::kChanges, 0},    // p6 reed stiffness
    {PRead::kChanges, 0.5},  // p7 pan
    {PRead::kChanges, 1},    // p8 breath, unless legacy table 1 gives it
};
// The model parameters the note's p-fields set, in the order they are set.
const ModelParam<Clarinet> kParams[] = {{4, &Clarinet::setNoise}, {6, &Clarinet::setReedStiffness}};
}  // namespace

MCLAR::MCLAR() { declare(kFields); }
MCLAR::~MCLAR() = default;

int MCLAR::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Clarinet(50.0));
        setParams(*_model, kParams, p, _params);
        _freq = p[3];
        _model->noteOn(p[3], p[5]);
        _pan = static_cast<float>(field(p, 7));
        return static_cast<int>(nSamps());
    });
}

void MCLAR::doupdate() {
    double p[9];
    updateDeclared(p, 9);
    _amp = static_cast<float>(5.0 * p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 8));
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    updateParams(*_model, kParams, p, _params);
    _pan = static_cast<float>(field(p, 7));
}

int MCLAR::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMCLAR() {
    MCLAR *inst = new MCLAR();
    inst->set_bus_config("MCLAR");
    return inst;
}
