/*
 * Implements particle-collision percussion from a table with one row per kind. setupNum copies a
 * row into the model: mode count, object count, decays, output filter taps, and per-mode
 * frequencies, radii, gains and random spreads. It also records that kind's defaults, which the
 * 0-to-1 controls rescale from. Each tick decays the shake energy and draws whether a collision
 * happens; a collision raises a sound level whose noise drives the two-pole resonators. Their
 * summed output is filtered and scaled. The ratchets, the water drops and the tuned kind take
 * their own tick paths, chosen in tick. The tuned kind's struck mode is one atomic shared by every
 * instance.
 */
#include "Shakers.h"

#include <atomic>
#include <cmath>

#include "Toolkit.h"

namespace {

// One kind's settings. At load, gains are multiplied by ln(objects)·baseGain/objects, and the taps
// in a are used only when hasFilter is set.
struct Kind {
    // Resonators in use, at most kMaxModes. Only the first modes entries of each array are read.
    int modes;
    double objects, soundDecay, systemDecay, decayScale, baseGain;
    bool hasFilter;
    double a[3];
    double freqs[Shakers::kMaxModes];
    double radii[Shakers::kMaxModes];
    double gains[Shakers::kMaxModes];  // multiples of G
    double spread;                     // frequency spread of the listed modes
    unsigned spreadModes;              // bit i: mode i is re-randomised
};

constexpr double kA = 0.997;  // radius of the four shared modes of kinds 13 to 19

// clang-format off
const Kind kKindTable[Shakers::kKinds] = {
    {1, 25, 0.95, 0.999, 0.9, 20, true, {1, -1, 0}, {3200}, {0.96}, {1}, 0, 0},
    {1, 512, 0.96, 0.997, 0.97, 40, true, {1, -1, 0}, {3000}, {0.7}, {1}, 0, 0},
    {1, 64, 0.96, 0.999, 0.94, 20, true, {1, 0, -1}, {5500}, {0.6}, {1}, 0, 0},
    {2, 128, 0.95, 1.0, 1.0, 10, false, {1, 0, 0}, {2500, 4000}, {0.97, 0.97}, {1, 1}, 0, 0},
    {3, 10, 0.95, 0.996, 0.8, 1, true, {1, 0, 0}, {450, 450, 450}, {0.9985, 0.9985, 0.9985}, {1, 1, 1}, 0.2, 7},
    {3, 1.25, 0.95, 0.9999, 0.7, 2, true, {1, 0, 0}, {2800, 2240, 3360}, {0.995, 0.995, 0.995}, {1, 1, 1}, 0.2, 7},
    {3, 32, 0.95, 0.9985, 0.95, 5, true, {1, 0, -1}, {2300, 5600, 8100}, {0.96, 0.99, 0.99}, {0.1, 0.8, 1}, 0.05, 6},
    {5, 32, 0.97, 0.9994, 0.9, 1, true, {1, 0, -1}, {2500, 5300, 6500, 8300, 9800},
     {0.99, 0.99, 0.99, 0.99, 0.99}, {1, 1, 1, 0.5, 0.3}, 0.03, 31},
    {1, 2, 0.96, 0.998, 0.96, 30, true, {1, 0, -1}, {5500}, {0.6}, {1}, 0, 0},
    {1, 7, 0.95, 0.99806, 0.96, 20, true, {1, -1, 0}, {800}, {0.95}, {1}, 0, 0},
    {2, 128, 0.95, 1.0, 0.98, 5, false, {1, 0, 0}, {3200, 8000}, {0.99, 0.992}, {1, 1}, 0, 0},
    {1, 128, 0.999, 0.999, 0.97, 0.5, true, {1, 0, -1}, {4500}, {0.6}, {1}, 0, 0},
    {5, 48, 0.97, 0.999, 0.95, 0.8, true, {1, 0, -1}, {370, 1025, 1424, 2149, 3596},
     {0.99, 0.992, 0.992, 0.992, 0.992}, {1, 1.8, 1.8, 1.8, 1.8}, 0, 0},
    {4, 3, 0.97, 0.9995, 0.95, 0.8, true, {1, 0, -1}, {2123, 4518, 8856, 10753}, {kA, kA, kA, kA},
     {1, 0.8, 0.6, 0.4}, 0, 0},
    {7, 3, 0.97, 0.9995, 0.95, 0.8, true, {1, 0, -1}, {2123, 4518, 8856, 10753, 11000, 5200, 3835},
     {kA, kA, kA, kA, 0.999, 0.999, 0.999}, {1, 0.8, 0.6, 0.4, 1, 0.8, 0.5}, 0, 0},
    {6, 3, 0.97, 0.9995, 0.95, 0.8, true, {1, 0, -1}, {2123, 4518, 8856, 10753, 5583, 9255},
     {kA, kA, kA, kA, 0.9992, 0.9992}, {1, 0.8, 0.6, 0.4, 1, 0.8}, 0, 0},
    {6, 3, 0.97, 0.9995, 0.95, 0.8, true, {1, 0, -1}, {2123, 4518, 8856, 10753, 4450, 4974},
     {kA, kA, kA, kA, 0.9993, 0.9993}, {1, 0.8, 0.6, 0.4, 1, 0.8}, 0, 0},
    {6, 3, 0.97, 0.9995, 0.95, 0.8, true, {1, 0, -1}, {2123, 4518, 8856, 10753, 1708, 8863},
     {kA, kA, kA, kA, 0.9995, 0.9995}, {1, 0.8, 0.6, 0.4, 1.3, 1}, 0, 0},
    {6, 3, 0.97, 0.9995, 0.95, 0.8, true, {1, 0, -1}, {2123, 4518, 8856, 10753, 5583, 11010},
     {kA, kA, kA, kA, 0.9995, 0.9995}, {1, 0.8, 0.6, 0.4, 0.7, 0.4}, 0, 0},
    {6, 3, 0.97, 0.9995, 0.95, 0.8, true, {1, 0, -1}, {2123, 4518, 8856, 10753, 7250, 8150},
     {kA, kA, kA, kA, 0.9996, 0.9996}, {1, 0.8, 0.6, 0.4, 1, 1.2}, 0, 0},
    {1, 23, 0.98, 0.9965, 0.95, 20, true, {1, 0, -1}, {6460}, {0.932}, {1}, 0.11, 1},
    {1, 1600, 0.98, 0.99586, 0.95, 20, true, {1, 0, -1}, {9000}, {0.843}, {1}, 0.18, 1},
    {7, 1.25, 0.95, 0.9999, 0.7, 1, true, {1, 0, -1}, {1046.6, 1174.8, 1397, 1568, 1760, 2093.3, 2350},
     {0.996, 0.996, 0.996, 0.996, 0.996, 0.996, 0.996}, {1, 1, 1, 1, 1, 1, 1}, 0, 0},
};
// clang-format on

// The mode the tuned kind strikes: one value shared by every shaker of the
// process, kept from collision to collision and from note to note.
std::atomic<int> g_which{0};

// Gives each Shakers a distinct counter value to seed its generator from.
std::atomic<uint64_t> g_seedSequence{0};

// The same SplitMix64 finaliser as in Noise.cpp; it spreads consecutive counter values over the
// 64-bit state.
uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Ratchets take their own tick path, ignore setDecay, and count teeth instead of decaying the
// shake energy.
bool isRatchet(int kind) { return kind == 3 || kind == 10; }

// A control value limited to 0 to 1; false for NaN (the control then
// changes nothing).
bool unit(double &value) {
    if (std::isnan(value)) return false;
    if (value < 0.0) value = 0.0;
    if (value > 1.0) value = 1.0;
    return true;
}

}  // namespace

// Each instance gets a generator of its own. kind_ already starts at 0; setupNum(0) fills in kind
// 0's state.
Shakers::Shakers() : state_(mix(g_seedSequence.fetch_add(1, std::memory_order_relaxed) + 0x5eed)) {
    setupNum(0);
}

// r·kScale lies in [0, 1) for draws from draw(), so k runs from 0 to count - 1. The clamp also
// holds larger r in range. For example, r = 2^30 with count 7 gives 3.5, which becomes 3.
int Shakers::pickMode(uint32_t r, int count) {
    const int k = static_cast<int>(count * (static_cast<double>(r) * kScale));
    return k < 0 ? 0 : (k >= count ? count - 1 : k);
}

void Shakers::coefficient(int i, double frequency) {
    // The resonator's first feedback tap, -2r·cos(2πf/fs). Callers set the second tap, r²,
    // separately.
    coeffs_[i][0] = -2.0 * radii_[i] * std::cos(2.0 * M_PI * frequency / Toolkit::sampleRate());
}

// Tuned and centre frequencies start equal; setResonance later scales the centre from the tuned
// value.
void Shakers::setMode(int i, double frequency, double radius, double gain) {
    tunedFreqs_[i] = frequency;
    centerFreqs_[i] = frequency;
    radii_[i] = radius;
    coeffs_[i][1] = radius * radius;
    coefficient(i, frequency);
    gains_[i] = gain;
}

int Shakers::setupNum(int kind) {
    // Any number outside the table, including negatives, loads kind 0.
    if (kind < 0 || kind >= kKinds) kind = 0;
    const Kind &k = kKindTable[kind];
    nModes_ = k.modes;
    nObjects_ = k.objects;
    soundDecay_ = k.soundDecay;
    systemDecay_ = k.systemDecay;
    baseGain_ = k.baseGain;
    // For kind 0, ln 25 ≈ 3.219, times 20, divided by 25, gives g ≈ 2.575.
    const double g = std::log(nObjects_) * baseGain_ / nObjects_;
    for (int i = 0; i < nModes_; ++i) {
        setMode(i, k.freqs[i], k.radii[i], k.gains[i] * g);
        // Bit i flags mode i: 7 flags modes 0 to 2, 6 flags modes 1 and 2, and 31 flags five
        // modes.
        randomize_[i] = (k.spreadModes >> i) & 1u;
        freqRand_[i] = randomize_[i] ? k.spread : 0.0;
    }
    // Kinds without a filter leave a_ as it was, which is {1, 0, 0} for a new model.
    if (k.hasFilter) {
        a_[0] = k.a[0];
        a_[1] = k.a[1];
        a_[2] = k.a[2];
    }
    // A ratchet starts with ten teeth to run.
    if (isRatchet(kind)) {
        ratchetCount_ = 10;
        ratchet_ = 0.0;
    }
    // Recorded per kind so that setDecay and setNumObjects can rescale from this kind's defaults.
    defObjects_[kind] = k.objects;
    defDecays_[kind] = k.systemDecay;
    decayScale_[kind] = k.decayScale;
    return kind;
}

void Shakers::setShakerType(int kind) { kind_ = setupNum(kind); }

// Resets every mode to g, then restores the table's ratios, but only for kinds 6, 7 and 12. Every
// other kind ends with all modes at g, whatever its table gains.
void Shakers::rebuildGains() {
    const double g = std::log(nObjects_) * baseGain_ / nObjects_;
    for (int i = 0; i < nModes_; ++i) gains_[i] = g;
    if (kind_ == 6) {
        gains_[0] *= 0.1;
        gains_[1] *= 0.8;
    } else if (kind_ == 7) {
        gains_[3] *= 0.5;
        gains_[4] *= 0.3;
    } else if (kind_ == 12) {
        for (int i = 1; i < nModes_; ++i) gains_[i] *= 1.8;
    }
}

void Shakers::setEnergy(double energy) {
    if (!unit(energy)) return;
    // Energy accumulates, 200 per full-scale call, up to 2000.
    shakeEnergy_ = std::fmin(2000.0, shakeEnergy_ + 200.0 * energy);
    if (isRatchet(kind_)) {
        const double v = 128.0 * energy;
        // The tooth count is how far the control moved. Going from a last position of 0 to energy
        // 0.5 gives v = 64, 64 teeth, and a step of 0.0128.
        ratchetCount_ = static_cast<int>(std::fabs(v - lastRatchetPos_));
        ratchetDelta_ = ratchetCount_ * 0.0002;
        lastRatchetPos_ = static_cast<int>(v);
    }
}

void Shakers::setDecay(double decay) {
    if (!unit(decay) || isRatchet(kind_)) return;
    const double v = 128.0 * decay;
    const double d = defDecays_[kind_];
    // Decay 0.5 (v = 64) restores the default. For kind 0 (default 0.999, scale 0.9), decay 0.75
    // gives v = 96 and 0.999 + 0.001·32·0.9/64 = 0.99945.
    systemDecay_ = d + (1.0 - d) * (v - 64.0) * decayScale_[kind_] / 64.0;
    rebuildGains();
    // The gain scale is 1.0 at v = 64 and 0.68 at v = 96, so a longer decay is played more
    // quietly.
    const double scale = (128 - static_cast<int>(v)) / 100.0 + 0.36;
    for (int i = 0; i < nModes_; ++i) gains_[i] *= scale;
}

void Shakers::setNumObjects(double objects) {
    if (!unit(objects)) return;
    // The default count is scaled by 2·objects, plus 1.1 (0.3 for kind 5). Kind 0 at 0.5 gives 25
    // + 1.1 = 26.1.
    nObjects_ = defObjects_[kind_] * 128.0 * objects / 64.0 + (kind_ == 5 ? 0.3 : 1.1);
    rebuildGains();
    // Both ratchets have a default decay of 1, which would make the divisor below zero.
    if (isRatchet(kind_)) return;
    const double d = defDecays_[kind_];
    // Inverts setDecay's formula to recover the decay control v, so the gains get the same scale
    // setDecay would give.
    const double u = (systemDecay_ - d) * 64.0 / ((1.0 - d) * decayScale_[kind_]) + 64.0;
    const double scale = (128.0 - u) / 100.0 + 0.36;
    for (int i = 0; i < nModes_; ++i) gains_[i] *= scale;
}

void Shakers::setResonance(double resonance) {
    if (!unit(resonance)) return;
    // k runs from -64 to 64. For example, 0.75 gives k = 32 and 1.015^32 ≈ 1.61, while 0.5 gives a
    // factor of 1.
    const int k = static_cast<int>(128.0 * resonance) - 64;
    const double base = (kind_ == 2 || kind_ == 6 || kind_ == 7) ? 1.008 : 1.015;
    const double factor = std::pow(base, k);
    for (int i = 0; i < nModes_; ++i) {
        // Scaling from the tuned frequencies, not the current centres, keeps repeated calls from
        // compounding.
        centerFreqs_[i] = tunedFreqs_[i] * factor;
        coefficient(i, centerFreqs_[i]);
        coeffs_[i][1] = radii_[i] * radii_[i];
    }
}

void Shakers::noteOn(double frequency, double amplitude) {
    // A frequency that is not a number keeps the current kind.
    if (!std::isnan(frequency)) {
        // A note number from the frequency. 440 Hz gives 69.01, and 69 % 32 = 5 loads kind 5. 220
        // Hz gives 57 % 32 = 25, which setupNum turns into kind 0.
        double v = 12.0 * std::log2(frequency / 220.0) + 57.01;
        if (!(v > -1e9)) v = -1e9;  // zero or negative frequencies too
        if (v > 1e9) v = 1e9;
        // The limits above keep the int conversion in range. Negative note numbers give a negative
        // remainder, which also loads kind 0.
        const int k = static_cast<int>(v) % 32;
        if (k != kind_) kind_ = setupNum(k);
    }
    if (!std::isnan(amplitude)) shakeEnergy_ = std::fmin(2000.0, shakeEnergy_ + 200.0 * amplitude);
    // Each note adds one tooth to a ratchet.
    if (isRatchet(kind_)) ++ratchetCount_;
}

void Shakers::noteOff(double amplitude) {
    (void) amplitude;
    // commonTick, tbambTick and the water path return 0 once the energy is at or below 0.3, so
    // every kind but the ratchets goes silent at once.
    shakeEnergy_ = 0.0;
    if (isRatchet(kind_)) ratchetCount_ = 0;
}

double Shakers::resonate() {
    // Shifts the two-sample history of the summed output, which the output taps read below.
    z_[2] = z_[1];
    z_[1] = z_[0];
    z_[0] = 0.0;
    for (int i = 0; i < nModes_; ++i) {
        const double y = inputs_[i] - coeffs_[i][0] * outputs_[i][0] - coeffs_[i][1] * outputs_[i][1];
        outputs_[i][1] = outputs_[i][0];
        outputs_[i][0] = y;
        // After the shift, outputs_[i][1] holds the previous sample's y, so the sum lags the
        // resonators by one sample.
        z_[0] += gains_[i] * outputs_[i][1];
    }
    // The kind's three taps applied to the sum and its two predecessors. Clamping at ±10000 before
    // scaling by 0.0001 keeps the result within ±1.
    double data = a_[0] * z_[0] + a_[1] * z_[1] + a_[2] * z_[2];
    if (data > 10000.0) data = 10000.0;
    if (data < -10000.0) data = -10000.0;
    return 0.0001 * data;
}

double Shakers::commonTick() {
    // At or below this energy the model is silent.
    if (shakeEnergy_ <= 0.3) return 0.0;
    shakeEnergy_ *= systemDecay_;
    // The chance of a collision is about nObjects/1024 per sample: about 2.4 % for 25 objects, and
    // every sample once there are 1024 or more.
    if (nObjects_ > 1024.0 * draw() * kScale) {
        sndLevel_ += shakeEnergy_;
        // Flagged modes are retuned to their centre ±spread on each collision. A spread of 0.2
        // allows up to 20 % either way.
        for (int i = 0; i < nModes_; ++i)
            if (randomize_[i]) coefficient(i, centerFreqs_[i] * (1.0 + freqRand_[i] * noise()));
    }
    // Every resonator receives the same noise sample, scaled by the sound level.
    const double input = sndLevel_ * noise();
    for (int i = 0; i < nModes_; ++i) inputs_[i] = input;
    sndLevel_ *= soundDecay_;
    return resonate();
}

double Shakers::tbambTick() {
    if (shakeEnergy_ <= 0.3) return 0.0;
    shakeEnergy_ *= systemDecay_;
    // Without a collision, the mode struck last by any instance keeps ringing.
    int which = g_which.load(std::memory_order_relaxed);
    if (nObjects_ > 1024.0 * draw() * kScale) {
        sndLevel_ += shakeEnergy_;
        // Picks one of the seven modes and publishes it for later samples and other instances.
        which = pickMode(draw(), 7);
        g_which.store(which, std::memory_order_relaxed);
    }
    for (int i = 0; i < nModes_; ++i) inputs_[i] = 0.0;
    // Only the chosen mode is excited; the rest only ring down.
    if (which < nModes_) inputs_[which] = sndLevel_ * noise();
    sndLevel_ *= soundDecay_;
    return resonate();
}

double Shakers::wuterTick() {
    // Each drop's base frequency is 600 times its mode's centre, ±150 Hz.
    static const double kCentre[3] = {0.75, 1.0, 1.25};
    shakeEnergy_ *= systemDecay_;
    // The chance of a drop is about nObjects/32767 per sample: about 0.03 % for kind 4's 10
    // objects.
    if (collides(32767.0f)) {
        sndLevel_ = shakeEnergy_;
        const int j = pickMode(draw(), 3);
        // A drop retunes one of the three modes and gives it a fresh gain from 0 to 1.
        tunedFreqs_[j] = 600.0 * (kCentre[j] + 0.25 * noise());
        gains_[j] = std::fabs(noise());
    }
    for (int i = 0; i < 3; ++i) {
        // Each mode's gain decays by its radius every sample; while it stays above 0.001 its pitch
        // rises by 0.01 % per sample.
        gains_[i] *= radii_[i];
        if (gains_[i] > 0.001) {
            tunedFreqs_[i] *= 1.0001;
            coefficient(i, tunedFreqs_[i]);
        }
    }
    sndLevel_ *= soundDecay_;
    const double x = sndLevel_ * noise();
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double y = gains_[i] * x - coeffs_[i][0] * outputs_[i][0] - coeffs_[i][1] * outputs_[i][1];
        outputs_[i][1] = outputs_[i][0];
        outputs_[i][0] = y;
        s += gains_[i] * y;
    }
    z_[2] = z_[1];
    z_[1] = z_[0];
    // The output is the difference between this sample and the one two samples earlier.
    z_[0] = 4.0 * s;
    return z_[2] - z_[0];
}

double Shakers::ratchetTick() {
    // The chance of a click is about nObjects/1024 per sample, 1/8 for 128 objects. The click's
    // size follows the current tooth position.
    if (collides(1024.0f)) sndLevel_ += 512.0 * ratchet_ * totalEnergy_;
    const double x = noise() * ratchet_ * sndLevel_;
    sndLevel_ *= soundDecay_;
    for (int i = 0; i < 2; ++i) {
        const double y = x - coeffs_[i][0] * outputs_[i][0] - coeffs_[i][1] * outputs_[i][1];
        outputs_[i][1] = outputs_[i][0];
        outputs_[i][0] = y;
    }
    z_[2] = z_[1];
    z_[1] = z_[0];
    // Only modes 0 and 1 are used, matching the two modes both ratchet kinds load.
    z_[0] = gains_[0] * outputs_[0][1] + gains_[1] * outputs_[1][1];
    return z_[0] - z_[2];
}

double Shakers::tick() {
    double out;
    // The tuned kind is checked first; ratchets then go to their own path.
    if (kind_ == 22) {
        out = tbambTick();
    } else if (isRatchet(kind_)) {
        if (ratchetCount_ <= 0) {
            out = 0.0;
        } else {
            // ratchet_ falls by the step plus a term that grows with its own last value. When it
            // drops below 0, it restarts at 1 and one tooth is spent.
            ratchet_ -= ratchetDelta_ + 0.002 * totalEnergy_;
            if (ratchet_ < 0.0) {
                ratchet_ = 1.0;
                --ratchetCount_;
            }
            totalEnergy_ = ratchet_;
            // Scaled here, not clamped as resonate() does.
            out = 0.0001 * ratchetTick();
        }
    } else if (kind_ == 4) {
        // The water path skips all work below the energy threshold.
        out = shakeEnergy_ > 0.3 ? 0.0001 * wuterTick() : 0.0;
    } else {
        out = commonTick();
    }
    lastOutput_ = out;
    return out;
}

void Shakers::controlChange(int number, double value) {
    (void) number;
    // The control number is ignored; values are only checked against 0 to 128.
    const double norm = value / 128.0;
    if (norm < 0.0)
        Toolkit::advise("Shakers", "Control value less than zero!");
    else if (norm > 1.0)
        Toolkit::advise("Shakers", "Control value greater than 128.0!");
}
