// PLACE: a mono input at a fixed point of the room, in polar form (distance,
// degrees clockwise from the front) or cartesian (x, y in feet).
#pragma once

#include "BASE.h"

class PLACE : public BASE {
public:
    PLACE();
    int configure() override;

protected:
    ~PLACE() override = default;
    int localInit(double p[], int n) override;
    int finishInit(double rvbTime, double *ringDown) override;
    int updatePosition(long long /*cursor*/) override { return _longestTap; }
    void get_tap(long long cursor, int r, int path, int n) override;
};
