#pragma once

#include <string>

// A value in [0, max), never max, from rand(); rand is seeded once by
// ofSetupOpenGL.
float ofRandom(float max);

namespace ofw {
// The scaling behind ofRandom: unit in [0, 1) to [0, max). Rounding to single
// precision could reach max from just below it; the result is kept under it.
float scaleRandom(double unit, float max);
}  // namespace ofw

class ofFilePath {
public:
    // The folder holding the running executable, without a trailing slash.
    static std::string getCurrentWorkingDirectory();
};
