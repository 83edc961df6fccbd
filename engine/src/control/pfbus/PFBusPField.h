// A field that reads a parameter-field bus.
#pragma once

#include "PField.h"

class PFBusPField : public RTNumberPField {
public:
    // Connects `bus` (0 .. 1023) and gives it `defaultValue`.
    PFBusPField(int bus, double defaultValue);
    using RTNumberPField::doubleValue;
    // Advances the bus's curve, if one is drawn, and returns its value.
    double doubleValue(double) const override;
    double doubleValue(int) const override { return doubleValue(0.0); }
    // Unknown: a later text may connect the bus again or draw a curve on it
    // while notes read it, with any values.
    ValueRange valueRange() const override { return ValueRange::unknown(); }
    int bus() const { return _bus; }

protected:
    ~PFBusPField() override = default;

private:
    int _bus;
};
