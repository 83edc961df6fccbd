// MOVE: a mono input travelling along the path set beforehand by path,
// cpath, param or cparam, its paths recomputed at regular steps and read
// with a sliding delay, so the travel is heard in time and pitch.
#pragma once

#include <vector>

#include "BASE.h"
#include "path.h"

class MOVE : public BASE {
public:
    MOVE();

protected:
    ~MOVE() override = default;
    int localInit(double p[], int n) override;
    int finishInit(double rvbTime, double *ringDown) override;
    int updatePosition(long long cursor) override;
    void get_tap(long long cursor, int r, int path, int n) override;

private:
    std::vector<double> _rho, _theta;  // the path, copied at set-up
    float _rhoRecord[2] = {}, _thetaRecord[2] = {};
    bool _cartesian = false;
    double _lastA = -100000.0, _lastB = 0.0;
    int _period = kMaxChunk;  // frames between position updates
    int _countdown = 0;
    double _oldDelay[2][kPaths];  // delay used at the previous step
};
