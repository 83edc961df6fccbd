#include "MBRASS.h"

#include <climits>
#include <cmath>

#include "Brass.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0
    {PRead::kAtStart, 0},    // p1
    {PRead::kChanges, 0},    // p2
    {PRead::kChanges, 0},    // p3
    {PRead::kChanges, 0},    // p4
    {PRead::kChanges, 0},    // p5
    {PRead::kAtStart, 0},    // p6
    {PRead::kChanges, 0.5},  // p7
    {PRead::kChanges, 1},    // p8
};
}  // namespace

MBRASS::MBRASS() { declare(kFields); }
MBRASS::~MBRASS() = default;

void MBRASS::slide(double samples) {
    // The bore takes whole samples: truncate, holding values no int can hold
    // at the int range (the bore then limits them with its advice).
    if (std::isnan(samples)) return;
    if (samples >= static_cast<double>(INT_MAX)) samples = INT_MAX;
    if (samples <= static_cast<double>(INT_MIN)) samples = INT_MIN;
    _model->setSlide(static_cast<int>(samples));
}

int MBRASS::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Brass(50.0));
        _freq = p[3];
        _model->setFrequency(p[3]);
        _model->startBlowing(p[6], 0.0);
        _slide = p[4];
        slide(p[4]);
        _lip = p[5];
        _model->setLip(p[5]);
        _pan = static_cast<float>(field(p, 7));
        return static_cast<int>(nSamps());
    });
}

void MBRASS::doupdate() {
    double p[9];
    updateDeclared(p, 9);
    _amp = static_cast<float>(10.0 * p[2]);
    _breath = static_cast<float>(frameEnvelope(p, 8));
    // The frequency resets the bore before the slide can set it again.
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    if (takeChange(p[4], _slide)) slide(p[4]);
    if (takeChange(p[5], _lip)) _model->setLip(p[5]);
    _pan = static_cast<float>(field(p, 7));
}

int MBRASS::run() {
    return renderTicks(*_model, _breath, [this] { doupdate(); });
}

Instrument *makeMBRASS() {
    MBRASS *inst = new MBRASS();
    inst->set_bus_config("MBRASS");
    return inst;
}
