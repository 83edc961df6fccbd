// FREEVERB: one or two input channels through a stereo room model (parallel
// damped combs, series allpasses, a pre-delay), with room size, damping,
// dry and wet levels and width that may move during the note, and a
// ring-down after the input ends.
#pragma once

#include "QzInstrument.h"
#include "revmodel.h"

class FREEVERB : public QzInstrument {
public:
    FREEVERB();
    ~FREEVERB() override;
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    void updateRvb(const double p[]);

    revmodel *_model = nullptr;
    // The values last applied, clamped.
    float _roomSize = 0.0f, _predelay = 0.0f, _damp = 0.0f, _dry = 0.0f, _wet = 0.0f, _width = 0.0f;
    // Each out-of-range warning is given once per note.
    bool _warnRoomSize = true, _warnPredelay = true, _warnDamp = true, _warnDry = true, _warnWet = true,
         _warnWidth = true;
};
