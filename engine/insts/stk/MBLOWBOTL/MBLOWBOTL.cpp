#include "MBLOWBOTL.h"

#include "BlowBotl.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0 start, s
    {PRead::kAtStart, 0},    // p1 duration, s
    {PRead::kChanges, 0},    // p2 amplitude
    {PRead::kChanges, 0},    // p3 frequency, Hz
    {PRead::kChanges, 0},    // p4 breath noise
    {PRead::kAtStart, 0},    // p5 blowing strength
    {PRead::kChanges, 0.5},  // p6 pan
    {PRead::kChanges, 1},    // p7 breath, unless legacy table 1 gives it
};
// The model parameters the note's p-fields set, in the order they are set.
const ModelParam<BlowBotl> kParams[] = {{4, &BlowBotl::setNoise}};
}  // namespace

MBLOWBOTL::MBLOWBOTL() { declare(kFields); }
MBLOWBOTL::~MBLOWBOTL() = default;

int MBLOWBOTL::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    _amp = static_cast<float>(p[2]);
    return guarded([&]() -> int {
        _model.reset(new BlowBotl());
        setParams(*_model, kParams, p, _params);
        _freq = p[3];
        _model->noteOn(p[3], p[5]);
        _pan = static_cast<float>(field(p, 6));
        return static_cast<int>(nSamps());
    });
}

void MBLOWBOTL::doupdate() {
    double p[8];
    updateDeclared(p, 8);
    _amp = static_cast<float>(p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 7));
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    updateParams(*_model, kParams, p, _params);
    _pan = static_cast<float>(field(p, 6));
}

int MBLOWBOTL::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMBLOWBOTL() {
    MBLOWBOTL *inst = new MBLOWBOTL();
    inst->set_bus_config("MBLOWBOTL");
    return inst;
}
