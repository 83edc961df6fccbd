#include "MBOWED.h"

#include <cmath>

#include "Bowed.h"
#include "ftable.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0
    {PRead::kAtStart, 0},    // p1
    {PRead::kChanges, 0},    // p2
    {PRead::kChanges, 0},    // p3
    {PRead::kAtStart, 0},    // p4
    {PRead::kAtStart, 0},    // p5
    {PRead::kChanges, 0},    // p6
    {PRead::kChanges, 0.5},  // p7
    {PRead::kChanges, 1},    // p8
    {PRead::kChanges, 0},    // p9
    {PRead::kChanges, 0},    // p10
    {PRead::kAtStart, 0},    // p11
};
}  // namespace

MBOWED::MBOWED() { declare(kFields); }
MBOWED::~MBOWED() = default;

int MBOWED::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    // An infinite position would ask the delay lines for infinite lengths on
    // every frame.
    if (has(10) && !std::isfinite(p[10])) return die(name(), "Bow position (p10) must be a finite number.");
    // A missing curve is refused after the table lookup has said which slot
    // is empty.
    const float envFreq = static_cast<float>(1.0 / p[1]);
    if (n < 10) {
        _pressureReader.reset(new Oenvelope(SR, envFreq, floc(2), fsize(2)));
        if (!_pressureReader->valid()) return die(name(), "no bow pressure in function slot 2 or p9");
    }
    if (n < 11) {
        _positionReader.reset(new Oenvelope(SR, envFreq, floc(3), fsize(3)));
        if (!_positionReader->valid()) return die(name(), "no bow position in function slot 3 or p10");
    }
    _lowestRate = static_cast<float>(p[4]);
    _highestRate = static_cast<float>(p[5]);

    double *wave = nullptr;
    int length = 0;
    if (has(11)) wave = const_cast<double *>(getPFieldTable(11, &length));
    if (!wave) {
        wave = floc(4);
        length = wave ? fsize(4) : 0;
    }
    if (!wave) return die(name(), "no vibrato waveform in function slot 4 or p11");
    _vibrato.reset(new Ooscili(SR, _rates.range(_lowestRate, _highestRate), wave, length));
    _vibratoCountdown = 0;
    _vibratoFrozen = false;
    _vibratoBase = static_cast<float>(p[3] - p[6] * p[3]);
    _vibratoWidth = static_cast<float>(2.0 * p[6] * p[3]);

    return guarded([&]() -> int {
        _model.reset(new Bowed(50.0));
        _model->noteOn(p[3], p[5]);
        _pan = static_cast<float>(field(p, 7));
        return static_cast<int>(nSamps());
    });
}

void MBOWED::doupdate() {
    double p[11];
    updateDeclared(p, 11);
    _amp = static_cast<float>(3.0 * p[2]);
    const int frame = static_cast<int>(_currentFrame);
    if (_envReader)
        _bowVelocity = _envReader->next(frame);
    else
        _bowVelocity = field(p, 8);
    _vibratoBase = static_cast<float>(p[3] - p[6] * p[3]);
    _vibratoWidth = static_cast<float>(2.0 * p[6] * p[3]);
    _pan = static_cast<float>(field(p, 7));
    _model->setBowPressure(has(9) ? p[9] : _pressureReader->next(frame));
    _model->setBowPosition(has(10) ? p[10] : _positionReader->next(frame));
}

void MBOWED::drawVibratoRate() {
    const float rate = _rates.range(_lowestRate, _highestRate);
    if (!(rate != 0.0f) || std::isnan(rate)) {
        // No rate: the vibrato holds where it stands for the rest of the note.
        _vibrato->setfrequency(0.0f);
        _vibratoFrozen = true;
        return;
    }
    _vibrato->setfrequency(rate);
    const float frames = SR / rate;
    // A negative rate runs the wave backwards and draws again on the next
    // frame; a tiny one holds its rate for the rest of any note.
    _vibratoCountdown = frames > 0.0f ? (frames < 2e9f ? static_cast<int>(frames) : 2000000000) : 0;
}

int MBOWED::run() {
    return renderChunk([this] { doupdate(); },
                       [this](double *__restrict y, int count) {
                           Bowed &model = *_model;
                           Ooscili &vibrato = *_vibrato;
                           const double velocity = _bowVelocity;
                           const double base = _vibratoBase;
                           const double width = _vibratoWidth;
                           for (int i = 0; i < count; ++i) {
                               if (!_vibratoFrozen && _vibratoCountdown-- <= 0) drawVibratoRate();
                               y[i] = model.tick(velocity);
                               const float w = vibrato.next();
                               model.setFrequency(base + width * (w + 2.0) * 0.5);
                           }
                       });
}

Instrument *makeMBOWED() {
    MBOWED *inst = new MBOWED();
    inst->set_bus_config("MBOWED");
    return inst;
}
