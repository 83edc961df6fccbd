#include "SGRANR.h"

#include "ftable.h"
#include "message.h"
#include "numeric.h"

int SGRANR::init(double p[], int /*n*/) {
    const float start = static_cast<float>(p[0]);
    const float dur = static_cast<float>(p[1]);
    if (rtsetoutput(start, dur, this) == -1) return -1;
    if (checkOutputs(Outputs::kAtMostTwo) == -1) return -1;
    _wave = floc(2);
    if (!_wave) return die(name(), "You need to store a waveform in function %d.", 2);
    _waveLength = fsize(2);
    _phase = 0.0f;
    if (initGrains(p, 2, dur, 3) == -1) return -1;
    if (_pitch.read(p, 16, name()) == -1) return -1;
    _pitch.low = pitchHz(_pitch.low);
    _pitch.middle = pitchHz(_pitch.middle);
    _pitch.high = pitchHz(_pitch.high);
    if (_pitch.check(name()) == -1) return -1;
    _pitch.order();
    srrand(static_cast<uint32_t>(saturate_int(p[21])));
    return static_cast<int>(nSamps());
}

float SGRANR::grainSample(int index) {
    const float env = _grainEnv.present() ? tablei(index, _grainEnv.table, _grainEnv.record) : 1.0f;
    return oscili(_amp, _increment, _wave, _waveLength, &_phase) * env;
}

void SGRANR::slot(int frames) {
    _increment = static_cast<float>(_waveLength * _pitch.draw() / SR);
    // The rest of the envelope of a cut grain plays at the start of the
    // next block.
    const int offset = drawGrain(frames, _restFrames);
    if (_restFrames > 0) _restIndex = frames;
    const int end = offset + _grainLength;
    playFrames(frames, _location0,
               [&](int m) { return m > offset && m < end ? grainSample(m - offset) : 0.0f; });
}

int SGRANR::run() {
    const int n = framesToRun();
    const bool wasCut = _cut;
    // The rest of a cut grain first, never past this block.
    const int rest = _restFrames < n ? _restFrames : n;
    const int restIndex = _restIndex;
    playFrames(rest, _location0, [&](int i) { return grainSample(restIndex + i); });
    _restFrames -= rest;
    _restIndex += rest;
    if (_restFrames == 0) _cut = false;

    const int left = n - rest;
    playSlots(left, left > 0 ? slotsFor(n, wasCut) : 0, [this](int frames) { slot(frames); });
    return n;
}

Instrument *makeSGRANR() {
    SGRANR *inst = new SGRANR;
    inst->set_bus_config("SGRANR");
    return inst;
}
