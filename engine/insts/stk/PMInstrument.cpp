#include "PMInstrument.h"

#include "Ooscil.h"
#include "Toolkit.h"
#include "ftable.h"

PMInstrument::PMInstrument() = default;
PMInstrument::~PMInstrument() = default;

int PMInstrument::initFrame(const double p[], int n) {
    _nargs = n;
    _adviceLog.instrument = name();
    Toolkit::setSampleRate(SR);
    if (rtsetoutput(static_cast<float>(p[0]), static_cast<float>(p[1]), this) == -1) return -1;
    _envTable = floc(1);
    // A zero duration would give the reader an infinite frequency; such a
    // note has no frames to shape anyway.
    if (_envTable && p[1] > 0)
        _envReader.reset(new Oenvelope(SR, static_cast<float>(1.0 / p[1]), _envTable, fsize(1)));
    return 0;
}

double PMInstrument::frameEnvelope(const double p[], int envIndex) const {
    if (_envReader) return _envReader->next(static_cast<int>(_currentFrame));
    if (_nargs > envIndex) return p[envIndex];
    return 1.0;
}
