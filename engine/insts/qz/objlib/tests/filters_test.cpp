// Filters against analytic responses: Butterworth sections, the Audio EQ
// Cookbook equaliser, fractional delays, frequency-sampled FIR designs,
// combs and the level followers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "message.h"
#include "objlib_filters.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.141592653589793;

std::vector<double> impulseResponse(const std::function<double(double)> &tick, int length) {
    std::vector<double> h(length);
    for (int n = 0; n < length; ++n) h[n] = tick(n == 0 ? 1.0 : 0.0);
    return h;
}

// The frequency response at f Hz of a measured impulse response.
std::complex<double> responseAt(const std::vector<double> &h, double f, double rate = kRate) {
    std::complex<double> sum = 0.0;
    const double w = 2.0 * kPi * f / rate;
    for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

double dB(double magnitude) { return 20.0 * std::log10(magnitude); }
double gainDbAt(const std::vector<double> &h, double f) { return dB(std::abs(responseAt(h, f))); }

// The frequency between lo and hi where a monotonic gain crosses `level` dB.
double crossing(const std::vector<double> &h, double lo, double hi, double level) {
    const bool risingAtLo = gainDbAt(h, lo) < level;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        if ((gainDbAt(h, mid) < level) == risingAtLo)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

TEST(Butter, LowAndHighPassAreThreeDbDownAtTheCutoff) {
    for (double fc : {100.0, 1000.0, 5000.0, 15000.0}) {
        SCOPED_TRACE(fc);
        Butter lp(kRate), hp(kRate);
        lp.setLowPass(fc);
        hp.setHighPass(fc);
        const auto hl = impulseResponse([&](double x) { return lp.tick(x); }, 16384);
        const auto hh = impulseResponse([&](double x) { return hp.tick(x); }, 16384);
        EXPECT_NEAR(gainDbAt(hl, fc), -3.0103, 1e-3);
        EXPECT_NEAR(gainDbAt(hh, fc), -3.0103, 1e-3);
        EXPECT_NEAR(gainDbAt(hl, 0.0), 0.0, 1e-6);
        EXPECT_NEAR(gainDbAt(hh, kRate / 2), 0.0, 1e-6);
        // Second order: 12 dB per octave well past the cutoff (bilinear warping
        // steepens the lowpass further near Nyquist).
        EXPECT_LT(gainDbAt(hl, fc * 4 < kRate / 2 ? fc * 4 : kRate / 2 - 1), -20.0);
        EXPECT_LT(gainDbAt(hh, fc / 4), -23.0);
    }
}

TEST(Butter, BandPassIsUnityAtTheCentreWithTheGivenWidth) {
    struct Case {
        double centre, bw;
    };
    for (const Case c : {Case{1000.0, 200.0}, Case{3000.0, 500.0}, Case{8000.0, 2000.0}}) {
        SCOPED_TRACE(c.centre);
        Butter bp(kRate);
        bp.setBandPass(c.centre, c.bw);
        const auto h = impulseResponse([&](double x) { return bp.tick(x); }, 32768);
        EXPECT_NEAR(std::abs(responseAt(h, c.centre)), 1.0, 1e-6);
        const double lo = crossing(h, 1.0, c.centre, -3.0103);
        const double hi = crossing(h, c.centre, kRate / 2 - 1.0, -3.0103);
        // The -3 dB edges are bw apart on the warped frequency axis.
        EXPECT_NEAR(2.0 * std::atan(std::tan(kPi * (hi - lo) / kRate)) * kRate / (2 * kPi), c.bw,
                    c.bw * 1e-4);

        Butter br(kRate);
        br.setBandReject(c.centre, c.bw);
        const auto r = impulseResponse([&](double x) { return br.tick(x); }, 32768);
        EXPECT_LT(std::abs(responseAt(r, c.centre)), 1e-6);
        EXPECT_NEAR(std::abs(responseAt(r, 0.0)), 1.0, 1e-6);
        EXPECT_NEAR(std::abs(responseAt(r, kRate / 2)), 1.0, 1e-6);
    }
}

TEST(Butter, DegenerateSettingsStayFinite) {
    Butter lp(kRate);
    lp.setLowPass(0.0);  // taken as 0.001 Hz: near silence for audio
    double peak = 0.0;
    for (int n = 0; n < 4410; ++n)
        peak = std::max(peak, std::fabs(lp.tick(std::sin(2 * kPi * 440 * n / kRate))));
    EXPECT_LT(peak, 1e-8);

    for (double bw : {0.0, -10.0, kRate, 0.75 * kRate}) {
        SCOPED_TRACE(bw);
        Butter bp(kRate), br(kRate);
        bp.setBandPass(1000.0, bw);
        br.setBandReject(1000.0, bw);
        for (int n = 0; n < 1000; ++n) {
            const double x = std::sin(2 * kPi * 1000 * n / kRate);
            ASSERT_TRUE(std::isfinite(bp.tick(x)));
            ASSERT_TRUE(std::isfinite(br.tick(x)));
        }
    }
}

TEST(Equalizer, CookbookTypesHaveTheirPublishedResponses) {
    const double f0 = 2000.0, q = 2.0, gain = 6.0;
    const double g = gain;  // dB
    struct Case {
        EQType type;
        double f;         // where to measure
        double expectDb;  // published gain there
    };
    const Case cases[] = {
        {EQLowPass, 0.0, 0.0},    {EQLowPass, f0, dB(q)},       {EQHighPass, kRate / 2, 0.0},
        {EQHighPass, f0, dB(q)},  {EQBandPassCSG, f0, dB(q)},   {EQBandPassCPG, f0, 0.0},
        {EQNotch, 0.0, 0.0},      {EQNotch, kRate / 2, 0.0},    {EQAllPass, 0.0, 0.0},
        {EQAllPass, f0, 0.0},     {EQAllPass, 9000.0, 0.0},     {EQPeaking, f0, g},
        {EQPeaking, 0.0, 0.0},    {EQPeaking, kRate / 2, 0.0},  {EQLowShelf, 0.0, g},
        {EQLowShelf, f0, g / 2},  {EQLowShelf, kRate / 2, 0.0}, {EQHighShelf, 0.0, 0.0},
        {EQHighShelf, f0, g / 2}, {EQHighShelf, kRate / 2, g},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.f << " Hz");
        Equalizer eq(kRate, c.type);
        eq.setCoeffs(f0, q, gain);
        const auto h = impulseResponse([&](double x) { return eq.tick(x); }, 16384);
        EXPECT_NEAR(gainDbAt(h, c.f), c.expectDb, 1e-6);
    }

    Equalizer notch(kRate, EQNotch);
    notch.setCoeffs(f0, q, 0.0);
    const auto h = impulseResponse([&](double x) { return notch.tick(x); }, 16384);
    EXPECT_LT(std::abs(responseAt(h, f0)), 1e-9);

    // The all-pass turns the phase by half a cycle at its frequency.
    Equalizer ap(kRate, EQAllPass);
    ap.setCoeffs(f0, q, 0.0);
    const auto a = impulseResponse([&](double x) { return ap.tick(x); }, 16384);
    EXPECT_NEAR(std::fabs(std::arg(responseAt(a, f0))), kPi, 1e-6);
}

TEST(Equalizer, InvalidTypeOrQLeavesTheCoefficientsAlone) {
    Equalizer eq(kRate, EQInvalid);
    eq.setCoeffs(1000.0, 1.0, 0.0);
    EXPECT_EQ(eq.b0, 0.0);
    eq.setType(EQPeaking);
    eq.setCoeffs(1000.0, 1.0, 3.0);
    const double b0 = eq.b0;
    eq.setCoeffs(1000.0, 0.0, 3.0);
    EXPECT_EQ(eq.b0, b0);
    EXPECT_TRUE(std::isfinite(eq.a1));
}

// Settings no biquad can be made from are refused with an error message;
// the filter keeps the response it had, so its output stays finite: silence
// when it was never designed, otherwise the earlier design.
TEST(Equalizer, RefusesSettingsItCannotDesignAndStaysFinite) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        EQType type;
        double f, q, dB;
    };
    const Case cases[] = {
        {EQLowPass, nan, 1.0, 0.0},       {EQLowPass, inf, 1.0, 0.0},     {EQLowPass, -inf, 1.0, 0.0},
        {EQLowPass, 1000.0, 0.0, 0.0},    {EQLowPass, 1000.0, -1.0, 0.0}, {EQLowPass, 1000.0, nan, 0.0},
        {EQLowPass, 1000.0, inf, 0.0},    {EQPeaking, 1000.0, 1.0, nan},  {EQPeaking, 1000.0, 1.0, inf},
        {EQInvalid, 1000.0, 1.0, 0.0},    {EQLowShelf, 1000.0, 1.0, 1e6},  // A = 10^25000 overflows
        {EQLowPass, 1000.0, 1e-320, 0.0},                                  // alpha overflows
    };
    const double q = 0.707;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " f " << c.f << " Q " << c.q << " dB " << c.dB);
        Equalizer fresh(kRate, c.type);
        MMPrint::clear();
        EXPECT_FALSE(fresh.setCoeffs(c.f, c.q, c.dB));
        char text[256];
        MMPrint::snapshot(text, sizeof text);
        EXPECT_EQ(std::string(text).rfind("*** ERROR [Equalizer]: ", 0), 0u) << text;
        for (int n = 0; n < 100; ++n) ASSERT_EQ(fresh.tick(std::sin(2 * kPi * 440 * n / kRate)), 0.0) << n;

        // A refusal after a good design keeps the cookbook lowpass: unity at
        // DC and a gain of Q at its frequency.
        Equalizer eq(kRate, EQLowPass);
        ASSERT_TRUE(eq.setCoeffs(1000.0, q, 0.0));
        eq.setType(c.type);
        EXPECT_FALSE(eq.setCoeffs(c.f, c.q, c.dB));
        const auto h = impulseResponse([&](double x) { return eq.tick(x); }, 16384);
        for (double v : h) ASSERT_TRUE(std::isfinite(v));
        EXPECT_NEAR(gainDbAt(h, 0.0), 0.0, 1e-6);
        EXPECT_NEAR(gainDbAt(h, 1000.0), dB(q), 1e-6);
    }
    MMPrint::clear();
}

TEST(DLineN, DelaysByWholeSamples) {
    DLineN line(10);
    EXPECT_EQ(line.length(), 12);
    line.setDelay(3);
    std::vector<double> out;
    for (int n = 0; n < 8; ++n) out.push_back(line.tick(n + 1.0));
    EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 1, 2, 3, 4, 5}));

    // getSample(1) is the newest sample, and the value becomes the last output.
    EXPECT_EQ(line.getSample(1), 8.0);
    EXPECT_EQ(line.getSample(4), 5.0);
    EXPECT_EQ(line.lastOut(), 5.0);
    // Out-of-range requests wrap instead of leaving the line.
    EXPECT_TRUE(std::isfinite(line.getSample(-5)));
    EXPECT_TRUE(std::isfinite(line.getSample(1000)));

    line.clear();
    EXPECT_EQ(line.lastOut(), 0.0);
    EXPECT_EQ(line.tick(1.0), 0.0);
}

TEST(DLineL, IsATrueFractionalDelay) {
    // 0.75 of the sample two ticks back plus 0.25 of the one three back.
    DLineL line(16);
    line.setDelay(2.25);
    std::vector<double> x = {1, 2, 4, 8, 16, 32, 64};
    for (size_t n = 0; n < x.size(); ++n) {
        const double y = line.tick(x[n]);
        const double expect = (n >= 2 ? 0.75 * x[n - 2] : 0.0) + (n >= 3 ? 0.25 * x[n - 3] : 0.0);
        EXPECT_DOUBLE_EQ(y, expect) << n;
    }

    // A slow sine comes out shifted by the fractional delay, within the
    // error of linear interpolation.
    DLineL slow(100);
    const double d = 37.6, w = 2 * kPi * 100.0 / kRate;
    slow.setDelay(d);
    for (int n = 0; n < 400; ++n) {
        const double y = slow.tick(std::sin(w * n));
        if (n > 40) {
            ASSERT_NEAR(y, std::sin(w * (n - d)), w * w / 8 + 1e-12) << n;
        }
    }
}

TEST(DLineL, BeforeSetDelayAndWithWildDelaysStaysInTheLine) {
    DLineL line(6);  // 8 samples; half the line until a delay is set
    std::vector<double> out;
    for (int n = 0; n < 8; ++n) out.push_back(line.tick(n + 1.0));
    EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 4}));

    for (double d : {-3.0, 7.999999999, 8.0, 1e9, 1e300, std::nan("")}) {
        line.setDelay(d);
        for (int n = 0; n < 20; ++n) ASSERT_TRUE(std::isfinite(line.tick(1.0))) << d;
    }
    DLineN whole(-5);  // taken as a line of no delay
    EXPECT_EQ(whole.length(), 2);
    whole.setDelay(std::nan(""));
    EXPECT_EQ(whole.tick(3.0), 3.0);
}

TEST(NZero, FrequencySampledDesignsAreSymmetricAndExactAtTheSamples) {
    // A flat table over the whole band: a pure delay of (n - 1) / 2 samples.
    const double flat[2] = {1.0, 1.0};
    NZero five(kRate, 5);
    const double nyq = kRate / 2;
    five.designFromFunctionTable(flat, 2, 0.0, nyq);
    auto h = impulseResponse([&](double x) { return five.tick(x); }, 8);
    const std::vector<double> delay2 = {0, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(h[i], delay2[i], 1e-15) << i;

    // With h = (n + 1) / 2 table points over 0 .. Nyquist, the design passes
    // through each point at the frequencies k rate / n, with linear phase.
    const int n = 31, half = (n + 1) / 2;
    std::vector<double> table(half);
    for (int i = 0; i < half; ++i) table[i] = (i < 6) ? 1.0 : (i < 9 ? 0.5 : 0.0);
    NZero fir(kRate, n);
    fir.designFromFunctionTable(table.data(), half, 0.0, 0.0);
    h = impulseResponse([&](double x) { return fir.tick(x); }, n + 5);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(h[i], h[n - 1 - i], 1e-15) << i;
    for (int i = n; i < n + 5; ++i) EXPECT_EQ(h[i], 0.0);
    for (int k = 0; k < half; ++k) {
        const std::complex<double> H = responseAt(h, k * kRate / n);
        EXPECT_NEAR(std::abs(H), table[k], 1e-12) << k;
    }
}

TEST(NZero, PaddedRangesAndBadArgumentsStayInBounds) {
    // A constant table over any part of the band is flat everywhere, so the
    // design is a pure delay whatever padding the range needs.
    const double ones[7] = {1, 1, 1, 1, 1, 1, 1};
    for (double low : {0.0, 50.0, 3000.0, 11025.0, 11100.0, 20000.0}) {
        for (double high : {0.0, 12000.0, 22049.0, 30000.0}) {
            SCOPED_TRACE(testing::Message() << low << " .. " << high);
            NZero fir(kRate, 9);
            testing::internal::CaptureStderr();
            fir.designFromFunctionTable(ones, 7, low, high);
            testing::internal::GetCapturedStderr();
            const auto h = impulseResponse([&](double x) { return fir.tick(x); }, 9);
            for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], i == 4 ? 1.0 : 0.0, 1e-14);
        }
    }

    // Before any design the filter is silent; bad designs change nothing.
    NZero fir(kRate, 9);
    EXPECT_EQ(fir.tick(1.0), 0.0);
    fir.designFromFunctionTable(nullptr, 7, 0.0, 0.0);
    fir.designFromFunctionTable(ones, 1, 0.0, 0.0);
    fir.designFromFunctionTable(ones, 7, -1.0, 0.0);
    testing::internal::CaptureStderr();
    fir.designFromFunctionTable(ones, 7, 30000.0, 0.0);  // nothing left to span
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fir.tick(1.0), 0.0);

    NZero none(kRate, 0);
    EXPECT_FALSE(none.valid());
    none.designFromFunctionTable(ones, 7, 0.0, 0.0);
    EXPECT_EQ(none.tick(1.0), 0.0);
}

TEST(NZero, ReportsCorrectedRangesOnStandardError) {
    const double ones[3] = {1, 1, 1};
    NZero fir(kRate, 5);
    testing::internal::CaptureStderr();
    fir.designFromFunctionTable(ones, 3, 1000.0, 1000.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "designFromFunctionTable: low == high! Setting to full range.\n");
    testing::internal::CaptureStderr();
    fir.designFromFunctionTable(ones, 3, 2000.0, 1000.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "designFromFunctionTable: low > high! Setting high to Nyq.\n");
}

TEST(QZOnePole, SmoothsTowardItsInput) {
    QZOnePole p(kRate);
    EXPECT_DOUBLE_EQ(p.tick(1.0), 0.1);
    EXPECT_DOUBLE_EQ(p.tick(1.0), 0.19);

    // setFreq: unity gain at DC, and the pole of a 10 Hz smoother.
    QZOnePole s(kRate);
    s.setFreq(10.0);
    double y = 0.0;
    for (int n = 0; n < 44100; ++n) y = s.tick(1.0);
    EXPECT_NEAR(y, 1.0, 1e-9);
}

TEST(QZBiQuad, ResonatesAtItsFrequency) {
    QZBiQuad r(kRate);
    r.setFreqBandwidthAndGain(1000.0, 50.0, 1.0);
    const auto h = impulseResponse([&](double x) { return r.tick(x); }, 32768);
    const double peak = std::abs(responseAt(h, 1000.0));
    EXPECT_GT(peak, std::abs(responseAt(h, 900.0)) * 3);
    EXPECT_GT(peak, std::abs(responseAt(h, 1100.0)) * 3);
}

TEST(DCBlock, RemovesAConstant) {
    DCBlock dc;
    double y = 0.0;
    for (int n = 0; n < 5000; ++n) y = dc.tick(0.5);
    EXPECT_NEAR(y, 0.0, 1e-12);
}

TEST(Combs, EchoesDecayBySixtyDbInTheReverbTime) {
    // Loop of 10 ms, T60 of 0.5 s: the 50th recirculation is 60 dB down.
    const double loop = 0.01, t60 = 0.5;
    const int delay = static_cast<int>(loop * kRate);
    for (double sign : {1.0, -1.0}) {
        ZComb comb(kRate, loop, sign * t60);
        std::vector<double> y(delay * 52 + 1);
        for (size_t n = 0; n < y.size(); ++n) y[n] = comb.tick(n == 0 ? 1.0 : 0.0, delay);
        // The comb's own line is read before it is fed back, so echoes are
        // delay + 1 apart after the first.
        EXPECT_DOUBLE_EQ(y[delay], 1.0);
        const double g = y[2 * delay + 1];
        EXPECT_NEAR(g, sign * std::pow(0.001, loop / t60), 1e-12);
        EXPECT_NEAR(std::fabs(y[delay + 50 * (delay + 1)]), 0.001, 1e-12);
    }

    ZComb silent(kRate, loop, 0.0);
    std::vector<double> y(3 * delay);
    for (size_t n = 0; n < y.size(); ++n) y[n] = silent.tick(n == 0 ? 1.0 : 0.0, delay);
    EXPECT_EQ(y[delay], 1.0);
    EXPECT_EQ(y[2 * delay + 1], 0.0);

    ZNotch notch(kRate, loop, -1.0);
    std::vector<double> z(2 * delay);
    for (size_t n = 0; n < z.size(); ++n) z[n] = notch.tick(n == 0 ? 1.0 : 0.0, delay);
    EXPECT_EQ(z[0], 1.0);
    EXPECT_EQ(z[delay], -1.0);
    EXPECT_EQ(z[delay + 1], 0.0);
}

TEST(WavShape, ReadsTheTransferTable) {
    WavShape pass;
    EXPECT_EQ(pass.tick(0.3), 0.3);

    double ramp[3] = {-1.0, 0.0, 1.0};
    WavShape shaper;
    shaper.setTransferFunc(ramp, 3);
    for (double x : {-1.0, -0.5, 0.0, 0.25, 1.0}) EXPECT_DOUBLE_EQ(shaper.tick(x), x);
    // Beyond the table the end points hold.
    EXPECT_EQ(shaper.tick(-7.0), -1.0);
    EXPECT_EQ(shaper.tick(7.0), 1.0);
    EXPECT_EQ(shaper.tick(1e300), 1.0);
    EXPECT_EQ(shaper.tick(std::nan("")), -1.0);

    // An even size rounds the half width down: +1 reads one point short.
    std::vector<double> big(1024);
    for (int i = 0; i < 1024; ++i) big[i] = i;
    shaper.setTransferFunc(big.data(), 1024);
    EXPECT_EQ(shaper.tick(1.0), 1022.0);

    shaper.setTransferFunc(nullptr, 5);
    EXPECT_EQ(shaper.tick(0.7), 0.7);
}

TEST(RMSAndBalance, FollowLevels) {
    RMS rms(kRate);
    double level = 0.0;
    for (int n = 0; n < 44100; ++n)
        level = rms.tick(0.5 * std::sqrt(2.0) * std::sin(2 * kPi * 1000 * n / kRate));
    EXPECT_NEAR(level, 0.5, 0.01);

    // Balancing a signal against itself keeps unit gain.
    Balance same(kRate);
    for (int n = 0; n < 20000; ++n) {
        const double x = std::sin(2 * kPi * 300 * n / kRate);
        ASSERT_NEAR(same.tick(x, x), x, 1e-9 + std::fabs(x) * 1e-6) << n;
    }

    // Against a comparator twice as loud the gain settles near 2.
    Balance twice(kRate);
    double y = 0.0, x = 0.0;
    for (int n = 0; n < 44100; ++n) {
        x = std::sin(2 * kPi * 300 * n / kRate);
        y = twice.tick(x, 2.0 * x);
    }
    EXPECT_NEAR(y / x, 2.0, 0.02);

    // A window of 0 is taken as 1 rather than dividing by it.
    for (int w : {0, -4}) {
        Balance b(kRate);
        b.setWindowSize(w);
        for (int n = 0; n < 2000; ++n)
            ASSERT_TRUE(std::isfinite(b.tick(std::sin(n * 0.1), 0.5 * std::sin(n * 0.1))));
    }
}
