/*
 * Banded waveguide model. Presets fill each mode's frequency ratio, loop gain and excitation
 * weight, and setFrequency turns these into a delay length and band-pass tuning per mode, dropping
 * modes too short to fit. noteOn tunes, then either fills the lines once (pluck) or sets the bow
 * speed that tick scales its input by. The constructor and setPreset both end in setFrequency, so
 * delays and filters follow the current ratios. setFrequency also restores the unscaled preset
 * gains that setModeResonance had scaled.
 */
#include "BandedWG.h"

#include <cmath>

#include "Toolkit.h"
#include "windutil.h"

namespace {

constexpr double kMaxFrequency = 1568.0;

struct Preset {
    int modes;
    double ratios[BandedWG::kMaxModes];
    double gains[BandedWG::kMaxModes];
    double excitation[BandedWG::kMaxModes];
};

// Presets 0 to 2: the gains are powers of a loss per mode, filled in below.
const Preset kTibetanBowl = {12,
                             {0.996108344, 1.0038916562, 2.979178, 2.99329767, 5.704452, 5.704452, 8.9982,
                              9.01549726, 12.83303, 12.807382, 17.2808219, 21.97602739726},
                             {0.999925960128219, 0.999925960128219, 0.999982774366897, 0.999982774366897, 1.0,
                              1.0, 1.0, 1.0, 0.999965497558225, 0.999965497558225, 1.0, 1.0},
                             {1.1900357, 1.1900357, 1.0914886, 1.0914886, 4.2995041, 4.2995041, 4.0063034,
                              4.0063034, 0.7063034, 0.7063034, 5.7063034, 5.7063034}};

const double kUniformBar[] = {1.0, 2.756, 5.404, 8.933};
const double kTunedBar[] = {1.0, 4.019839142, 10.7184986595, 18.0697050938};
const double kGlassHarmonica[] = {1.0, 2.32, 4.25, 6.63, 9.38};

// A double for a count or offset: NaN and anything past +-1e9 held inside.
int toInt(double x) {
    // NaN fails every comparison, so x != x picks 0 for it; finite values at or below -1e9 give
    // -1e9.
    if (!(x > -1e9)) return x != x ? 0 : -1000000000;
    if (x > 1e9) return 1000000000;
    return static_cast<int>(x);
}

}  // namespace

BandedWG::BandedWG() {
    bowTable_.setSlope(3.0);
    for (int i = 0; i < 4; ++i) {
        ratios_[i] = kUniformBar[i];
        // Loop gains fall per mode: 0.9, 0.81, 0.729, 0.6561.
        baseGains_[i] = std::pow(0.9, i + 1);
        gains_[i] = baseGains_[i];
        excitation_[i] = 1.0;
    }
    setFrequency(220.0);
}

void BandedWG::setPreset(int preset) {
    const double *ratios = nullptr;
    double loss = 0.999;
    switch (preset) {
    case 1:
        presetModes_ = 4, ratios = kTunedBar;
        break;
    case 2:
        presetModes_ = 5, ratios = kGlassHarmonica;
        break;
    case 3:
        // ratios stays null here, so the loop below takes ratios, gains and weights from the bowl
        // table.
        presetModes_ = kTibetanBowl.modes;
        break;
    default:
        presetModes_ = 4, ratios = kUniformBar, loss = 0.9;
        break;
    }
    for (int i = 0; i < presetModes_; ++i) {
        if (ratios) {
            ratios_[i] = ratios[i];
            baseGains_[i] = std::pow(loss, i + 1);
            excitation_[i] = 1.0;
        } else {
            ratios_[i] = kTibetanBowl.ratios[i];
            baseGains_[i] = kTibetanBowl.gains[i];
            excitation_[i] = kTibetanBowl.excitation[i];
        }
        gains_[i] = baseGains_[i];
    }
    activeModes_ = presetModes_;
    setFrequency(baseFrequency_);
}

void BandedWG::setFrequency(double frequency) {
    if (std::isnan(frequency)) return;
    if (frequency <= 0.0) {
        Toolkit::advise("BandedWG", "setFrequency parameter is less than or equal to zero!");
        frequency = 220.0;
    } else if (frequency > kMaxFrequency) {
        frequency = kMaxFrequency;
    }
    // The frequency in use is the one kept: the length below divides by it.
    baseFrequency_ = frequency;
    const double rate = Toolkit::sampleRate();
    // At 44,100 Hz this is 1 - 100.53 / 44,100, about 0.99772; it is the same for every mode.
    radius_ = 1.0 - 100.53096491488 / rate;
    if (radius_ < 0.0) radius_ = 0.0;
    for (int i = 0; i < presetModes_; ++i) {
        // At 44,100 Hz and 220 Hz the first mode is 200 samples. At 1,568 Hz the glass harmonica's
        // fifth ratio gives 28.125 / 9.38, about 2.998, truncated to 2, so only four modes sound.
        const int length = toInt(rate / baseFrequency_ / ratios_[i]);
        if (length < 3) {
            activeModes_ = i;
            break;
        }
        delays_[i].setDelay(length);
        gains_[i] = baseGains_[i];
        bandpass_[i].setResonance(baseFrequency_ * ratios_[i], radius_, true);
    }
}

void BandedWG::setStrikePosition(double position) {
    if (!std::isnan(position)) strikePosition_ = toInt(delays_[0].getDelay() * position * 0.5);
}

void BandedWG::pluck(double amplitude) {
    if (activeModes_ <= 0) return;
    // The last active mode has the highest ratio, so its line is the shortest.
    const double shortest = delays_[activeModes_ - 1].getDelay();
    for (int i = 0; i < activeModes_; ++i) {
        // Each line is at most 4,095 samples and the shortest at least 3.
        const int count = toInt(delays_[i].getDelay() / shortest);
        const double sample = excitation_[i] * amplitude / activeModes_;
        for (int k = 0; k < count; ++k) delays_[i].tick(sample);
    }
}

void BandedWG::noteOn(double frequency, double amplitude) {
    setFrequency(frequency);
    // The mode is whatever setPluck or setBowPressure last chose.
    if (pluck_)
        pluck(amplitude);
    else
        maxVelocity_ = 0.03 + 0.1 * amplitude;
}

void BandedWG::controlChange(int number, double value) { windutil::checkControl("BandedWG", number, value); }

void BandedWG::setBowPressure(double pressure) {
    if (std::isnan(pressure)) return;
    if (pressure == 0.0) {
        pluck_ = true;
    } else {
        pluck_ = false;
        // Pressure 1 gives slope 1 and pressure 0.5 gives 5.5.
        bowTable_.setSlope(10.0 - 9.0 * pressure);
    }
}

void BandedWG::setModeResonance(double resonance) {
    if (std::isnan(resonance)) return;
    // Resonance 1 gives about 1.0 and resonance 0 gives 0.9.
    baseGain_ = 0.1 * resonance + 0.8999999999999999;
    for (int i = 0; i < activeModes_; ++i) gains_[i] = baseGain_ * baseGains_[i];
}

void BandedWG::clear() {
    for (int i = 0; i < activeModes_; ++i) {
        delays_[i].clear();
        bandpass_[i].clear();
    }
}
