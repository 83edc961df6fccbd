// PAN: one input channel placed on a stereo output at a pan position that
// may move during the note, with a constant-power or a linear pan law.
#pragma once

#include "QzInstrument.h"

class PAN : public QzInstrument {
public:
    PAN();
    ~PAN() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void doupdate();

    bool _linear = false;
    // The pan the gains were made for: -1 until the first update.
    float _gainPan = -1.0f;
    float _gain[2] = {0.0f, 0.0f};
    Control _panControl;
};
