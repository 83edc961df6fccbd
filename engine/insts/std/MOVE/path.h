// The trajectory MOVE notes follow, set by score functions before the notes
// and copied by each note at set-up (parsing thread only).
#pragma once

#include "instfuncs.h"

constexpr int kPathPoints = 4096;

struct PathSetup {
    const double *rho = nullptr;    // distance in feet, or x
    const double *theta = nullptr;  // radians clockwise from the front, or y
    bool cartesian = false;
    double mindiff = 0.0;  // seconds between position updates; 0: default
};

PathSetup currentPath();
