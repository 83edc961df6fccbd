#include "COMBIT.h"

#include <algorithm>

#include "message.h"
#include "numeric.h"
#include "ugens.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 input start, s
    {PRead::kAtStart, 0},  // p2 input duration, s
    {PRead::kChanges, 0},  // p3 amplitude
    {PRead::kChanges, 0},  // p4 comb frequency, Hz
    {PRead::kChanges, 0},  // p5 reverb time, s
    {PRead::kAtStart, 0},  // p6 input channel
    {PRead::kChanges, 0},  // p7 pan
    {PRead::kAtStart, 0},  // p8 ring-down, s (absent: p5)
};
}  // namespace

COMBIT::COMBIT() { declare(kFields); }

COMBIT::~COMBIT() { delete _comb; }

int COMBIT::init(double p[], int n) {
    const float freq = static_cast<float>(p[4]);
    const float rvbtime = static_cast<float>(p[5]);
    _nargs = n;
    const int inchan = saturate_int(field(p, 6));
    _pan = static_cast<float>(field(p, 7));
    const double ringdown = has(8) ? p[8] : p[5];

    if (initRingDownInput(p, inchan, ringdown, _inputFrames) == -1) return -1;

    if (!(freq > 0.0f)) return die(name(), "Invalid frequency value!");
    // The comb takes only positive reverb times; without one nothing would
    // recirculate and the note would not be a comb at all.
    if (!(rvbtime > 0.0f)) return die(name(), "Invalid reverb time!");
    if (capPeriod("Frequency (p4)", freq) == -1) return -1;
    const float looptime = 1.0f / freq;
    // The longest loop is the period of the lowest frequency the note may
    // change to (a value <= 0 keeps the last one, so a field that may reach
    // 0 may ask for any loop: its range counts as not known). One more
    // sample for the loop's rounding to whole samples.
    const long least = static_cast<long>(static_cast<double>(SR * looptime) + 2.0);
    const LineSize size{4, LineField::kPeriodHz, freq, least, 1};
    const long samples = lineSize(size);
    if (holdLine(static_cast<double>(samples)) == -1) return -1;
    _comb = new Ocomb(SR, looptime, looptime, rvbtime, makeLine(samples, size));
    if (_comb->frequency() == 0.0f) return die(name(), "Failed to allocate comb memory!");
    _lastRvbTime = rvbtime;
    _lastFreq = -1.0f;

    _ampEnv.openSlot(1, SR, static_cast<float>(p[2] + p[5]));
    return static_cast<int>(nSamps());
}

void COMBIT::doupdate() {
    double p[8];
    updateDeclared(p, 8);
    _amp = static_cast<float>(p[3]);
    // The envelope is read point by point, not interpolated.
    if (_ampEnv.present())
        _amp *=
            sonovar_table(saturate_int(static_cast<double>(_currentFrame)), _ampEnv.table, _ampEnv.record);
    const float freq = static_cast<float>(p[4]);
    // A frequency or reverb time that turns non-positive (or NaN) mid-note
    // keeps the comb as it was.
    if (freq != _lastFreq && freq > 0.0f) {
        _lastFreq = freq;
        _delsamps = saturate_int(static_cast<double>(SR) * (1.0 / freq) + 0.5);
    }
    const float rvbtime = static_cast<float>(p[5]);
    if (rvbtime != _lastRvbTime && rvbtime > 0.0f) {
        _lastRvbTime = rvbtime;
        _comb->setReverbTime(rvbtime);
    }
    _pan = static_cast<float>(p[7]);
}

int COMBIT::run() {
    takeLongerLines();
    return renderInput(
        _inputFrames, [this] { doupdate(); },
        [this](float *x, int count) {
            _comb->next(x, static_cast<float>(_delsamps), x, count);
            const float amp = _amp;
            for (int i = 0; i < count; ++i) x[i] *= amp;
            emit(x, count, _pan);
        });
}

Instrument *makeCOMBIT() {
    COMBIT *inst = new COMBIT();
    inst->set_bus_config("COMBIT");
    return inst;
}
