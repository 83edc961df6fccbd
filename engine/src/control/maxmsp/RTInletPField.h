// Host inlet values and the fields that read them.
#pragma once

#include <atomic>

#include "PField.h"

constexpr int kNumInlets = 20;

// One value per host inlet; inlet k (1 .. 20) is element k - 1.
extern std::atomic<float> inletvals[kNumInlets];

class RTInletPField : public RTNumberPField {
public:
    // Gives inlet `inlet` (1 .. 20) the value `defaultValue`.
    RTInletPField(int inlet, double defaultValue);
    using RTNumberPField::doubleValue;
    double doubleValue(double) const override {
        return inletvals[_inlet - 1].load(std::memory_order_relaxed);
    }
    double doubleValue(int) const override { return doubleValue(0.0); }
    // Unknown: a field made later on the same inlet gives it a new value
    // while notes read it.
    ValueRange valueRange() const override { return ValueRange::unknown(); }

protected:
    ~RTInletPField() override = default;

private:
    int _inlet;
};
