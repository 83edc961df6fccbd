/*
 * Supplies the gate's hooks to the follower frame. preInit stores the sample period before the
 * output span is set. postInit binds the threshold and range controls and creates the gain
 * envelope at 0. updateParams turns the attack and release times into per-frame ramp steps and
 * keeps the resting gain at the range while _open is false.
 */
#include "FOLLOWER.h"

FOLLOWGATE::~FOLLOWGATE() { delete _gain; }

int FOLLOWGATE::preInit(double[], int) {
    _period = 1.0 / SR;
    return 0;
}

int FOLLOWGATE::postInit(double[], int) {
    const float dur = static_cast<float>(_dur);
    if (initControl(
            _thresholdControl, 10, 2, dur,
            "Either use the power threshold pfield (p10) or make an old-style gen function in slot %d.") ==
        -1)
        return -1;
    if (initControl(_rangeControl, 11, 3, dur,
                    "Either use the range pfield (p11) or make an old-style gen function in slot %d.") == -1)
        return -1;
    _gain = new Envelope(SR);
    _gain->setValue(0.0);
    return 0;
}

void FOLLOWGATE::updateParams(const double p[]) {
    // A time of t seconds ramps over 0 to 1 in t seconds; 0 jumps.
    if (changed(_attackCache, static_cast<float>(p[7]))) {
        const double attack = p[7] > 0.0 ? p[7] : 0.0;
        // At 44,100 Hz an attack of 0.005 s gives a step of (1 / 44,100) / 0.005 = 1 / 220.5 per
        // frame, so the ramp takes 220.5 frames; a time of 0 or less gives a step of 1, a jump.
        _attackRate = attack > 0.0 ? _period / attack : 1.0;
    }
    if (changed(_releaseCache, static_cast<float>(p[8]))) {
        const double release = p[8] > 0.0 ? p[8] : 0.0;
        _releaseRate = release > 0.0 ? _period / release : 1.0;
    }
    _pan = static_cast<float>(field(p, 9));
    const float threshold = static_cast<float>(controlValue(_thresholdControl, p));
    _threshold = threshold > 0.0f ? threshold : 0.0f;
    const float range = static_cast<float>(controlValue(_rangeControl, p));
    _range = range > 0.0f ? range : 0.0f;
    // While closed the gain rests at the range, following its moves.
    if (!_open) {
        if (_gain->getState() != 0)
            _gain->setTarget(_range);
        else
            _gain->setValue(_range);
    }
}

Instrument *makeFOLLOWGATE() {
    FOLLOWGATE *inst = new FOLLOWGATE;
    inst->set_bus_config("FOLLOWGATE");
    return inst;
}
