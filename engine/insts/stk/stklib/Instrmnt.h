// Base of every sound model: the operations an instrument drives.
#pragma once

#include "Toolkit.h"

class Instrmnt : public Toolkit {
public:
    Instrmnt() = default;
    ~Instrmnt() override = default;

    // Frequency in Hz, amplitude 0 to 1.
    virtual void noteOn(double frequency, double amplitude) = 0;
    virtual void noteOff(double amplitude) = 0;
    // Models without a tunable pitch keep the base, which only advises.
    virtual void setFrequency(double frequency);
    virtual double tick() = 0;
    virtual void controlChange(int number, double value) {
        (void) number;
        (void) value;
    }

    double lastOut() const { return lastOutput_; }

protected:
    double lastOutput_ = 0.0;
};
