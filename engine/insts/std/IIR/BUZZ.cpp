/*
 * Renders a pulse with harmonics up to half the sample rate, panned through the bank. Init takes
 * the slot-2 table or builds its own sine and sets the first pitch. Setpitch turns a pitch into a
 * table increment and a harmonic count, and caches the pitch. Each span advances _phase through
 * buzz, and the phase carries from one span to the next.
 */
#include "BUZZ.h"

#include <cmath>

#include "ftable.h"
#include "message.h"
#include "numeric.h"
#include "ugens.h"

namespace {
constexpr int kPulseTableLength = 1024;
// The pulse sums cos(2 k theta) with theta the phase as an angle of the
// sine table: it repeats every half table, so one period of the pitch is
// half a table.
constexpr double kPointsPerPeriod = kPulseTableLength / 2;
}  // namespace

void BUZZ::setpitch(float pitch) {
    // The negated test also catches NaN, so any pitch that is not positive becomes 0.01.
    if (!(pitch > 0.0f)) pitch = 0.01f;
    if (pitch == _lastPitch) return;
    const double hz = pitchHz(pitch);
    // At 441 Hz and 44,100 Hz the increment is 512 x 441 / 44100 = 5.12 points.
    _si = static_cast<float>(kPointsPerPeriod * hz / SR);
    // Every harmonic below half the sample rate.
    _harmonics = saturate_int(0.5 / (static_cast<double>(_si) / kPointsPerPeriod));
    _lastPitch = pitch;
}

int BUZZ::init(double p[], int /*n*/) {
    _pan = static_cast<float>(p[4]);
    if (rtsetoutput(p[0], p[1], this) == -1) return -1;
    initamp(static_cast<float>(p[1]), p, 2, 1);

    if (double *table = floc(2)) {
        if (fsize(2) != kPulseTableLength) return die(name(), "Wavetable must have exactly 1024 values.");
        _table = table;
    } else {
        _ownSine.resize(kPulseTableLength);
        double angle = 0.0;
        for (int i = 0; i < kPulseTableLength; ++i, angle += 0.006135923151542565)
            _ownSine[i] = std::sin(angle);
        _table = _ownSine.data();
    }
    _phase = 0.0f;
    // Setting -1 keeps the cache check in setpitch from skipping the first call.
    _lastPitch = -1.0f;
    setpitch(static_cast<float>(p[3]));

    if (initBank() == -1) return -1;
    return static_cast<int>(nSamps());
}

void BUZZ::doupdate() {
    double p[5];
    // Setpitch runs only when updateAmpPan returns true.
    if (updateAmpPan(p, 5, 2, 4)) setpitch(static_cast<float>(p[3]));
}

int BUZZ::run() {
    return renderSpans([this] { doupdate(); },
                       [this](int, int count) {
                           float x[kSpanFrames];
                           const float si = _si, harmonics = static_cast<float>(_harmonics);
                           double *table = _table;
                           float phase = _phase;
                           for (int i = 0; i < count; ++i) x[i] = buzz(1.0f, si, harmonics, table, &phase);
                           _phase = phase;
                           emitBank(x, count);
                       });
}

Instrument *makeBUZZ() {
    BUZZ *inst = new BUZZ();
    inst->set_bus_config("BUZZ");
    return inst;
}
