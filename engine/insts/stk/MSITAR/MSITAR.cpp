/*
 * Plays a sitar note. init opens the frame, builds the model and strikes it at p3 with p4, and run
 * renders through renderTicks, whose update step refreshes amplitude, excitation (from table 1 or
 * p6), frequency and pan.
 */
#include "MSITAR.h"

#include "Sitar.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0
    {PRead::kAtStart, 0},    // p1
    {PRead::kChanges, 0},    // p2
    {PRead::kChanges, 0},    // p3
    {PRead::kAtStart, 0},    // p4
    {PRead::kChanges, 0.5},  // p5
    {PRead::kChanges, 1},    // p6
};
}  // namespace

MSITAR::MSITAR() { declare(kFields); }
MSITAR::~MSITAR() = default;

int MSITAR::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Sitar(50.0));
        // Seeded with p3, so an update retunes only when p3 later differs from the note's
        // frequency.
        _freq = p[3];
        _model->noteOn(p[3], p[4]);
        _pan = static_cast<float>(field(p, 5));
        return static_cast<int>(nSamps());
    });
}

int MSITAR::run() {
    // _excitation is passed by reference, so every span after an update ticks the model with the
    // newly read value.
    return renderTicks(*_model, _excitation, [this] {
        double p[7];
        updateDeclared(p, 7);
        _amp = static_cast<float>(p[2]);
        _excitation = static_cast<float>(frameEnvelope(p, 6));
        // A frequency that is not a number leaves the string as tuned.
        if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
        _pan = static_cast<float>(field(p, 5));
    });
}

Instrument *makeMSITAR() {
    MSITAR *inst = new MSITAR();
    inst->set_bus_config("MSITAR");
    return inst;
}
