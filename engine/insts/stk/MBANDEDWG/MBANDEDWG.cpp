/*
 * Plays a banded-waveguide model from score p-fields. init reads the fields, checks the frame and
 * chooses where bow velocity comes from; configure then builds the model and strikes it; run
 * renders block by block, calling doupdate between spans. doupdate re-reads the changing fields
 * and passes only the ones that changed on to the model, so configure must run before run has a
 * model to play.
 */
#include "MBANDEDWG.h"

#include "BandedWG.h"
#include "ftable.h"

namespace {
// One row per p-field, p0 to p12: kChanges rows are the fields doupdate re-reads. p11 defaults to
// 0.5 and p12 to 1.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0
    {PRead::kAtStart, 0},    // p1
    {PRead::kChanges, 0},    // p2
    {PRead::kChanges, 0},    // p3
    {PRead::kAtStart, 0},    // p4
    {PRead::kAtStart, 0},    // p5
    {PRead::kAtStart, 0},    // p6
    {PRead::kAtStart, 0},    // p7
    {PRead::kChanges, 0},    // p8
    {PRead::kChanges, 0},    // p9
    {PRead::kChanges, 0},    // p10
    {PRead::kChanges, 0.5},  // p11
    {PRead::kChanges, 1},    // p12
};
}  // namespace

MBANDEDWG::MBANDEDWG() { declare(kFields); }
MBANDEDWG::~MBANDEDWG() = default;

int MBANDEDWG::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    // One envelope cycle per note duration: p1 = 2 s gives 0.5 Hz.
    const float envFreq = static_cast<float>(1.0 / p[1]);
    if (floc(2)) {
        _velocityReader.reset(new Oenvelope(SR, envFreq, floc(2), fsize(2)));
    } else if (n <= 12) {
        // A two-point table of ones gives a flat velocity. With p12 given and no table 2, no
        // reader is made, and doupdate uses p12.
        _allOnes[0] = _allOnes[1] = 1.0;
        sonovar_advise(name(), "Setting velocity curve to all 1's.");
        _velocityReader.reset(new Oenvelope(SR, envFreq, _allOnes, 2));
    }
    _freq = p[3];
    _strikePosition = p[4];
    _pluckFlag = p[5];
    _strikeAmp = p[6];
    // Any number outside the presets plays preset 0.
    _preset = p[7] >= 0.0 && p[7] < 4.0 ? static_cast<int>(p[7]) : 0;
    _pressure = p[8];
    _resonance = p[9];
    _integration = p[10];
    _pan = static_cast<float>(field(p, 11));
    return static_cast<int>(nSamps());
}

int MBANDEDWG::configure() {
    Toolkit::AdviceScope advice(_adviceLog);
    _model.reset(new BandedWG());
    _model->setFrequency(_freq);
    _model->clear();
    _model->setStrikePosition(_strikePosition);
    _model->setPluck(_pluckFlag >= 1.0);
    _model->setBowPressure(_pressure);  // decides plucking or bowing after all
    _model->setModeResonance(_resonance);
    _model->setIntegration(_integration);
    _model->setPreset(_preset);
    _model->noteOn(_freq, _strikeAmp);
    return 0;
}

void MBANDEDWG::doupdate() {
    double p[13];
    updateDeclared(p, 13);
    // The scale is set afresh on each update before the legacy envelope multiplies it, so the
    // factors never compound.
    _amp = static_cast<float>(30.0 * p[2]);
    const int frame = static_cast<int>(_currentFrame);
    if (_envReader) _amp *= _envReader->next(frame);
    if (takeChange(p[3], _freq)) _model->setFrequency(p[3]);
    if (takeChange(p[8], _pressure)) _model->setBowPressure(p[8]);
    if (takeChange(p[9], _resonance)) _model->setModeResonance(p[9]);
    if (takeChange(p[10], _integration)) _model->setIntegration(p[10]);
    _pan = static_cast<float>(field(p, 11));
    _velocity = _velocityReader ? _velocityReader->next(frame) : static_cast<float>(p[12]);
}

int MBANDEDWG::run() {
    // configure() runs before the first chunk; without it there is no model
    // to play, only silence.
    if (!_model) {
        static const float kSilence[kSpanFrames] = {};
        return renderSpans([] {}, [this](int, int count) { emitMono(kSilence, count); });
    }
    return renderTicks(*_model, _velocity, [this] { doupdate(); });
}

Instrument *makeMBANDEDWG() {
    MBANDEDWG *inst = new MBANDEDWG();
    inst->set_bus_config("MBANDEDWG");
    return inst;
}
