/*
 * Scales rand() into a float range, and finds the executable's folder through /proc/self/exe,
 * falling back to the working directory.
 */
#include "ofUtils.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

float ofw::scaleRandom(double unit, float max) {
    float v = static_cast<float>(unit * max);
    // nextafter towards 0 gives the largest float below max. A unit just under 1 times 20 rounds
    // to 20.0f, and this turns it into 19.999998.
    if (max > 0 && v >= max) v = std::nextafter(max, 0.0f);
    return v;
}

// Dividing by RAND_MAX + 1.0 in double keeps unit below 1 without integer overflow.
float ofRandom(float max) { return ofw::scaleRandom(std::rand() / (RAND_MAX + 1.0), max); }

std::string ofFilePath::getCurrentWorkingDirectory() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) {
        char *cwd = getcwd(buf.data(), buf.size());
        return cwd ? std::string(cwd) : std::string(".");
    }
    std::string path(buf.data(), static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // An executable directly under the root gives "/" rather than an empty string.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
