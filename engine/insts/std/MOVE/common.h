// The room model's helpers shared by BASE, MOVE and PLACE: image-source
// geometry, the path filters, the ear filters and the reverberator's lengths.
// Lengths are in feet, x to the right, y to the front, the receivers around
// the origin; sound travels 1,080 feet per second.
#pragma once

constexpr double kSpeedOfSound = 1080.0;  // feet per second
constexpr int kPaths = 13;                // direct sound and 12 image sources
constexpr int kUnits = 6;                 // reverberator units per receiver
constexpr int kPrimes = 5000;
constexpr int kFirTaps = 33;
// The farthest a wall or the ceiling may lie from the receivers, and the
// widest separation of the receivers: together they bound the paths, and so
// the line the taps read, to about a minute of sound.
constexpr double kMaxRoomFeet = 10000.0;
constexpr double kMaxSeparationFeet = 1000.0;

// Ear filters: row i for 15 x i degrees from the ear, symmetric about tap 16.
extern const double FIRDATA[24][kFirTaps];
extern const int g_Nterms[kPaths];
extern const int g_Group_delay[kPaths];

struct Room {
    double front = 0.0, right = 0.0, back = 0.0, left = 0.0, ceiling = 0.0;
};

// A path filter (air or wall): one-pole low-pass
// y = y(previous) x coefficient + x x gain.
struct PathFilter {
    double gain = 1.0;
    double coef = 0.0;
    double state = 0.0;
};

// The first 5,000 primes (2 ... 48,611), computed once.
const int *primeTable();
// The first prime of the list not below n, or the list's last.
int close_prime(int n, int count, const int *primes);

float cycle(float rate, float frequency, int length);
void scale(double *buf, int n, double gain);
void copyBuf(double *dest, const double *src, int n);
void addBuf(double *dest, const double *src, int n);
// The path filters; each adds a denormal guard whose sign alternates from
// sample to sample and carries on between calls.
void air(double *buf, int n, PathFilter &f);
void wall(double *buf, int n, PathFilter &f);

// Mean free path of the room as a delay in samples; advises the room's size
// and the delay.
int MFP_samps(double rate, const Room &room);
// The tap line the room's geometry asks for, in samples.
int tapLineFor(double rate, const Room &room);
// Reverberator unit lengths (primes near factors of m) for both receivers.
void unitLengths(int m, int lengths[2][kUnits]);
// The longest path any source inside the room can take to a receiver
// `separation` feet from its partner, in feet.
double longestPathIn(const Room &room, double separation);

// Lengths and angles of one path for the two receivers.
void binaural(double distance, double angle, double x, double y, double separation, double lengths[2],
              double angles[2]);

// Ear filter coefficients for `angle` (radians) with N taps; clear zeroes
// the N + 1 history values.
void setfir(double angle, int N, bool clear, double *coefs, double *history);
// Filters n samples in place; the history is indexed from `cursor`.
void fir(double *buf, long long cursor, int N, const double *coefs, double *history, int n);
