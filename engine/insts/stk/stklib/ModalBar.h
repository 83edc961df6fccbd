// A struck bar: four modes tuned, damped and weighted by one of nine presets,
// with three mode gains set by where the bar is struck.
#pragma once

#include "Modal.h"

class ModalBar final : public Modal {
public:
    // Preset 0 at a base of 440 Hz.
    ModalBar();
    ~ModalBar() override = default;

    // Any integer; taken modulo 9 into 0 to 8.
    void setPreset(int preset);
    // Kept for the instrument's call order; the bar's tone does not depend on
    // it (the strike amplitude carries the hardness).
    void setStickHardness(double hardness);
    // Position along the bar, 0 to 1 (limited with advice).
    void setStrikePosition(double position);
    // Control value 0 to 128; only checked, nothing is controlled.
    void controlChange(int number, double value) override;
};
