/*
 * Holds the shared inlet values; each field's constructor overwrites its inlet's current value.
 */
#include "RTInletPField.h"

std::atomic<float> inletvals[kNumInlets];

RTInletPField::RTInletPField(int inlet, double defaultValue) : RTNumberPField(0.0), _inlet(inlet) {
    inletvals[_inlet - 1].store(static_cast<float>(defaultValue), std::memory_order_relaxed);
}
