// SCULPT: a wavetable oscillator stepping through a sequence of points, each
// with its own frequency and level, read from legacy tables.
#include <algorithm>

#include "StdInstrument.h"
#include "ftable.h"
#include "message.h"
#include "ugens.h"

namespace {

const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration of each point, s
    {PRead::kAtStart, 0},  // p2 amplitude
    {PRead::kAtStart, 0},  // p3 number of points
    {PRead::kAtStart, 0},  // p4 pan
};

class SCULPT : public StdInstrument {
public:
    SCULPT() { declare(kFields); }

    int init(double p[], int n) override {
        _nargs = n;
        const double dur = p[1] * p[3];
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        // At least one frame per point, so that the point index moves on.
        _framesPerPoint = static_cast<int>(std::max(1.0, std::min(SR * p[1], 2147483647.0)));
        initPhraseCurve(static_cast<float>(dur));
        _wave = floc(2);
        if (!_wave) return die(name(), "You need to store a waveform in function 2.");
        _waveLength = fsize(2);
        _freqs = floc(3);
        if (!_freqs) return die(name(), "You haven't made the table of frequency points (table 3).");
        _levels = floc(4);
        if (!_levels) return die(name(), "You haven't made the table of amplitude points (table 4).");
        // The last point is the last one both tables hold, never past p3.
        const double points = std::min({p[3], static_cast<double>(fsize(3)), static_cast<double>(fsize(4))});
        _lastPoint = points >= 1.0 ? static_cast<int>(points) - 1 : 0;
        _mult = static_cast<float>(p[2]);
        _pan = static_cast<float>(field(p, 4));
        return static_cast<int>(nSamps());
    }

    int run() override {
        return renderSpans(
            _framesPerPoint, [this] { nextPoint(); },
            [this](int, int count) {
                float x[kSpanFrames];
                const float amp = _amp, increment = _increment;
                float phase = _phase;
                for (int i = 0; i < count; ++i) x[i] = oscil(amp, increment, _wave, _waveLength, &phase);
                _phase = phase;
                emit(x, count, _pan);
            });
    }

private:
    void nextPoint() {
        _increment = static_cast<float>(_waveLength * _freqs[_point] / SR);
        float mult = _mult;
        if (_ampEnv.present())
            mult *= sonovar_table(static_cast<int>(std::min<FRAMETYPE>(_currentFrame, 0x7fffffff)),
                                  _ampEnv.table, _ampEnv.record);
        _amp = static_cast<float>(mult * ampdb(static_cast<float>(_levels[_point] + 60.0)));
        if (_point < _lastPoint) ++_point;
    }

    double *_wave = nullptr, *_freqs = nullptr, *_levels = nullptr;
    int _waveLength = 0;
    int _framesPerPoint = 1;
    int _point = 0;
    int _lastPoint = 0;
    float _increment = 0.0f;
    float _phase = 0.0f;
    float _mult = 0.0f;
};

}  // namespace

Instrument *makeSCULPT() {
    Instrument *inst = new SCULPT;
    inst->set_bus_config("SCULPT");
    return inst;
}
