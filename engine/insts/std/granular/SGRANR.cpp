#include "SGRANR.h"

#include "ftable.h"
#include "message.h"
#include "numeric.h"

namespace {
// Every field is read once: the grains move only by their draws and the
// curves of the legacy slots.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kAtStart, 0},  // p2 amplitude
    {PRead::kAtStart, 0},  // p3 grain rate, s per slot
    {PRead::kAtStart, 0},  // p4 place in the slot: low
    {PRead::kAtStart, 0},  // p5 place in the slot: middle
    {PRead::kAtStart, 0},  // p6 place in the slot: high
    {PRead::kAtStart, 0},  // p7 place in the slot: tightness
    {PRead::kAtStart, 0},  // p8 grain duration: low
    {PRead::kAtStart, 0},  // p9 grain duration: middle
    {PRead::kAtStart, 0},  // p10 grain duration: high
    {PRead::kAtStart, 0},  // p11 grain duration: tightness
    {PRead::kAtStart, 0},  // p12 location: low
    {PRead::kAtStart, 0},  // p13 location: middle
    {PRead::kAtStart, 0},  // p14 location: high
    {PRead::kAtStart, 0},  // p15 location: tightness
    {PRead::kAtStart, 0},  // p16 pitch: low
    {PRead::kAtStart, 0},  // p17 pitch: middle
    {PRead::kAtStart, 0},  // p18 pitch: high
    {PRead::kAtStart, 0},  // p19 pitch: tightness
    {PRead::kAtStart, 0},  // p20 unused
    {PRead::kAtStart, 0},  // p21 seed
};
}  // namespace

SGRANR::SGRANR() { declare(kFields); }

int SGRANR::init(double p[], int n) {
    _nargs = n;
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
