// White noise, uniform over [-1, 1).
//
// Each source draws from a generator of its own, seeded once from a
// process-wide sequence when it is made: sources made on either thread are
// independent and none shares state with another while it runs.
#pragma once

#include <cstdint>

#include "Toolkit.h"

class Noise final : public Toolkit {
public:
    Noise();
    ~Noise() override = default;

    // One sample 2 r / 2^31 - 1 for r uniform over 0 to 2^31 - 1: never 1.0.
    virtual double tick() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits of a power-of-two congruential generator are its
        // best; the top 31 give r.
        const double r = static_cast<double>(state_ >> 33);
        lastOutput_ = 2.0 * r * (1.0 / 2147483648.0) - 1.0;
        return lastOutput_;
    }
    // Fills the vector with successive samples.
    virtual double *tick(double *vector, unsigned int count);

    double lastOut() const { return lastOutput_; }

private:
    uint64_t state_;
    double lastOutput_ = 0.0;
};
