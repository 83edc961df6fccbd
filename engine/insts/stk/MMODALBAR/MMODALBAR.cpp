#include "MMODALBAR.h"

#include <cmath>

#include "BiQuad.h"
#include "ModalBar.h"
#include "Ooscil.h"
#include "message.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0
    {PRead::kAtStart, 0},    // p1
    {PRead::kChanges, 0},    // p2
    {PRead::kChanges, 0},    // p3
    {PRead::kAtStart, 0},    // p4
    {PRead::kAtStart, 0},    // p5
    {PRead::kAtStart, 0},    // p6
    {PRead::kChanges, 0.5},  // p7
    {PRead::kChanges, 1},    // p8
};
}  // namespace

MMODALBAR::MMODALBAR() { declare(kFields); }
MMODALBAR::~MMODALBAR() = default;

namespace {
// Preset number: truncated toward zero, then into 0..8 (negative numbers
// count down from 8, so every value selects a preset).
bool presetFrom(double p6, int *preset) {
    if (!std::isfinite(p6) || std::fabs(p6) > 2147483647.0) return false;
    int k = static_cast<int>(p6) % 9;
    if (k < 0) k += 9;
    *preset = k;
    return true;
}
}  // namespace

int MMODALBAR::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    int preset = 0;
    if (!presetFrom(p[6], &preset)) return die("MMODALBAR", "Preset number %g is out of range.", p[6]);

    // The hardness sets both the excitation filter's radius (1 - p4) and the
    // stick filter's pole (1 - p4): outside 0 to 1 either can leave the unit
    // circle and fill the bus with an ever-growing signal.
    double hardness = p[4];
    if (!(hardness >= 0.0 && hardness <= 1.0)) {
        hardness = hardness > 1.0 ? 1.0 : 0.0;
        sonovar_advise("MMODALBAR", "Stick hardness (p4) must be between 0 and 1; using %g.", hardness);
    }

    return guarded([&]() -> int {
        _model.reset(new ModalBar());
        _noise.reset(new Orand());

        // The strike: a 25-sample noise ramp, then a 231-sample noise decay.
        for (int i = 0; i < 25; ++i) {
            const float r = _noise->rand();
            _excitation[i] = static_cast<float>(i) * r / 25.0f;
        }
        for (int m = 0; m <= 230; ++m) {
            const double r = _noise->rand();
            _excitation[25 + m] = static_cast<float>(((231.0 - m) / 231.0) * r);
        }

        _strikeFilter.reset(new BiQuad());
        _strikeFilter->setResonance(hardness * 100.0, 1.0 - hardness, true);
        for (float &s : _excitation) s = static_cast<float>(_strikeFilter->tick(s));

        _model->setPreset(preset);
        _model->setStickHardness(hardness);
        _model->setStrikePosition(p[5]);
        _freq = p[3];
        _model->noteOn(p[3], hardness);
        _pan = static_cast<float>(field(p, 7));
        return static_cast<int>(nSamps());
    });
}

void MMODALBAR::doupdate() {
    double p[9];
    updateDeclared(p, 9);
    _amp = static_cast<float>(p[2]);
    _envelope = frameEnvelope(p, 8);
    if (p[3] != _freq || std::isnan(p[3]) || std::isnan(_freq)) {
        // A frequency that is not a number never reaches the modes: the bar
        // keeps its tuning.
        if (std::isfinite(p[3])) _model->setFrequency(p[3]);
        _freq = p[3];
    }
    _pan = static_cast<float>(field(p, 7));
}

int MMODALBAR::run() {
    // Amplitude, envelope value and pan hold until the next update; a span
    // that reaches past the strike's end is cut there, so that the model
    // takes the strike's samples only while it lasts.
    Toolkit::AdviceScope advice(_adviceLog);
    double y[kSpanFrames];
    return renderSpans([this] { doupdate(); },
                       [this, &y](int, int count) {
                           while (count > 0) {
                               int n = count;
                               const float *strike = nullptr;
                               if (_currentFrame < kStrikeLength) {
                                   const int left = static_cast<int>(kStrikeLength - _currentFrame);
                                   if (n > left) n = left;
                                   strike = _excitation + _currentFrame;
                               }
                               _model->tick(_envelope, strike, y, n);
                               emitScaled(y, n);
                               count -= n;
                           }
                       });
}

Instrument *makeMMODALBAR() {
    MMODALBAR *inst = new MMODALBAR();
    inst->set_bus_config("MMODALBAR");
    return inst;
}
