#include "grains.h"

#include "ftable.h"
#include "message.h"
#include "numeric.h"

int GrainRange::read(const double p[], int first, const char *name) {
    low = p[first];
    middle = p[first + 1];
    high = p[first + 2];
    tightness = p[first + 3];
    if (check(name) == -1) return -1;
    order();
    return 0;
}

int GrainRange::check(const char *name) const {
    if (!(tightness >= 0.0)) return die(name, "Tightness must not be negative.");
    if (!std::isfinite(high - low) || !std::isfinite(middle - low) || !std::isfinite(high - middle) ||
        !std::isfinite(tightness))
        return die(name, "Range values must be finite.");
    return 0;
}

double GrainRange::draw() const {
    const double spread = std::fmax(high - middle, middle - low);
    // At least one try in two lands inside, but not always: with tightness 0
    // every try is an end of the wider side, and one of those may round
    // past its end. After that many tries the last is held inside.
    constexpr int kTries = 64;
    double v = middle;
    for (int i = 0; i < kTries; ++i) {
        const float r1 = rrand();
        const float r2 = rrand();
        const double sign = r1 > 0.0f ? 1.0 : -1.0;
        v = middle + sign * std::pow((r2 + 1.0) * 0.5, tightness) * spread;
        if (!(v < low || v > high)) return v;
    }
    return std::fmin(std::fmax(v, low), high);
}

int GrainInstrument::readRate(const double p[], int index) {
    _rate = static_cast<float>(p[index]);
    if (!(_rate > 0.0f)) return die(name(), "Grain rate must be above 0.");
    return 0;
}

int GrainInstrument::checkDurations() {
    // A grain shorter than nothing has no frames to play; drawn long enough
    // below 0 its frame count would not even fit an int.
    if (_duration.low < 0.0) return die(name(), "Grain durations must not be negative.");
    if (static_cast<float>(_duration.high) > _rate)
        return die(name(), "Grain durations %f sec. are larger than rate: %f seconds per grain.",
                   _duration.high, static_cast<double>(_rate));
    return 0;
}

int GrainInstrument::slotsFor(int frames, bool cut) const {
    const float perSlot = static_cast<float>(frames) / (_rate * SR);
    const int slots = saturate_int(perSlot);
    if (slots > 0) return slots;
    if (cut) return 1;
    // A rate slower than the block: a grain in this block by chance, in
    // proportion to the block's share of a slot.
    return perSlot > rrand() * 0.5f + 0.5f ? 1 : 0;
}

int GrainInstrument::initGrains(const double p[], int first, float dur, int envSlot) {
    _ampMult = static_cast<float>(p[first]);
    initPhraseCurve(dur);
    if (_grainEnv.openSlot(envSlot, SR, dur))
        _grainEnvLength = fsize(envSlot);
    else
        sonovar_advise(name(), "Setting grain envelope to all 1's.");
    _amp = _ampMult;
    if (readRate(p, first + 1) == -1) return -1;
    if (_rateVariation.read(p, first + 2, name()) == -1) return -1;
    if (_duration.read(p, first + 6, name()) == -1) return -1;
    if (checkDurations() == -1) return -1;
    if (_location.read(p, first + 10, name()) == -1) return -1;
    return 0;
}

int GrainInstrument::drawGrain(int frames, int &cutOff) {
    const double duration = _duration.draw();
    _grainLength = saturate_int(duration * SR);
    cutOff = 0;
    if (_grainLength > frames) {
        cutOff = _grainLength - frames;
        _grainLength = frames;
        _cut = true;
    }
    // A place outside 0 to 1 puts the grain past either end of the slot; so
    // far past that no frame of it plays, it is held there.
    const double place = (frames - _grainLength) * _rateVariation.draw();
    const int offset = static_cast<int>(std::fmin(std::fmax(place, -frames), frames));
    _location0 = static_cast<float>(_location.draw());
    if (_grainEnv.present()) tableset(SR, static_cast<float>(duration), _grainEnvLength, _grainEnv.record);
    ++_grains;
    return offset;
}
