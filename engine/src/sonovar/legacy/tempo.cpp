// The process-wide tempo map.
#include "tempo.h"

#include <cmath>
#include <cstdio>

#include "message.h"

namespace {

// Converts between score beats and seconds through a piecewise tempo map. tempo() checks up to
// kMaxPairs beat/tempo pairs, divides each tempo by BASIS (set earlier by tbase()), and fills
// per-point arrays: xtime holds beats, temp tempos, accel each segment's constant acceleration,
// and rxtime the seconds at each point. time_beat and beat_time find the segment holding their
// argument and solve its motion; until a map is set, both return their input unchanged.
constexpr int kMapSize = 21;
constexpr int kMaxPairs = 10;
// The beat of the closing point, after which the last tempo holds.
constexpr float kForever = 1e10f;

float BASIS = 60;
bool tset = false;
short npts = 0;
float xtime[kMapSize], temp[kMapSize], rxtime[kMapSize], accel[kMapSize];

// Time to cover `db` beats from tempo T under acceleration a.
float segmentTime(float db, float T, float a) {
    if (a == 0) return db / T;
    // Takes the positive root of db = T*t + a*t*t/2; for example T=1, a=4, db=1 gives
    // (sqrt(9)-1)/4 = 0.5.
    return static_cast<float>((std::sqrt(static_cast<double>(T) * T + 2.0 * a * db) - T) / a);
}

}  // namespace

double tbase(float *p, int n, double *) {
    if (n < 1 || !(p[0] > 0)) return die("tbase", "The time base must be greater than zero.");
    BASIS = p[0];
    return 0;
}

double tempo(float *p, int n, double *) {
    if (n == 0) {
        std::printf("n_args = %d\n", 0);
        std::printf("Tempo changes cleared out\n");
        std::fflush(stdout);
        tset = false;
        return -1;
    }
    if (n & 1) return die("tempo", "Incomplete <beat, tempo> pair.");
    // Pairs past kMaxPairs are dropped, so indices stay inside kMapSize.
    const int pairs = n / 2 < kMaxPairs ? n / 2 : kMaxPairs;
    for (int j = 0; j < pairs; ++j) {
        if (!(p[2 * j + 1] > 0)) return die("tempo", "Tempo must be greater than zero.");
        const float before = j == 0 ? 0.0f : p[2 * j - 2];
        if (!(p[2 * j] >= before)) return die("tempo", "Beats must be in ascending order.");
    }

    tset = true;
    for (int i = 0; i < kMapSize; ++i) xtime[i] = temp[i] = rxtime[i] = accel[i] = 0;
    for (int j = 1; j <= pairs; ++j) {
        xtime[j] = p[2 * (j - 1)];
        temp[j] = p[2 * (j - 1) + 1] / BASIS;
    }
    npts = static_cast<short>(pairs + 1);
    xtime[npts] = kForever;
    temp[npts] = temp[npts - 1];
    // Point 0 sits at beat 0 with the first tempo, so that tempo holds until the first given beat.
    temp[0] = temp[1];
    for (int k = 0; k < npts; ++k) {
        const float dx = xtime[k + 1] - xtime[k];
        const float T0 = temp[k], T1 = temp[k + 1];
        // Two points on the same beat make an empty segment, which would otherwise divide by zero.
        if (dx == 0) {
            accel[k] = 0;
            rxtime[k + 1] = rxtime[k];
            continue;
        }
        // T1*T1 = T0*T0 + 2*a*dx, so the tempo changes linearly in time across the segment.
        accel[k] =
            static_cast<float>((static_cast<double>(T1) * T1 - static_cast<double>(T0) * T0) / (2.0 * dx));
        rxtime[k + 1] = rxtime[k] + segmentTime(dx, T0, accel[k]);
    }
    return 0;
}

float time_beat(float beat) {
    if (beat < 0) beat = 0;
    if (!tset) return beat;
    if (beat == 0) return 0;
    // Beats past the closing point stay on the last segment.
    int k = 0;
    while (k < npts - 1 && !(beat <= xtime[k + 1])) ++k;
    return rxtime[k] + segmentTime(beat - xtime[k], temp[k], accel[k]);
}

float beat_time(float time) {
    if (!tset) return time;
    if (!(time > 0)) return 0;
    int k = 0;
    while (k < npts - 1 && !(time <= rxtime[k + 1])) ++k;
    const float dt = time - rxtime[k], a = accel[k], T = temp[k];
    if (a == 0) return xtime[k] + dt * T;
    const float v = dt * a + T;
    // Inverts segmentTime: the tempo reached is v, and the beats covered are (v*v - T*T)/(2a).
    return xtime[k] + (v * v - T * T) / (2 * a);
}
