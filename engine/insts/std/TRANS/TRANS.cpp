// TRANS: one input channel played back transposed, pitch and duration
// changing together, each output frame a quadratic through the latest three
// input samples.
#include <cfloat>

#include "StdInstrument.h"
#include "TransReader.h"
#include "message.h"
#include "ugens.h"

namespace {

class TRANS : public StdInstrument {
public:
    TRANS() : _reader(0.5) {}

    int init(double p[], int n) override {
        _n = n;
        if (n < 5) return die(name(), "Usage: TRANS(start, inskip, dur, amp, trans[, inchan, pan])");
        double dur = p[2];
        if (dur < 0.0) dur = -dur - p[1];
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        if (initInput(static_cast<float>(p[1]), n > 5 ? static_cast<int>(p[5]) : 0) == -1) return -1;
        _pan = n > 6 ? static_cast<float>(p[6]) : 0.5f;
        initamp(static_cast<float>(dur), p, 3, 1);
        _oneOverCpsoct10 = 1.0 / cpsoct(10.0);
        if (_fastUpdate) _increment = cpsoct(octpch(p[4]) + 10.0) * _oneOverCpsoct10;
        return static_cast<int>(nSamps());
    }

    int configure() override {
        configureInput();
        _reader.attach(this, _in, _inChannels, _inchan);
        return 0;
    }

    int run() override {
        const int frames = framesToRun();
        for (int f = 0; f < frames; ++f) {
            if (updateDue()) doupdate();
            _reader.take();
            emit(_reader.quadratic() * _amp, _pan);
            _reader.advance(_increment);
        }
        return frames;
    }

private:
    void doupdate() {
        if (_fastUpdate) {
            _amp = fastAmp();
            return;
        }
        double p[7];
        update(p, 7);
        _amp = formAmp(p[3]);
        _pan = _n > 6 ? static_cast<float>(p[6]) : 0.5f;
        const float trans = static_cast<float>(p[4]);
        if (trans != _lastTrans) {
            _lastTrans = trans;
            _increment = cpsoct(octpch(p[4]) + 10.0) * _oneOverCpsoct10;
        }
    }

    TransReader _reader;
    int _n = 0;
    float _pan = 0.5f;
    float _lastTrans = FLT_MAX;
    double _increment = 1.0;
    double _oneOverCpsoct10 = 0.0;
};

}  // namespace

Instrument *makeTRANS() {
    Instrument *inst = new TRANS;
    inst->set_bus_config("TRANS");
    return inst;
}
