// Process-wide room settings made by score functions before the notes:
// the room, the microphones and the reverberator's feedback matrix. Written
// and read on the parsing thread only (notes copy them in init).
#pragma once

#include "common.h"
#include "instfuncs.h"

constexpr int kMatrixSize = 12;
constexpr int kMaxSends = 4;  // non-zero entries a matrix row may hold

struct RoomSetup {
    Room room;
    double absorption = 0.0;
    double rvbTime = 0.0;
    double mikeAngle = 0.0;    // radians away from the front
    double mikePattern = 0.0;  // 0 omnidirectional, 1 cosine
    bool useMikes = false;
    double matrix[kMatrixSize][kMatrixSize] = {};
};

// The settings for a new note; -1 when `space` was never called. Fills the
// process-wide matrix from the built-in one first unless a loaded one is in
// use.
int get_setup_params(RoomSetup &out);
