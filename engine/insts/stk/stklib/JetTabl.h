// Jet transfer: a cubic in the pressure difference, limited to [-1, 1].
#pragma once

#include "Toolkit.h"

class JetTabl final : public Toolkit {
public:
    JetTabl() = default;
    ~JetTabl() override = default;

    double tick(double difference) {
        double y = difference * (difference * difference - 1.0);
        if (y > 1.0) y = 1.0;
        if (y < -1.0) y = -1.0;
        lastOutput_ = y;
        return y;
    }
    double lastOut() const { return lastOutput_; }

private:
    double lastOutput_ = 0.0;
};
