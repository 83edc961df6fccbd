#include "FOLLOWER.h"

#include <algorithm>

using butter_sections::isBand;
using butter_sections::kTypes;

FOLLOWBUTTER::~FOLLOWBUTTER() {
    for (Butter *f : _filt) delete f;
}

int FOLLOWBUTTER::preInit(double p[], int) {
    _nyquist = SR * 0.5f;
    const double min = p[8], max = p[9];
    _sections = toInt(field(p, 10));
    if (!(min >= 1.0 && min <= max))
        return die(name(), "The minimum cf (p8) must be greater than 1 but not greater than the maximum cf.");
    if (max > _nyquist) return die(name(), "The maximum cf (p9) must be less than the Nyquist frequency.");
    if (_sections < 1 || _sections > kMaxSections)
        return die(name(), "Steepness (p10) must be an integer between 1 and %d.", kMaxSections);
    return 0;
}

int FOLLOWBUTTER::postInit(double p[], int) {
    _type = initType(p[7], kTypes);
    if (_type < 0)
        return die(name(), "Filter type must be \"lowpass\", \"highpass\", \"bandpass\", or \"bandreject\".");
    for (int i = 0; i < _sections; ++i) _filt[i] = new Butter(SR);
    const float dur = static_cast<float>(_dur);
    // Slot 2 is fetched whenever it exists, so that a numeric type moving to
    // a band type later has a bandwidth to read.
    return initControlIf(
        isBand(_type), _bwControl, 12, 2, dur,
        "Either use the filter bandwidth pfield (p12) or make an old-style gen function in slot %d.");
}

void FOLLOWBUTTER::updateParams(const double p[]) {
    if (!_typeByName) {
        const int type = updateType(p[7], kTypes);
        // A band type needs a bandwidth: without p12 or slot 2 the filter
        // keeps the type it has.
        if (type != _type && (!isBand(type) || present(_bwControl))) {
            _type = type;
            _freq = kLowestFloat;
        }
    }
    float min = static_cast<float>(p[8]), max = static_cast<float>(p[9]);
    if (!(min >= 1.0f)) min = 1.0f;
    if (min > _nyquist) min = _nyquist;
    if (!(max >= 1.0f)) max = 1.0f;
    if (max > _nyquist) max = _nyquist;
    if (max < min) max = min;
    _min = min;
    _range = max - min;
    _pan = static_cast<float>(field(p, 11));
    if (isBand(_type)) {
        const float bw = static_cast<float>(controlValue(_bwControl, p));
        if (changed(_bandwidth, bw)) _freq = kLowestFloat;
    }
}

void FOLLOWBUTTER::design() {
    // A negative bandwidth is a fraction of the frequency.
    const float bw = _bandwidth < 0.0f ? -std::max(_bandwidth, -1.0f) * _freq : _bandwidth;
    butter_sections::design(_filt, _sections, _type, _freq, bw);
}

Instrument *makeFOLLOWBUTTER() {
    FOLLOWBUTTER *inst = new FOLLOWBUTTER;
    inst->set_bus_config("FOLLOWBUTTER");
    return inst;
}
