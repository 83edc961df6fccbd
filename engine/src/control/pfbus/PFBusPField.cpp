/*
 * Binds a field to a bus: constructing connects it, and each read advances it.
 */
#include "PFBusPField.h"

#include "PFBusData.h"

PFBusPField::PFBusPField(int bus, double defaultValue) : RTNumberPField(0.0), _bus(bus) {
    PFBusData::connect(bus, defaultValue);
}

double PFBusPField::doubleValue(double) const { return PFBusData::evaluate(_bus); }
