/*
 * Scatters twelve reflection points over the room with crandom, adds the source as the thirteenth,
 * and turns each point's path to a listener at (length / 2, 0) into a delay, a stereo location and
 * an amplitude. The results go into the shared Setup, are printed as a table for the caller, and
 * are then marked ready for ROOM.
 */
#include "roomset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "message.h"
#include "ugens.h"

namespace room {

Setup &setup() {
    // A function-local static, so there is one Setup for the process and its ready flag starts
    // false.
    static Setup s;
    return s;
}

}  // namespace room

namespace {

constexpr double kSpeedOfSound = 1087.0;  // feet per second

struct Point {
    double x, y;
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

double roomset(float *p, int n, double * /*pp*/) {
    if (n < 9) return die("roomset", "Not enough args.");
    // Each wall enters as -log2(a), which divides the scatter's exponents:
    // it must be a finite positive number other than 1.
    for (int i = 4; i < 8; ++i)
        if (!std::isfinite(p[i]) || p[i] <= 0.0f || p[i] == 1.0f)
            return die("roomset", "Wall coefficients must be positive and not 1.");

    const double length = p[0], width = p[1];
    const Point source = {p[2] * length, p[3] * width};
    const Point listener = {length / 2.0, 0.0};
    double c[8];
    // Walls of 0.5 each give c = 1, so every exponent below is 1 and each pair's points lie on y =
    // x before scaling.
    for (int i = 4; i < 8; ++i) c[i] = -std::log2(static_cast<double>(p[i]));

    Point pt[room::kTaps];
    float v = (n > 9 && p[9] != 0.0f) ? p[9] : 0.3f;
    for (int h = 0; h < 2; ++h) {
        double u[6];
        for (double &value : u) {
            v = crandom(v);
            value = (1.0 - v) / 2.0 + h / 2.0;
        }
        pt[h] = {u[0], std::pow(u[0], c[5] / c[4])};
        pt[4 + h] = {u[1], std::pow(u[1], c[7] / c[6])};
        pt[2 + h] = {std::pow(u[2], c[4] / c[5]), u[2]};
        pt[6 + h] = {std::pow(u[3], c[6] / c[7]), u[3]};
        pt[8 + h] = {u[4], 0.0};
        pt[10 + h] = {u[5], 0.0};
    }
    for (int k = 0; k < 12; ++k) {
        // Taps 0-3 and 8-9 fall in the left half, x from 0 to length / 2; the others map 0 to the
        // far wall and 1 to the middle; taps 8-11 keep y = 0, on the listener's wall.
        if (k < 4 || k == 8 || k == 9)
            pt[k].x *= length / 2.0;
        else
            pt[k].x = (1.0 - pt[k].x / 2.0) * length;
        if (k < 8) pt[k].y *= width;
    }
    pt[12] = source;

    room::Setup &s = room::setup();
    double delay[room::kTaps];
    double sum = 0.0;
    for (int k = 0; k < room::kTaps; ++k) {
        const double toListener = distance(pt[k], listener);
        const double path = toListener + distance(pt[k], source);
        delay[k] = path / kSpeedOfSound;
        // A point straight above the listener, like the source of a centred room, gives acos(0) /
        // pi = 0.5, an even split.
        const double location =
            std::acos(std::min(1.0, -(pt[k].x - length / 2.0) / toListener)) / 3.141592654;
        s.location[k] = static_cast<float>(location);
        s.amplitude[k] =
            static_cast<float>(std::pow(2.0, p[8]) / std::pow(path, p[8]) * 100.0) * boost(s.location[k]);
        sum += s.amplitude[k];
    }
    std::printf(" x-loc   y-loc   delay    sloc     amp\n");
    for (int k = 0; k < room::kTaps; ++k) {
        s.amplitude[k] = static_cast<float>(s.amplitude[k] / sum);
        // Taken relative to the direct path, so tap 12 is 0 and, by the triangle inequality, no
        // reflection comes out negative.
        s.delay[k] = static_cast<float>(delay[k] - delay[12]);
        std::printf("%7.2f %7.2f  %6.5f  %6.5f  %6.5f\n", pt[k].x, pt[k].y, s.delay[k], s.location[k],
                    s.amplitude[k]);
    }
    std::fflush(stdout);
    s.ready = true;
    return 0.0;
}
