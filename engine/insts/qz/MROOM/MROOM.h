// MROOM: a source moving on the timeset path inside a rectangular room,
// heard at two ears through its direct paths and four first-order wall
// reflections per ear, recomputed as it moves, with a Schroeder reverberator
// per channel fed by the reflections. Stereo output only.
#pragma once

#include <vector>

#include "BufferTally.h"
#include "QzInstrument.h"

class MROOM : public QzInstrument {
public:
    static constexpr int kPathPoints = 512;
    static constexpr int kTaps = 10;

    MROOM();
    int init(double p[], int n) override;
    int configure() override { return configureInput(); }
    int run() override;

private:
    struct TapRead {
        bool valid;
        int back;  // whole samples behind the write position
        float frac;
    };

    void placeTaps();
    TapRead tapRead(int k) const;
    float tap(const TapRead &t, int write) const;
    void render(int offset, int count, bool input);

    float _ampMultiplier = 1.0f;
    float _halfWidth = 0.0f, _halfDepth = 0.0f, _reflect = 0.0f, _earOffset = 0.0f;
    double _pathX[kPathPoints] = {};
    double _pathY[kPathPoints] = {};
    float _pathRecord[2] = {0.0f, 0.0f};
    float _delay[kTaps] = {};  // seconds
    float _gain[kTaps] = {};
    TalliedVector<float> _line;
    int _lineLength = 0;  // where the write position wraps
    int _write = 0;
    TalliedVector<float> _reverb[2];
    int _ampPeriod = 0, _ampCountdown = 0;
    int _pathPeriod = 0, _pathCountdown = 0;
};
