// Stochastic particle-collision percussion: a shake puts energy into a
// system of colliding objects; each collision, drawn at random with a
// probability set by the number of objects, adds to a sound level that
// excites a small bank of two-pole resonators. Twenty-three kinds (0 to 22),
// among them two ratchets (3, 10), water drops (4) and a tuned kind (22)
// whose seven modes are struck one at a time.
#pragma once

#include <cstdint>

#include "Instrmnt.h"

class Shakers final : public Instrmnt {
public:
    static constexpr int kMaxModes = 8;
    static constexpr int kKinds = 23;

    Shakers();
    ~Shakers() override = default;

    // Loads a kind; numbers outside 0 to 22 load kind 0. Returns the kind.
    int setupNum(int kind);
    // Loads the kind and makes it the current one.
    void setShakerType(int kind);

    // Controls taking 0 to 1 (limited to that range; NaN changes nothing).
    void setEnergy(double energy);
    void setDecay(double decay);
    void setNumObjects(double objects);
    void setResonance(double resonance);

    void noteOn(double frequency, double amplitude) override;
    void noteOff(double amplitude) override;
    double tick() override;
    void controlChange(int number, double value) override;

    // The index of a mode chosen by a draw r (0 to 2^31 - 1) among count
    // modes: (int)(count r / 2^31), always 0 to count - 1.
    static int pickMode(uint32_t r, int count);

    int kind() const { return kind_; }
    int modeCount() const { return nModes_; }
    double centerFrequency(int mode) const { return centerFreqs_[mode]; }
    double tunedFrequency(int mode) const { return tunedFreqs_[mode]; }
    double modeGain(int mode) const { return gains_[mode]; }
    double systemDecay() const { return systemDecay_; }
    double numObjects() const { return nObjects_; }
    double shakeEnergy() const { return shakeEnergy_; }

private:
    // A draw from 0 to 2^31 - 1 of the model's own generator.
    uint32_t draw() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    // 2 r / 2^31 - 1 for a fresh draw r.
    double noise() { return 2.0 * draw() * kScale - 1.0; }
    // True when the object count exceeds (int)(range r / 2^31) for a fresh
    // draw r, the product taken in single precision.
    bool collides(float range) {
        const float r = static_cast<float>(draw()) * static_cast<float>(kScale);
        return nObjects_ > static_cast<int>(range * r);
    }

    double commonTick();
    double wuterTick();
    double ratchetTick();
    double tbambTick();
    double resonate();
    void setMode(int i, double frequency, double radius, double gain);
    void coefficient(int i, double frequency);
    void rebuildGains();

    static constexpr double kScale = 1.0 / 2147483648.0;

    uint64_t state_;
    int kind_ = 0;
    int ratchetCount_ = 0;
    int lastRatchetPos_ = 0;
    double shakeEnergy_ = 0.0;
    double inputs_[kMaxModes] = {};
    double outputs_[kMaxModes][2] = {};
    double coeffs_[kMaxModes][2] = {};
    double sndLevel_ = 0.0;
    double baseGain_ = 0.0;
    double gains_[kMaxModes] = {};
    int nModes_ = 0;
    double centerFreqs_[kMaxModes] = {};
    double tunedFreqs_[kMaxModes] = {};
    double radii_[kMaxModes] = {};
    double freqRand_[kMaxModes] = {};
    int randomize_[kMaxModes] = {};
    double soundDecay_ = 0.0;
    double systemDecay_ = 0.0;
    double nObjects_ = 0.0;
    double totalEnergy_ = 0.0;
    double ratchet_ = 0.0;
    double ratchetDelta_ = 0.0005;
    double z_[3] = {};
    double a_[3] = {1.0, 0.0, 0.0};
    double defObjects_[kKinds + 1] = {};
    double defDecays_[kKinds + 1] = {};
    double decayScale_[kKinds + 1] = {};
};
