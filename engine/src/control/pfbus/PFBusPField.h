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
    // What the bus has been fed so far (PFBusData::fedRange).
    ValueRange valueRange() const override;
    int bus() const { return _bus; }

protected:
    ~PFBusPField() override = default;

private:
    int _bus;
};
