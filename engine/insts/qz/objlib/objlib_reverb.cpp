/*
 * Implements the three stereo reverberators and the helpers they share. Each constructor scales
 * its designed line lengths to the sample rate through primeLength, builds one delay line per
 * length with makeLine, and fixes each comb's feedback gain from T60 with combGain. Each tick
 * passes one mono sample through its all-passes and combs, then hands a left and a right wet value
 * to mixOut. JCRev and NRev call clear at the end of construction, which also zeroes the stored
 * outputs.
 */
#include "objlib_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// One Schroeder all-pass stage. The line's last output is read before the
// line is ticked, which is what makes the loop an all-pass.
inline double allpass(DLineN &line, double a, double v) {
    // t is the output the line stored on its previous tick. The new input mixes in a times that
    // feedback. The result, t - a*w, is the all-pass output.
    const double t = line.lastOut();
    const double w = a * t + v;
    line.tick(w);
    return t - w * a;
}

std::unique_ptr<DLineN> makeLine(int length) {
    // The line gets two more points than the delay it is set to, so the delay always fits.
    auto line = std::make_unique<DLineN>(length + 2);
    line->setDelay(length);
    return line;
}

}  // namespace

// These base versions only report and return 0; StereoReverb replaces all of them except tick.
void Reverb::setEffectMix(double) { std::fputs("WARNING! Reverb class setEffectMix called!\n", stderr); }

double Reverb::lastOutput() {
    std::fputs("WARNING! Reverb class lastOutput called!\n", stderr);
    return 0.0;
}

double Reverb::lastOutputL() {
    std::fputs("WARNING! Reverb class lastOutputL called!\n", stderr);
    return 0.0;
}

double Reverb::lastOutputR() {
    std::fputs("WARNING! Reverb class lastOutputR called!\n", stderr);
    return 0.0;
}

double Reverb::tick(double) {
    std::fputs("WARNING! Reverb class tick called!\n", stderr);
    return 0.0;
}

// Apart from 2, even numbers are rejected, and odd divisors are tried up to the square root. For
// example, 9 gives s = 3, and 9 % 3 == 0, so it is not prime.
bool Reverb::isprime(int d) {
    if (d == 2) return true;
    if (d < 1 || (d & 1) == 0) return false;
    const int s = static_cast<int>(std::sqrt(static_cast<double>(d)));
    for (int i = 3; i <= s; i += 2)
        if (d % i == 0) return false;
    return true;
}

int Reverb::primeLength(double rate, double designRate, int designed) {
    // At rate 22050 with a design rate of 44100 and a design of 353: floor(176.5) = 176. That is
    // even, so it becomes 177 = 3 x 59, which is not prime, and the search stops at 179.
    double scaled = std::floor(rate / designRate * designed);
    // Far beyond any sensible rate; the bound keeps the cast defined.
    if (!(scaled >= 0.0)) scaled = 0.0;
    scaled = std::min(scaled, 1e8);
    int m = static_cast<int>(scaled);
    if ((m & 1) == 0) ++m;
    while (!isprime(m)) m += 2;
    return m;
}

// Solves g to the power (sr * t60 / length) = 0.001, so the loop loses 60 dB in t60 seconds.
// Example: 441 samples at 44100 Hz with t60 = 0.5 gives 10^-0.06, about 0.871.
double Reverb::combGain(int length, double t60) const {
    if (!(t60 > 0.0) || !(_sr > 0.0)) return 0.0;
    return std::pow(10.0, -3.0 * length / (_sr * t60));
}

// ------------------------------------------------------------------- PRCRev

PRCRev::PRCRev(double srate, double t60) : StereoReverb(srate, 0.5) {
    static const int kAllpass[2] = {353, 1097};
    static const int kComb[2] = {1777, 2137};
    // Rates at or above 44100 keep the designed prime lengths unchanged, so the lines are never
    // made longer.
    const bool rescale = srate < 44100.0;
    for (int i = 0; i < 2; ++i) {
        _apLen[i] = rescale ? primeLength(srate, 44100.0, kAllpass[i]) : kAllpass[i];
        _combLen[i] = rescale ? primeLength(srate, 44100.0, kComb[i]) : kComb[i];
        _allpass[i] = makeLine(_apLen[i]);
        _comb[i] = makeLine(_combLen[i]);
        _combCoeff[i] = combGain(_combLen[i], t60);
    }
}

double PRCRev::tick(double input) {
    double s = allpass(*_allpass[0], _apCoeff, input);
    s = allpass(*_allpass[1], _apCoeff, s);

    // Both feedback values are read before either comb ticks. Each comb therefore recirculates its
    // output from the previous sample.
    const double fb0 = _combCoeff[0] * _comb[0]->lastOut();
    const double fb1 = _combCoeff[1] * _comb[1]->lastOut();
    const double a = _comb[0]->tick(fb0 + s);
    const double c = _comb[1]->tick(fb1 + s);

    // The first comb becomes the left side and the second becomes the right.
    return mixOut(input, a, c);
}

// -------------------------------------------------------------------- JCRev

JCRev::JCRev(double srate, double t60) : StereoReverb(srate, 0.3) {
    static const int kAllpass[3] = {389, 127, 43};
    static const int kComb[4] = {1777, 1847, 1993, 2137};
    static const int kOut[2] = {211, 179};
    const bool rescale = srate < 44100.0;
    auto scale = [&](int n) { return rescale ? primeLength(srate, 44100.0, n) : n; };
    for (int i = 0; i < 3; ++i) {
        _apLen[i] = scale(kAllpass[i]);
        _allpass[i] = makeLine(_apLen[i]);
    }
    for (int i = 0; i < 4; ++i) {
        _combLen[i] = scale(kComb[i]);
        _comb[i] = makeLine(_combLen[i]);
        _combCoeff[i] = combGain(_combLen[i], t60);
    }
    for (int i = 0; i < 2; ++i) _outLen[i] = scale(kOut[i]);
    _outLeft = makeLine(_outLen[0]);
    _outRight = makeLine(_outLen[1]);
    clear();
}

void JCRev::clear() {
    for (auto &l : _allpass) l->clear();
    for (auto &l : _comb) l->clear();
    _outLeft->clear();
    _outRight->clear();
    _sum = _sumPrev = _sumPrev2 = 0.0;
    clearOutputs();
}

double JCRev::tick(double input) {
    double e = allpass(*_allpass[0], _apCoeff, input);
    e = allpass(*_allpass[1], _apCoeff, e);
    e = allpass(*_allpass[2], _apCoeff, e);

    double v[4];
    // Every comb input is computed before any comb is ticked. The four combs stay parallel, each
    // fed back only by itself.
    for (int i = 0; i < 4; ++i) v[i] = _combCoeff[i] * _comb[i]->lastOut() + e;
    for (int i = 0; i < 4; ++i) _comb[i]->tick(v[i]);
    // The combs' inputs, not their outputs, feed the output filter.
    const double sum = ((v[1] + v[0]) + v[2]) + v[3];

    _sumPrev2 = _sumPrev;
    _sumPrev = _sum;
    _sum = sum;
    // This is a three-point [0.25, 0.5, 0.25] smoother over the last three sums. An alternating
    // +1, -1, +1 gives 0.25 - 0.5 + 0.25 = 0, so the Nyquist frequency is removed.
    const double f = (sum + _sumPrev2) * 0.25 + _sumPrev * 0.5;

    // The left and right output lines have different lengths, so one filtered signal becomes two
    // delayed sides.
    const double left = _outLeft->tick(f);
    const double right = _outRight->tick(f);
    return mixOut(input, left, right);
}

// --------------------------------------------------------------------- NRev

NRev::NRev(double srate, double t60) : StereoReverb(srate, 0.3) {
    static const int kAllpass[6] = {347, 113, 37, 59, 53, 43};
    static const int kComb[6] = {1433, 1601, 1867, 2053, 2251, 2399};
    // NRev always rescales from this design rate. At 44100 Hz, comb 1433 scales to 2464.6, floored
    // to 2464, then moved to 2465 and on to the prime 2467.
    constexpr double kDesignRate = 25641.0;
    for (int i = 0; i < 6; ++i) {
        _combLen[i] = primeLength(srate, kDesignRate, kComb[i]);
        _comb[i] = makeLine(_combLen[i]);
        _combCoeff[i] = combGain(_combLen[i], t60);
        _apLen[i] = primeLength(srate, kDesignRate, kAllpass[i]);
        _allpass[i] = makeLine(_apLen[i]);
    }
    clear();
}

void NRev::clear() {
    for (int i = 0; i < 6; ++i) {
        _allpass[i]->clear();
        _comb[i]->clear();
    }
    _lowpass = 0.0;
    clearOutputs();
}

double NRev::tick(double input) {
    double e = 0.0;
    // Six parallel combs are all fed the dry input, and their outputs are summed.
    for (int i = 0; i < 6; ++i) e += _comb[i]->tick(_combCoeff[i] * _comb[i]->lastOut() + input);

    for (int i = 0; i < 3; ++i) e = allpass(*_allpass[i], _apCoeff, e);

    // A one-pole lowpass, y = 0.3 x + 0.7 y, which keeps its state in _lowpass between ticks.
    _lowpass = e * 0.3 + _lowpass * 0.7;
    const double h = allpass(*_allpass[3], _apCoeff, _lowpass);

    // The last two all-passes split the same signal into the left and right sides.
    const double left = allpass(*_allpass[4], _apCoeff, h);
    const double right = allpass(*_allpass[5], _apCoeff, h);
    return mixOut(input, left, right);
}
