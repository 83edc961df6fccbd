// TRANS3: as TRANS, each output frame a cubic through the latest four input
// samples.
#include <cfloat>

#include "StdInstrument.h"
#include "TransReader.h"
#include "message.h"
#include "ugens.h"

namespace {

class TRANS3 : public StdInstrument {
public:
    TRANS3() : _reader(0.0) {}

    int init(double p[], int n) override {
        _n = n;
        if (n < 5) return die(name(), "Usage: TRANS3(start, inskip, dur, amp, trans[, inchan, pan])");
        double dur = p[2];
        if (dur < 0.0) dur = -dur - p[1];
        if (rtsetoutput(p[0], dur, this) == -1) return -1;
        if (initInput(static_cast<float>(p[1]), n > 5 ? static_cast<int>(p[5]) : 0) == -1) return -1;
        initAmpEnvelope(static_cast<float>(dur));
        _oneOverCpsoct10 = 1.0 / cpsoct(10.0);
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
            emit(_reader.cubic() * _amp, _pan);
            _reader.advance(_increment);
        }
        return frames;
    }

private:
    void doupdate() {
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

Instrument *makeTRANS3() {
    Instrument *inst = new TRANS3;
    inst->set_bus_config("TRANS3");
    return inst;
}
