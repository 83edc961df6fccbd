#include "MSAXOFONY.h"

#include "Saxofony.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kChanges, 0},    // p2 amplitude
    {PRead::kChanges, 0},    // p3 frequency, Hz
    {PRead::kChanges, 0},    // p4 breath noise
    {PRead::kAtStart, 0},    // p5 blowing strength
    {PRead::kChanges, 0},    // p6 reed stiffness
    {PRead::kChanges, 0},    // p7 reed aperture
    {PRead::kChanges, 0},    // p8 blowing position
    {PRead::kChanges, 0.5},  // p9 pan
    {PRead::kChanges, 1},    // p10 breath, unless legacy table 1 gives it
};
// The model parameters the note's p-fields set, in the order they are set.
const ModelParam<Saxofony> kParams[] = {{4, &Saxofony::setNoise},
                                        {6, &Saxofony::setReedStiffness},
                                        {7, &Saxofony::setReedAperture},
                                        {8, &Saxofony::setBlowPosition}};
}  // namespace

MSAXOFONY::MSAXOFONY() { declare(kFields); }
MSAXOFONY::~MSAXOFONY() = default;

int MSAXOFONY::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Saxofony(50.0));
        // Before the frequency, so that the note's bore is split at p8.
        setParams(*_model, kParams, p, _params);
        _freq = p[3];
        _model->noteOn(p[3], p[5]);
        _pan = static_cast<float>(field(p, 9));
        return static_cast<int>(nSamps());
    });
}

void MSAXOFONY::doupdate() {
    double p[11];
    updateDeclared(p, 11);
    _amp = static_cast<float>(2.0 * p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 10));
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    updateParams(*_model, kParams, p, _params);
    _pan = static_cast<float>(field(p, 9));
}

int MSAXOFONY::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMSAXOFONY() {
    MSAXOFONY *inst = new MSAXOFONY();
    inst->set_bus_config("MSAXOFONY");
    return inst;
}
