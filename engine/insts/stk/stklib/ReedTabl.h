// Reed transmission: a straight line in the pressure difference, limited to
// [-1, 1].
#pragma once

#include "Toolkit.h"

class ReedTabl final : public Toolkit {
public:
    ReedTabl() = default;
    ~ReedTabl() override = default;

    // The reed's rest position: the transmission at zero difference.
    void setOffset(double offset) { offset_ = offset; }
    // The reed's stiffness: transmission per unit of pressure difference.
    void setSlope(double slope) { slope_ = slope; }

    double tick(double difference) {
        double y = offset_ + slope_ * difference;
        if (y > 1.0) y = 1.0;
        if (y < -1.0) y = -1.0;
        lastOutput_ = y;
        return y;
    }
    double lastOut() const { return lastOutput_; }

private:
    double offset_ = 0.6;
    double slope_ = -0.8;
    double lastOutput_ = 0.0;
};
