#include "grains.h"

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
    for (;;) {
        const float r1 = rrand();
        const float r2 = rrand();
        const double sign = r1 > 0.0f ? 1.0 : -1.0;
        const double v = middle + sign * std::pow((r2 + 1.0) * 0.5, tightness) * spread;
        if (!(v < low || v > high)) return v;
    }
}

int GrainInstrument::readRate(const double p[], int index) {
    _rate = static_cast<float>(p[index]);
    if (!(_rate > 0.0f)) return die(name(), "Grain rate must be above 0.");
    return 0;
}

int GrainInstrument::checkDurations() {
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
