// Bow friction: the share of the bow-string velocity difference that the
// bow passes on to the string, 1 when stuck, falling off as the string slips.
#pragma once

#include "Toolkit.h"

class BowTabl final : public Toolkit {
public:
    BowTabl() = default;
    ~BowTabl() override = default;

    // Added to the velocity difference before scaling.
    void setOffset(double offset) { offset_ = offset; }
    // Scale of the velocity difference: a steeper slope lets the string slip
    // sooner (a lighter bow).
    void setSlope(double slope) { slope_ = slope; }

    // min(1, (|(difference + offset) slope| + 0.75)^-4).
    double tick(double difference) {
        const double s = (difference + offset_) * slope_;
        const double a = (s < 0.0 ? -s : s) + 0.75;
        const double a2 = a * a;
        double y = 1.0 / (a2 * a2);
        if (y > 1.0) y = 1.0;
        lastOutput_ = y;
        return y;
    }
    double lastOut() const { return lastOutput_; }

private:
    double offset_ = 0.0;
    double slope_ = 0.1;
    double lastOutput_ = 0.0;
};
