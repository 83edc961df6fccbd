// The plain-function generators: oscillators, table readers, envelopes,
// line segments, delays, combs, resonators and random numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "measure.h"
#include "ugens.h"

namespace {

constexpr float kRate = 44100.0f;

// ---- Oscillators and table readers -------------------------------------------

TEST(Oscil, FrequencyByCountingCycles) {
    std::vector<double> sine = measure::sinetable(1024);
    for (float hz : {110.0f, 440.0f, 1234.5f}) {
        for (bool interp : {false, true}) {
            float phase = 0.0f;
            const float si = hz * 1024.0f / kRate;
            std::vector<float> out(44100);
            for (float &s : out)
                s = interp ? oscili(1.0f, si, sine.data(), 1024, &phase)
                           : oscil(1.0f, si, sine.data(), 1024, &phase);
            EXPECT_NEAR(measure::zerocrossfreq(out, kRate), hz, hz * 1e-4) << hz;
        }
    }
}

TEST(Oscil, NegativeAndHugeIncrementsStayInTheTable) {
    // A ramp table makes the direction of travel visible.
    std::vector<double> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[i] = i;
    float phase = 0.0f;
    float prev = oscili(1.0f, -0.5f, ramp.data(), 16, &phase);
    EXPECT_FLOAT_EQ(prev, 0.0f);
    int falls = 0;
    for (int n = 0; n < 100; ++n) {
        const float v = oscili(1.0f, -0.5f, ramp.data(), 16, &phase);
        ASSERT_GE(phase, 0.0f);
        ASSERT_LT(phase, 16.0f);
        falls += v < prev;
        prev = v;
    }
    EXPECT_GT(falls, 90);  // backwards, apart from the wraps
    for (float si : {1e9f, -1e9f, NAN, INFINITY}) {
        float p = 3.0f;
        for (int n = 0; n < 4; ++n) {
            oscil(1.0f, si, ramp.data(), 16, &p);
            ASSERT_TRUE(p >= 0.0f && p < 16.0f) << si;
        }
    }
    // Zero increment holds the point; the last point leans toward the first.
    phase = 5.5f;
    EXPECT_FLOAT_EQ(oscil(2.0f, 0.0f, ramp.data(), 16, &phase), 10.0f);
    phase = 15.5f;
    EXPECT_FLOAT_EQ(oscili(1.0f, 0.0f, ramp.data(), 16, &phase), 7.5f);
}

TEST(TableReaders, NoteSpreadOverTable) {
    std::vector<double> t = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    float rec[2];
    tableset(kRate, 100.0f / kRate, 10, rec);
    EXPECT_FLOAT_EQ(rec[0], 99.0f);
    EXPECT_FLOAT_EQ(rec[1], 9.0f);
    EXPECT_FLOAT_EQ(tablei(0, t.data(), rec), 0.0f);
    EXPECT_FLOAT_EQ(tablei(99, t.data(), rec), 90.0f);
    EXPECT_NEAR(tablei(50, t.data(), rec), 50.0f / 99.0f * 9.0f * 10.0f, 1e-4);
    EXPECT_FLOAT_EQ(sonovar_table(50, t.data(), rec), 40.0f);
    EXPECT_FLOAT_EQ(sonovar_table(1000000, t.data(), rec), 90.0f);
    EXPECT_FLOAT_EQ(tablei(2000000000, t.data(), rec), 90.0f);
    // A note shorter than two samples: first point at its start, last after.
    tableset(kRate, 1.0f / kRate, 10, rec);
    EXPECT_FLOAT_EQ(rec[0], 0.0f);
    EXPECT_FLOAT_EQ(tablei(0, t.data(), rec), 0.0f);
    EXPECT_FLOAT_EQ(sonovar_table(0, t.data(), rec), 0.0f);
    EXPECT_FLOAT_EQ(tablei(1, t.data(), rec), 90.0f);
}

TEST(TableReaders, WaveshaperEnds) {
    std::vector<double> t = {-1, -0.5, 0, 0.5, 1};
    const struct {
        float x, y;
    } cases[] = {{-1.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.25f, 0.25f},
                 {-3.0f, -1.0f}, {7.0f, 1.0f}, {NAN, -1.0f}};
    for (const auto &c : cases) EXPECT_FLOAT_EQ(wshape(c.x, t.data(), 5), c.y) << c.x;
}

// (sin((2n+1)a) / sin(a) - 1) / 2n is the mean of cos(2ka), k = 1..n.
TEST(Buzz, MatchesTheHarmonicSum) {
    std::vector<double> sine = measure::sinetable(1024);
    for (float n : {1.0f, 3.0f, 10.0f}) {
        for (int p : {1, 37, 200, 511, 700}) {
            float phase = static_cast<float>(p);
            const float y = buzz(1.0f, 0.0f, n, sine.data(), &phase);
            double sum = 0.0;
            const double a = 2.0 * measure::kPi * p / 1024.0;
            for (int k = 1; k <= n; ++k) sum += std::cos(2.0 * k * a);
            EXPECT_NEAR(y, sum / n, 2e-4) << n << " " << p;
        }
    }
}

TEST(Buzz, DegenerateArguments) {
    std::vector<double> sine = measure::sinetable(1024);
    float phase = 0.0f;
    EXPECT_FLOAT_EQ(buzz(0.7f, 1.0f, 5.0f, sine.data(), &phase), 0.7f);  // den 0 at phase 0
    float out[8];
    phase = 0.0f;
    bbuzz(0.7f, 1.0f, 5.0f, sine.data(), &phase, out, 8);
    EXPECT_FLOAT_EQ(out[0], 0.7f);
    EXPECT_FLOAT_EQ(phase, 8.0f);
    // No harmonics: an empty sum, silence, and the phase still runs.
    for (float n : {0.0f, -2.0f, NAN}) {
        phase = 10.0f;
        EXPECT_EQ(buzz(1.0f, 3.0f, n, sine.data(), &phase), 0.0f);
        EXPECT_FLOAT_EQ(phase, 13.0f);
        bbuzz(1.0f, -3.0f, n, sine.data(), &phase, out, 8);
        for (float v : out) EXPECT_EQ(v, 0.0f);
        EXPECT_FLOAT_EQ(phase, 13.0f - 24.0f + 1024.0f);
    }
}

TEST(Envelope, RiseSteadyDecayAndBeyond) {
    std::vector<double> rise = {0, 0.25, 0.5, 0.75};
    float rec[5];
    evset(100.0f, 2.0f, -0.1f, -0.2f, 4, rec);
    EXPECT_FLOAT_EQ(rec[2], 0.1f);
    EXPECT_FLOAT_EQ(rec[1], 0.8f);
    EXPECT_FLOAT_EQ(rec[3], 4.0f);
    EXPECT_FLOAT_EQ(evp(0, rise.data(), rise.data(), rec), 0.0f);
    EXPECT_FLOAT_EQ(evp(10, rise.data(), rise.data(), rec), 0.5f);  // halfway up
    EXPECT_FLOAT_EQ(evp(100, rise.data(), rise.data(), rec), 1.0f);
    EXPECT_FLOAT_EQ(evp(190, rise.data(), rise.data(), rec), 0.25f);  // read backwards
    // Past the note and with no decay at all: reads stay on the end points.
    EXPECT_FLOAT_EQ(evp(100000, rise.data(), rise.data(), rec), 0.0f);
    evset(100.0f, 2.0f, 0.5f, 0.0f, 4, rec);
    EXPECT_FLOAT_EQ(evp(150, rise.data(), rise.data(), rec), 1.0f);
    EXPECT_FLOAT_EQ(evp(250, rise.data(), rise.data(), rec), 0.0f);
}

TEST(Setline, Segments) {
    double a[5];
    float up[] = {0, 0, 1, 1};
    ASSERT_EQ(setline(up, 4, 5, a), 0);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(a[i], 0.2 * i);

    double b[10];
    float updown[] = {0, 0, 1, 1, 1, 0};  // the zero-length jump is skipped
    ASSERT_EQ(setline(updown, 6, 10, b), 0);
    EXPECT_DOUBLE_EQ(b[9], 0.9);

    const struct {
        std::vector<float> pairs;
        int result;
        double first;  // a[0] afterwards; -7 means untouched
    } cases[] = {
        {{0, 0, 2, 1, 1, 5, 3, 2}, -1, 0.0},  // second segment runs backwards
        {{0, 9, 2, 1, 1, 5}, -1, -7.0},       // first segment longer than the array
        {{0, 0, 1}, -1, -7.0},                // odd count
        {{}, -1, -7.0},                       // nothing at all
        {{2, 4}, 0, 4.0},                     // one pair holds its value
        {{1, 3, 1, 6}, 0, 6.0},               // every segment empty
        {{-1, 0, 0, 5, 1, 10}, 0, 5.0},       // times before 0 are not written
        {{0, 0, 0, 1, 0, 2}, 0, 2.0},         // zero step
    };
    for (const auto &c : cases) {
        double arr[10];
        for (double &v : arr) v = -7.0;
        std::vector<float> p = c.pairs;
        p.push_back(0);  // keep data() valid for the empty case
        EXPECT_EQ(setline(p.data(), static_cast<short>(c.pairs.size()), 10, arr), c.result);
        EXPECT_DOUBLE_EQ(arr[0], c.first);
    }
}

// A line whose first time lies before 0 is counted from there: step 0.2 (a
// span of 2 over 10 points) puts -1 at (int)(-5 + 0.5) = -4, so slot 0 holds
// the ramp's fifth point. Worked by hand from the line's own steps.
TEST(Setline, ALineBeforeSlotZeroKeepsItsRamp) {
    const struct {
        std::vector<float> pairs;
        std::vector<double> expected;
    } cases[] = {
        // points 10 from -4: slots 0..4 are 4/10 .. 8/10, then 0.8 held
        {{-1, 0, 1, 1}, {0.4, 0.5, 0.6, 0.7, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8}},
        // step 0.4: the first segment lies wholly before 0; the second runs
        // from -2 over 5 points, 2 down to 1: slots 0..2 are 1.6, 1.4, 1.2
        {{-3, 0, -1, 2, 1, 1}, {1.6, 1.4, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2}},
        // step 0.3: 10 points from (int)(-6.67 + 0.5) = -6 up to slot 2, so
        // 6/10, 7/10, 8/10 of 0..10, then 8 held
        {{-2, 0, 1, 10}, {6, 7, 8, 8, 8, 8, 8, 8, 8, 8}},
    };
    for (const auto &c : cases) {
        std::vector<double> a(10, -7.0);
        std::vector<float> p = c.pairs;
        ASSERT_EQ(setline(p.data(), static_cast<short>(p.size()), 10, a.data()), 0);
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(a[i], c.expected[i], 1e-6) << c.pairs[0] << " slot " << i;
    }
}

// A last time of -0 (or of infinity) makes a step that places no point: the
// routine refuses at once, with nothing written.
TEST(Setline, AStepThatIsNotPositiveAndFiniteIsRefused) {
    const std::vector<float> lines[] = {
        {0, 0, 1, 1, -0.0f, 0},
        {0, 0, 1, 1, INFINITY, 0},
    };
    for (const auto &line : lines) {
        std::vector<double> a(1000, -7.0);
        std::vector<float> p = line;
        testing::internal::CaptureStderr();
        EXPECT_EQ(setline(p.data(), static_cast<short>(p.size()), 1000, a.data()), -1)
            << line[line.size() - 2];
        EXPECT_EQ(testing::internal::GetCapturedStderr(), " confusion on phrase card\n");
        for (double v : a) ASSERT_EQ(v, -7.0);
    }
}

// ---- Delays and reverb ------------------------------------------------------------

TEST(Delay, LineReadsBackAndRefusesOutsideReads) {
    std::vector<float> buf(22050, 5.0f);
    int st[3];
    delset(kRate, buf.data(), st, 0.5f);
    EXPECT_EQ(st[2], 22050);
    EXPECT_EQ(buf[100], 0.0f);
    for (float x : {1.0f, 2.0f, 3.0f}) delput(x, buf.data(), st);
    EXPECT_EQ(delget(buf.data(), 1.0f / kRate, st), 3.0f);
    EXPECT_EQ(delget(buf.data(), 2.0f / kRate, st), 2.0f);
    for (float d : {1.0f, -1.0f / kRate, -1.0f, NAN, 1e30f}) EXPECT_EQ(delget(buf.data(), d, st), 0.0f) << d;
}

TEST(Delay, CombUnitGivesSixtyDecibelsOverTheReverbTime) {
    std::vector<float> unit(1400);
    combset(kRate, 0.0297f, 1.0f, 0, unit.data());
    EXPECT_EQ(static_cast<int>(unit[0]) - 3, 1310);
    EXPECT_NEAR(unit[1], std::pow(0.001, 0.0297), 1e-6);
    // gain^(reverb time / loop time) is -60 dB.
    EXPECT_NEAR(measure::db(std::pow(unit[1], 1.0 / 0.0297)), -60.0, 0.01);
}

TEST(Delay, ReverberatorImpulse) {
    std::vector<float> a(7000, 9.0f);
    rvbset(kRate, 1.0f, 0, a.data());
    float out = reverb(1.0f, a.data());
    EXPECT_EQ(out, 0.0f);
    for (int n = 1; n < 1310; ++n) ASSERT_EQ(reverb(0.0f, a.data()), 0.0f) << n;
    // The shortest comb returns the impulse through both all-passes (gains
    // about 0.7) and the 0.25 between them.
    EXPECT_NEAR(reverb(0.0f, a.data()), 0.7 * 0.25 * 0.7, 1e-4);
    // keep: new gains, same contents and positions.
    const float pos = a[2], sample = a[3];
    rvbset(kRate, 2.0f, 1, a.data());
    EXPECT_EQ(a[2], pos);
    EXPECT_EQ(a[3], sample);
    EXPECT_NEAR(a[1], std::pow(0.001, 0.0297 / 2.0), 1e-6);
}

TEST(Delay, ReverberatorFitsTheArrayItsSizeGives) {
    EXPECT_GE(rvbsize(44100.0f), 7000);
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 44099.7f, 1.0f, 10.0f,
                       1000.0f, 768000.0f}) {
        const int size = rvbsize(rate);
        // A guard past the end that neither setting up nor running may touch.
        std::vector<float> a(static_cast<size_t>(size) + 64, 12345.0f);
        rvbset(rate, 1.0f, 0, a.data());
        float out = reverb(1.0f, a.data());
        for (int n = 0; n < 20000; ++n) out = reverb(n % 7 == 0 ? 0.5f : 0.0f, a.data());
        EXPECT_TRUE(std::isfinite(out)) << rate;
        for (size_t i = static_cast<size_t>(size); i < a.size(); ++i)
            ASSERT_EQ(12345.0f, a[i]) << rate << " " << i;
    }
}

// Where rate x loop time rounds to no sample at all, a unit still keeps one:
// a unit without one would read and write the next unit's header. A
// reverberator of one-sample units turns an impulse into 0, then the four
// combs' sum through both all-passes' direct paths: 4 x g x 0.25 x h.
TEST(Delay, EveryUnitKeepsOneSampleAtTheLowestRates) {
    for (float rate : {1e-30f, 0.5f, 1.0f, 2.0f, 14.0f}) {
        std::vector<float> unit(8, 7.0f);
        combset(rate, 0.0297f, 1.0f, 0, unit.data());
        EXPECT_EQ(1, static_cast<int>(unit[0]) - 3) << rate;
        EXPECT_EQ(0.0f, unit[3]) << rate;
        EXPECT_EQ(7.0f, unit[4]) << rate;

        const int size = rvbsize(rate);
        std::vector<float> a(static_cast<size_t>(size) + 64, 12345.0f);
        rvbset(rate, 1.0f, 0, a.data());
        EXPECT_EQ(0.0f, reverb(1.0f, a.data())) << rate;
        EXPECT_NEAR(4 * 0.6999989 * 0.25 * 0.6999996, reverb(0.0f, a.data()), 1e-6) << rate;
        for (int n = 0; n < 1000; ++n) reverb(n % 3 == 0 ? 1.0f : 0.0f, a.data());
        for (size_t i = static_cast<size_t>(size); i < a.size(); ++i)
            ASSERT_EQ(12345.0f, a[i]) << rate << " " << i;
    }
}

// The six units rvbset lays out, each starting where the one before ends,
// fit in the floats rvbsize gives, however the rate rounds them: walked
// here one unit at a time (keep 1 writes only a unit's size and gain).
TEST(Delay, TheUnitsOfAnyRateFitTheSizeGiven) {
    static const float kLoopTimes[6] = {0.0297f, 0.0371f, 0.0411f, 0.0437f, 0.005f, 0.0017f};
    for (float rate :
         {1.0f, 44100.0f, 44099.7f, 768000.0f, 3.7e8f, 1e9f, 4.1e9f, 1e12f, 3e38f, INFINITY, NAN}) {
        const int size = rvbsize(rate);
        ASSERT_GT(size, 0) << rate;
        long long end = 0;
        for (float t : kLoopTimes) {
            float header[3];
            combset(rate, t, 1.0f, 1, header);
            const int unit = static_cast<int>(header[0]);
            EXPECT_GE(unit, 4) << rate << " " << t;
            end += unit;
        }
        EXPECT_LE(end, size) << rate;
    }
}

// ---- Resonators and all-pole filters ------------------------------------------------

TEST(Resonator, UnitGainAtCentreAndHalfPowerAtTheBandEdges) {
    const float cf = 1000.0f, bw = 100.0f;
    float rec[9];
    rszset(kRate, cf, bw, 0.0f, rec);
    auto process = [&](float x) {
        float y;
        bresonz(&x, rec, &y, 1);
        return y;
    };
    EXPECT_NEAR(measure::gainat(process, cf, kRate), 1.0, 2e-3);
    // Half power at cf +- bw/2, to first order: the response leans slightly
    // toward low frequencies, so the two edges straddle -3.01 dB.
    rszset(kRate, cf, bw, 0.0f, rec);
    const double hi = measure::db(measure::gainat(process, cf + bw / 2, kRate));
    rszset(kRate, cf, bw, 0.0f, rec);
    const double lo = measure::db(measure::gainat(process, cf - bw / 2, kRate));
    EXPECT_NEAR(hi, -3.01, 0.25);
    EXPECT_NEAR(lo, -3.01, 0.25);
    EXPECT_NEAR((hi + lo) / 2, -3.01, 0.05);

    rszset(kRate, cf, 0.0f, 0.0f, rec);
    EXPECT_EQ(rec[0], 1.0f);
    EXPECT_EQ(rec[1], 0.0f);
    EXPECT_EQ(rec[3], -1.0f);
}

TEST(AllPole, GeometricImpulseResponseAndBlockIndependence) {
    float hist[2] = {0, 0}, coef[1] = {0.5f};
    int pos = 0;
    float in[3] = {1, 0, 0}, out[3];
    ballpole(in, &pos, 1, hist, coef, out, 3);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.25f);

    // A two-pole resonance run in one block and in two gives the same output.
    float c2[2] = {-0.81f, 1.5f};
    float h1[4] = {}, h2[4] = {};
    int p1 = 0, p2 = 0;
    float x[20] = {1.0f}, y1[20], y2[20];
    ballpole(x, &p1, 2, h1, c2, y1, 20);
    ballpole(x, &p2, 2, h2, c2, y2, 10);
    ballpole(x + 10, &p2, 2, h2, c2, y2 + 10, 10);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(y1[i], y2[i]);

    // Order below 1: no poles, the input passes unchanged.
    float z[3];
    pos = 0;
    ballpole(in, &pos, 0, hist, coef, z, 3);
    EXPECT_EQ(z[0], 1.0f);
    EXPECT_EQ(z[1], 0.0f);
    EXPECT_EQ(pos, 0);
}

// ---- Random numbers -------------------------------------------------------------------

TEST(Random, ClassicLinearCongruentialSequence) {
    // The ISO C example generator from seed 1, scaled to [-1, 1).
    srrand(1);
    for (int k : {16838, 5758, 10113, 17515, 31051})
        EXPECT_EQ(rrand(), static_cast<float>(k / 16384.0 - 1.0));
    srrand(1);
    EXPECT_EQ(rrand(), 0.0277099609375f);
}

TEST(Random, SprayDrawsEverySlotOncePerCycle) {
    std::vector<int> rec(514, 0);
    EXPECT_EQ(sprayinit(rec.data(), 1000, 7), 0);
    EXPECT_EQ(rec[0], 512);
    ASSERT_EQ(sprayinit(rec.data(), 3, 7), 0);
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::set<int> seen;
        for (int k = 0; k < 3; ++k) seen.insert(spray(rec.data()));
        EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    }
    // Same seed, same draws.
    std::vector<int> a(514), b(514);
    sprayinit(a.data(), 50, 99);
    std::vector<int> first;
    for (int k = 0; k < 50; ++k) first.push_back(spray(a.data()));
    sprayinit(b.data(), 50, 99);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(spray(b.data()), first[k]);
    // No slots: refused, the record untouched, and spray on it is harmless.
    std::vector<int> empty(514, 0);
    EXPECT_EQ(sprayinit(empty.data(), 0, 1), -1);
    EXPECT_EQ(sprayinit(empty.data(), -5, 1), -1);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(spray(empty.data()), 0);
}

// Fed its own outputs, the map is a linear congruential generator modulo
// 2^20 with an odd increment and a multiplier that is 1 mod 4, so by the
// Hull-Dobell theorem its period is the full 2^20: from 0 the chain lands on
// every multiple of 2^-20 in [0, 1) exactly once and is back at 0 after
// exactly 2^20 steps.
TEST(Random, ChaoticMap) {
    constexpr int kGrid = 1 << 20;
    std::vector<bool> seen(kGrid, false);
    float c = 0.0f;
    for (int n = 1; n <= kGrid; ++n) {
        c = crandom(c);
        const double k = static_cast<double>(c) * kGrid;
        ASSERT_TRUE(k >= 0.0 && k < kGrid && k == std::floor(k)) << n << " " << c;
        ASSERT_FALSE(seen[static_cast<int>(k)]) << n << " " << c;
        seen[static_cast<int>(k)] = true;
    }
    EXPECT_EQ(c, 0.0f);
    // The first two steps by hand: 221589 / 2^20, then
    // (221589 x 1061 + 221589) mod 2^20 = 235327518 - 224 x 2^20 = 446494.
    EXPECT_EQ(crandom(0.0f), 221589.0f / 1048576.0f);
    EXPECT_EQ(crandom(crandom(0.0f)), 446494.0f / 1048576.0f);
    float x = 0.5f;
    for (int i = 0; i < 1000; ++i) {
        x = crandom(x);
        ASSERT_TRUE(x >= 0.0f && x < 1.0f);
    }
    EXPECT_EQ(crandom(NAN), crandom(0.0f));
}

}  // namespace
