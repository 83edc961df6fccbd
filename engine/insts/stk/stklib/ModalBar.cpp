#include "ModalBar.h"

#include <cmath>

#include "Toolkit.h"

namespace {
// Per preset: ratios, radii and gains of modes 0 to 3, an unused value, the
// strike position, the direct gain and a zero pad. A negative ratio is a
// fixed frequency in Hz.
constexpr double kPresets[9][16] = {
    {1.0, 3.99, 10.65, -2443.0, 0.9996, 0.9994, 0.9994, 0.999, 0.04, 0.01, 0.01, 0.008, 0.429688, 0.445312,
     0.09375, 0.0},
    {1.0, 2.01, 3.9, 14.37, 0.99995, 0.99991, 0.99992, 0.9999, 0.025, 0.015, 0.015, 0.015, 0.390625, 0.570312,
     0.078125, 0.0},
    {1.0, 4.08, 6.669, -3725.0, 0.999, 0.999, 0.999, 0.999, 0.06, 0.05, 0.03, 0.02, 0.609375, 0.359375,
     0.140625, 0.0},
    {1.0, 2.777, 7.378, 15.377, 0.996, 0.994, 0.994, 0.99, 0.04, 0.01, 0.01, 0.008, 0.460938, 0.375, 0.046875,
     0.0},
    {1.0, 2.777, 7.378, 15.377, 0.99996, 0.99994, 0.99994, 0.9999, 0.02, 0.005, 0.005, 0.004, 0.453125, 0.25,
     0.101562, 0.0},
    {1.0, 1.777, 2.378, 3.377, 0.996, 0.994, 0.994, 0.99, 0.04, 0.01, 0.01, 0.008, 0.3125, 0.445312, 0.109375,
     0.0},
    {1.0, 1.004, 1.013, 2.377, 0.9999, 0.9999, 0.9999, 0.999, 0.02, 0.005, 0.005, 0.004, 0.398438, 0.296875,
     0.070312, 0.0},
    {1.0, 4.0, -1320.0, -3960.0, 0.9996, 0.999, 0.9994, 0.999, 0.04, 0.01, 0.01, 0.008, 0.453125, 0.453125,
     0.070312, 0.0},
    {1.0, 1.217, 1.475, 1.729, 0.999, 0.999, 0.999, 0.999, 0.03, 0.03, 0.03, 0.03, 0.390625, 0.570312,
     0.078125, 0.0},
};
constexpr int kPresetCount = 9;

// pi to the precision the strike-position gains are defined with.
constexpr double kPi = 3.14159265359;
}  // namespace

ModalBar::ModalBar() : Modal(4) { setPreset(0); }

void ModalBar::setPreset(int preset) {
    // A negative number wraps into the table too, rather than reading before it.
    int row = preset % kPresetCount;
    if (row < 0) row += kPresetCount;
    const double *p = kPresets[row];
    for (int i = 0; i < 4; ++i) {
        setRatioAndRadius(i, p[i], p[4 + i]);
        setModeGain(i, p[8 + i]);
    }
    masterGain_ = 0.1 + 1.8 * stickHardness_;
    setStrikePosition(p[13]);
    directGain_ = p[14];
}

void ModalBar::setStickHardness(double hardness) {
    (void) hardness;
    masterGain_ = 0.1 + 1.8 * stickHardness_;
}

void ModalBar::setStrikePosition(double position) {
    double p = position;
    if (p < 0.0) {
        Toolkit::advise("ModalBar", "setStrikePositions parameter is less than zero!");
        p = 0.0;
    } else if (p > 1.0) {
        Toolkit::advise("ModalBar", "setStrikePosition parameter is greater than 1.0!");
        p = 1.0;
    } else if (std::isnan(p)) {
        // NaN gains would stay in the resonators for good: keep the last position.
        Toolkit::advise("ModalBar", "setStrikePosition parameter is not a number!");
        p = strikePosition_;
    }
    strikePosition_ = p;

    const double x = p * kPi;
    setModeGain(0, 0.12 * std::sin(x));
    setModeGain(1, -0.03 * std::sin(3.9 * x + 0.05));
    setModeGain(2, 0.11 * std::sin(11.0 * x - 0.05));
}

void ModalBar::controlChange(int number, double value) {
    (void) number;
    const double v = value * 0.0078125;
    if (v < 0.0)
        Toolkit::advise("ModalBar", "Control value less than zero!");
    else if (v > 1.0)
        Toolkit::advise("ModalBar", "Control value greater than 128.0!");
}
