#include "MSHAKERS.h"

#include <cmath>

#include "Shakers.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0
    {PRead::kAtStart, 0},    // p1
    {PRead::kChanges, 0},    // p2
    {PRead::kChanges, 0},    // p3
    {PRead::kChanges, 0},    // p4
    {PRead::kChanges, 0},    // p5
    {PRead::kChanges, 0},    // p6
    {PRead::kAtStart, 0},    // p7
    {PRead::kChanges, 0.5},  // p8
};
}  // namespace

MSHAKERS::MSHAKERS() { declare(kFields); }
MSHAKERS::~MSHAKERS() = default;

namespace {
// The kind, truncated to an integer after limiting: every value outside 0 to
// 22 (NaN too) selects kind 0, as the model does for unknown numbers.
int kindFrom(double p7) {
    if (!(p7 >= 0.0 && p7 < 23.0)) return 0;
    return static_cast<int>(p7);
}

// A control p-field limited to 0 to 1 (NaN stays NaN: the model ignores it).
double unitField(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
}  // namespace

int MSHAKERS::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    _level = static_cast<float>(p[2]);
    _amp = static_cast<float>(5.0 * p[2]);
    return guarded([&]() -> int {
        _model.reset(new Shakers());
        _model->setShakerType(kindFrom(p[7]));
        // Without a first shake there is no sound; a NaN later changes nothing.
        numberOrAdvise(p[3], 3, "energy");
        _energy = p[3];
        _model->setEnergy(unitField(p[3]));
        _decay = p[4];
        _model->setDecay(unitField(p[4]));
        _objects = p[5];
        _model->setNumObjects(unitField(p[5]));
        _resonance = p[6];
        _model->setResonance(unitField(p[6]));
        _pan = static_cast<float>(field(p, 8));
        return static_cast<int>(nSamps());
    });
}

void MSHAKERS::doupdate() {
    double p[9];
    updateDeclared(p, 9);
    if (p[2] != static_cast<double>(_level)) {
        _amp = static_cast<float>(5.0 * p[2]);
        _level = static_cast<float>(p[2]);
    }
    if (takeChange(p[3], _energy)) _model->setEnergy(unitField(p[3]));
    if (takeChange(p[4], _decay)) _model->setDecay(unitField(p[4]));
    if (takeChange(p[5], _objects)) _model->setNumObjects(unitField(p[5]));
    if (takeChange(p[6], _resonance)) _model->setResonance(unitField(p[6]));
    _pan = static_cast<float>(field(p, 8));
}

int MSHAKERS::run() {
    Shakers &model = *_model;
    return renderChunk([this] { doupdate(); },
                       [&model](double *__restrict y, int count) {
                           for (int i = 0; i < count; ++i) y[i] = model.tick();
                       });
}

Instrument *makeMSHAKERS() {
    MSHAKERS *inst = new MSHAKERS();
    inst->set_bus_config("MSHAKERS");
    return inst;
}
