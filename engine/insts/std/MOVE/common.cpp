/*
 * Implements the room model's shared helpers: one-pole path filters with a tiny alternating
 * denormal guard, a prime table used to choose reverberator unit lengths, room sizing (mean free
 * path delay, tap line length, longest possible path), per-path binaural lengths and angles, and
 * an ear-filter FIR whose coefficients are interpolated between 15-degree rows. Filter states and
 * FIR histories live in caller-owned structures, so each path keeps its own memory from chunk to
 * chunk. The two guard offsets are file-wide and flip sign on every sample that any path filters.
 */
#include "common.h"

#include <algorithm>
#include <cmath>

#include "message.h"

const int g_Nterms[kPaths] = {33, 25, 25, 25, 25, 15, 15, 15, 15, 15, 15, 15, 15};
const int g_Group_delay[kPaths] = {17, 13, 13, 13, 13, 8, 8, 8, 8, 8, 8, 8, 8};

namespace {

// Alternating guards keep the recursive filters away from denormal numbers.
float g_airOffset = 1.0e-35f;
float g_wallOffset = -1.0e-35f;

// The offset is added only to the output and never to y, so the guard does not build up in the
// state; because it is passed by reference, its sign carries from one call to the next.
void onePole(double *buf, int n, PathFilter &f, float &offset) {
    double y = f.state;
    for (int i = 0; i < n; ++i) {
        y = y * f.coef + buf[i] * f.gain;
        buf[i] = y + offset;
        offset = -offset;
    }
    f.state = y;
}

struct Primes {
    int list[kPrimes];
    Primes() {
        int count = 0;
        // Trial division tests only the primes already found, up to the square root of c; for c =
        // 9, 2 does not divide it, then 3 does, so 9 is skipped.
        for (int c = 2; count < kPrimes; ++c) {
            bool prime = true;
            for (int k = 0; k < count && list[k] * list[k] <= c; ++k)
                if (c % list[k] == 0) {
                    prime = false;
                    break;
                }
            if (prime) list[count++] = c;
        }
    }
};

}  // namespace

const int *primeTable() {
    // A function-local static, so the 5,000 primes are built on the first call only.
    static const Primes primes;
    return primes.list;
}

// This is a linear search and needs count >= 1; for n = 100 it returns 101, and for n above the
// largest listed prime it returns that largest prime.
int close_prime(int n, int count, const int *primes) {
    for (int i = 0; i < count; ++i)
        if (primes[i] >= n) return primes[i];
    return primes[count - 1];
}

float cycle(float rate, float frequency, int length) { return static_cast<float>(length * frequency / rate); }

void scale(double *buf, int n, double gain) {
    for (int i = 0; i < n; ++i) buf[i] *= gain;
}

void copyBuf(double *dest, const double *src, int n) { std::copy(src, src + n, dest); }

void addBuf(double *dest, const double *src, int n) {
    for (int i = 0; i < n; ++i) dest[i] += src[i];
}

void air(double *buf, int n, PathFilter &f) { onePole(buf, n, f, g_airOffset); }

void wall(double *buf, int n, PathFilter &f) { onePole(buf, n, f, g_wallOffset); }

// The mean free path 4V/S is doubled and divided by the speed of sound. For a 30 x 20 x 10 ft
// room, V = 6000 and S = 2200, giving 21.8 ft, 20.2 ms, and 891 samples at 44,100 Hz.
int MFP_samps(double rate, const Room &room) {
    const double L = room.front - room.back, W = room.right - room.left, H = room.ceiling;
    sonovar_advise(nullptr, "This room is %.1f ft. long,", L);
    sonovar_advise(nullptr, " %.1f ft. wide, & %.1f ft. high.\n", W, H);
    const double volume = L * W * H;
    const double surface = 2.0 * (L * W + L * H + W * H);
    const double delay = 2.0 * (4.0 * volume / surface) / kSpeedOfSound;
    sonovar_advise(nullptr, "The average delay is %.2f ms.\n", 1000.0 * delay);
    return static_cast<int>(rate * delay + 0.5);
}

// Uses the hypotenuse of three times the longer side and the shorter side, plus 32 samples. For 30
// x 20 ft at 44,100 Hz, hypot(90, 20) = 92.2 ft, or 3,796 samples.
int tapLineFor(double rate, const Room &room) {
    const double L = room.front - room.back, W = room.right - room.left;
    return static_cast<int>(rate * std::hypot(3.0 * std::max(L, W), std::min(L, W)) / kSpeedOfSound + 32.0);
}

void unitLengths(int m, int lengths[2][kUnits]) {
    static const double delfac[2][kUnits] = {{0.819, 0.918, 1.0, 1.11, 1.18, 1.279},
                                             {0.811, 0.933, 0.987, 1.13, 1.21, 1.247}};
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < kUnits; ++i)
            lengths[r][i] = close_prime(static_cast<int>(delfac[r][i] * m + 0.5), kPrimes, primeTable());
}

double longestPathIn(const Room &room, double separation) {
    // Mirroring a coordinate s in a wall at w gives 2w - s, so each xs and ys pair (a, b) stands
    // for the image coordinate a + b s. The first pair is the source itself, the next two are
    // single reflections, and the last two are double reflections.
    const double F = 2 * room.front, R = 2 * room.right, B = 2 * room.back, Lf = 2 * room.left;
    // Each image coordinate is affine in the source's, so its magnitude is
    // largest at a wall; x' and y' vary independently.
    auto widest = [](double a, double b, double lo, double hi) {
        return std::max(std::fabs(a + b * lo), std::fabs(a + b * hi));
    };
    const double xs[5][2] = {{0, 1}, {R, -1}, {Lf, -1}, {R - Lf, 1}, {Lf - R, 1}};
    const double ys[5][2] = {{0, 1}, {F, -1}, {B, -1}, {F - B, 1}, {B - F, 1}};
    double longest = 0.0;
    for (const auto &x : xs)
        for (const auto &y : ys)
            longest = std::max(longest, std::hypot(widest(x[0], x[1], room.left, room.right),
                                                   widest(y[0], y[1], room.back, room.front)));
    // A head adds at most h (pi / 2 + 1) to the nearer ear's length.
    return longest + 2.0 * std::fabs(separation) + 1.0;
}

void binaural(double distance, double angle, double x, double y, double separation, double lengths[2],
              double angles[2]) {
    (void) distance;
    // Into 0 to 2 pi in one step: fmod is exact, so an angle within two
    // turns comes out as stepping by whole turns gave it, and a huge one
    // takes no longer.
    auto reduce = [](double a) {
        a = std::fmod(a, 6.2831853);
        if (a < 0.0) a += 6.2831853;
        if (a >= 6.2831853) a -= 6.2831853;
        return a;
    };
    // An angle of exactly 0 stays 0 for both receivers. Otherwise receiver 0 gets the mirrored
    // angle and receiver 1 the angle itself, both reduced.
    angles[0] = angle == 0.0 ? angle : reduce(-angle);
    angles[1] = angle == 0.0 ? angle : reduce(angle);
    const double h = separation / 2.0;
    const double l = std::sqrt(y * y + (x + h) * (x + h));
    const double m = std::sqrt(y * y + (x - h) * (x - h));
    // A separation wider than 0.8 ft, or zero, is treated as two points at -h and +h. A narrower
    // one is treated as a head: the nearer ear gets the straight line and the far ear gets h(b +
    // sin b) more. With h = 0.3 and a = pi/2, that adds 0.77 ft.
    if (separation > 0.8 || separation == 0.0) {
        lengths[0] = l;
        lengths[1] = m;
        return;
    }
    const double a = angles[1];
    if (a <= 1.570796327) {
        lengths[1] = m;
        lengths[0] = m + h * (a + std::sin(a));
    } else if (a < 3.141592654) {
        const double b = 3.141592654 - a;
        lengths[1] = m;
        lengths[0] = m + h * (b + std::sin(b));
    } else {
        const double b = a < 4.712388981 ? a - 3.141592654 : 6.283185308 - a;
        lengths[0] = l;
        lengths[1] = l + h * (b + std::sin(b));
    }
}

void setfir(double angle, int N, bool clear, double *coefs, double *history) {
    if (clear)
        for (int i = 0; i <= N; ++i) history[i] = 0.0;
    // k counts 15-degree steps, and a NaN also lands on row 0. An angle of 0.4 rad gives row 1
    // with frac 0.528. Row 24 or more is clamped to row 23 with frac 1, which reads row 0 through
    // next.
    double k = angle / 0.2617993875;
    // Angles arrive reduced to 0 to 2 pi; rounding may leave them a hair
    // outside, which must still name a row.
    if (!(k >= 0.0)) k = 0.0;
    int row = static_cast<int>(k);
    double frac = k - row;
    if (row >= 24) {
        row = 23;
        frac = 1.0;
    }
    const int next = (row + 1) % 24;
    // Centres the N taps in the 33-tap row; N = 15 uses taps 9 to 23.
    const int first = (kFirTaps - N) / 2;
    for (int j = 0; j < N; ++j) {
        const double a = FIRDATA[row][first + j];
        coefs[j] = a + frac * (FIRDATA[next][first + j] - a);
    }
}

// The newest sample is stored first, but the sum starts one slot back, so coefs[k] weights the
// input k + 1 samples earlier. Successive calls continue correctly only when cursor advances by n
// each time.
void fir(double *buf, long long cursor, int N, const double *coefs, double *history, int n) {
    const int size = N + 1;
    int pos = static_cast<int>(cursor % size);
    for (int i = 0; i < n; ++i) {
        history[pos] = buf[i];
        double sum = 0.0;
        int back = pos;
        for (int k = 0; k < N; ++k) {
            back = back == 0 ? N : back - 1;
            sum += coefs[k] * history[back];
        }
        buf[i] = sum;
        pos = pos == N ? 0 : pos + 1;
    }
}
