#include "MBLOWBOTL.h"

#include "BlowBotl.h"

MBLOWBOTL::MBLOWBOTL() = default;
MBLOWBOTL::~MBLOWBOTL() = default;

int MBLOWBOTL::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    _amp = static_cast<float>(p[2]);
    return guarded([&]() -> int {
        _model.reset(new BlowBotl());
        _noise = p[4];
        _model->setNoise(p[4]);
        _freq = p[3];
        _model->noteOn(p[3], p[5]);
        _pan = n >= 7 ? static_cast<float>(p[6]) : 0.5f;
        return static_cast<int>(nSamps());
    });
}

void MBLOWBOTL::doupdate() {
    double p[8];
    Instrument::update(p, 8, (1 << 2) | (1 << 3) | (1 << 4) | (1 << 6) | (1 << 7));
    _amp = static_cast<float>(p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 7));
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    if (takeChange(p[4], _noise)) _model->setNoise(p[4]);
    if (_nargs >= 7) _pan = static_cast<float>(p[6]);
}

int MBLOWBOTL::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMBLOWBOTL() {
    MBLOWBOTL *inst = new MBLOWBOTL();
    inst->set_bus_config("MBLOWBOTL");
    return inst;
}
