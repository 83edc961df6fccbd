// The path that timeset calls lay down for the next MROOM note: up to 100
// points (time, x, y), process-wide. Written by timeset and taken (and
// emptied) by MROOM's init, both on the parsing thread.
#pragma once

#include "instfuncs.h"

namespace mroom {

constexpr int kMaxPoints = 100;

struct Path {
    int count = 0;
    float time[kMaxPoints];
    float x[kMaxPoints];
    float y[kMaxPoints];
};

Path &path();

}  // namespace mroom
