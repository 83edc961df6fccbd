#include "MBLOWHOLE.h"

#include "BlowHole.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kChanges, 0},    // p2 amplitude
    {PRead::kChanges, 0},    // p3 frequency, Hz
    {PRead::kChanges, 0},    // p4 breath noise
    {PRead::kAtStart, 0},    // p5 blowing strength
    {PRead::kChanges, 0},    // p6 reed stiffness
    {PRead::kChanges, 0},    // p7 tone hole
    {PRead::kChanges, 0},    // p8 register vent
    {PRead::kChanges, 0.5},  // p9 pan
    {PRead::kChanges, 1},    // p10 breath, unless legacy table 1 gives it
};
// The model parameters the note's p-fields set, in the order they are set.
const ModelParam<BlowHole> kParams[] = {{4, &BlowHole::setNoise},
                                        {6, &BlowHole::setReedStiffness},
                                        {7, &BlowHole::setTonehole},
                                        {8, &BlowHole::setVent}};
}  // namespace

MBLOWHOLE::MBLOWHOLE() { declare(kFields); }
MBLOWHOLE::~MBLOWHOLE() = default;

int MBLOWHOLE::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new BlowHole(50.0));
        setParams(*_model, kParams, p, _params);
        _freq = p[3];
        _model->noteOn(p[3], p[5]);
        _pan = static_cast<float>(field(p, 9));
        return static_cast<int>(nSamps());
    });
}

void MBLOWHOLE::doupdate() {
    double p[11];
    updateDeclared(p, 11);
    _amp = static_cast<float>(2.0 * p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 10));
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    updateParams(*_model, kParams, p, _params);
    _pan = static_cast<float>(field(p, 9));
}

int MBLOWHOLE::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMBLOWHOLE() {
    MBLOWHOLE *inst = new MBLOWHOLE();
    inst->set_bus_config("MBLOWHOLE");
    return inst;
}
