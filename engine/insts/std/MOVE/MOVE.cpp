#include "MOVE.h"

#include <algorithm>
#include <cmath>

#include "message.h"
#include "numeric.h"
#include "ugens.h"

namespace {
// Marks a path not read yet: its first step reads at a constant delay.
constexpr double kNoStep = -999999.999999;

// The path comes from the setup functions, not from p-fields.
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},   // p0 output start, s
    {PRead::kAtStart, 0},   // p1 input start, s
    {PRead::kAtStart, 0},   // p2 input duration, s (negative: an end time in the input)
    {PRead::kChanges, 0},   // p3 amplitude
    {PRead::kAtStart, 0},   // p4 separation of the receivers, ft
    {PRead::kAtStart, 0},   // p5 reverberation amplitude
    {PRead::kAtStart, -1},  // p6 input channel; -1: the mean of all
};
}  // namespace

MOVE::MOVE() : _rho(kPathPoints, 0.0), _theta(kPathPoints, 0.0) {
    declare(kFields);
    for (auto &row : _oldDelay)
        for (double &d : row) d = kNoStep;
}

int MOVE::localInit(double p[], int n) {
    if (n < 6) return die(name(), "Wrong number of args.");
    _separation = p[4];
    if (capAbove("Separation (p4)", std::fabs(_separation), kMaxSeparationFeet, "feet") == -1) return -1;
    _rvbAmp = static_cast<float>(p[5]);
    _inchanOrMean = saturate_int(field(p, 6));
    const PathSetup path = currentPath();
    std::copy(path.rho, path.rho + kPathPoints, _rho.begin());
    std::copy(path.theta, path.theta + kPathPoints, _theta.begin());
    _cartesian = path.cartesian;
    if (path.mindiff > 0.0) {
        const double frames = path.mindiff * SR + 0.5;
        // Below half a sample the step would be 0 frames and never advance.
        const int l = frames >= 1.0 ? saturate_int(frames) : 1;
        if (l > kMaxChunk) {
            int m = 2;
            while (l / m > kMaxChunk) ++m;
            _chunk = l / m;
            _period = m * (l / m);
        } else {
            _chunk = _period = l;
        }
    }
    double dur = p[2];
    if (dur < 0.0) dur = -dur - p[1];
    tableset(SR, static_cast<float>(dur), kPathPoints, _rhoRecord);
    tableset(SR, static_cast<float>(dur), kPathPoints, _thetaRecord);
    return 0;
}

int MOVE::finishInit(double rvbTime, double *ringDown) {
    *ringDown = rvbTime;
    _longestTap = updatePosition(0);
    if (_longestTap < 0) return die(name(), "roomtrig failed.");
    return 0;
}

int MOVE::updatePosition(long long cursor) {
    const int at = static_cast<int>(std::min<long long>(cursor, 0x7fffffff));
    const double a = tablei(at, _rho.data(), _rhoRecord);
    const double b = tablei(at, _theta.data(), _thetaRecord);
    _countdown -= _chunk;
    if (_countdown > 0) return _longestTap;
    if (a == _lastA && b == _lastB) return _longestTap;
    if (roomtrig(a, b, _separation, _cartesian) != 0) return -1;
    _longestTap = tap_set();
    airfil_set(cursor == 0);
    if (_earMode)
        earfil_set(cursor == 0);
    else
        mike_set();
    _lastA = a;
    _lastB = b;
    _countdown = _period;
    return _longestTap;
}

void MOVE::get_tap(long long cursor, int r, int path, int n) {
    double *buf = _paths[r][path].buf;
    const double D = _paths[r][path].delay;
    const double change = _oldDelay[r][path] == kNoStep ? 0.0 : D - _oldDelay[r][path];
    _oldDelay[r][path] = D;
    const double size = _tapSize;
    double pos = static_cast<double>(cursor % _tapSize) - D;
    pos = std::fmod(pos, size);
    if (pos < 0.0) pos += size;
    const double advance = 1.0 - change / n;
    for (int k = 0; k < n; ++k) {
        int i = static_cast<int>(pos);
        if (i >= _tapSize) i -= _tapSize;  // rounding at the top of the line
        const int next = i + 1 == _tapSize ? 0 : i + 1;
        buf[k] = _tapLine[i] + (pos - i) * (_tapLine[next] - _tapLine[i]);
        pos += advance;
        // A fast approach or retreat may step further than the line is long.
        if (pos >= size || pos < 0.0) {
            pos = std::fmod(pos, size);
            if (pos < 0.0) pos += size;
        }
    }
}

Instrument *makeMOVE() {
    MOVE *inst = new MOVE();
    inst->set_bus_config("MOVE");
    return inst;
}
