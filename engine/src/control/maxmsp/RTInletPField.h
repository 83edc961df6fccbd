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
    // The inlet's value: the embedding interface sets no inlet, so it keeps
    // the default the last field made on it gave.
    ValueRange valueRange() const override {
        return ValueRange::of(inletvals[_inlet - 1].load(std::memory_order_relaxed));
    }

protected:
    ~RTInletPField() override = default;

private:
    int _inlet;
};
