// Reverberators: prime-rescaled line lengths, the first arrivals of an
// impulse, the dry path, and the energy decay against T60.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "objlib_reverb.h"

namespace {

struct Response {
    std::vector<double> left, right;
};

Response impulseResponse(Reverb &rev, int length) {
    Response r;
    r.left.resize(length);
    r.right.resize(length);
    for (int n = 0; n < length; ++n) {
        const double mono = rev.tick(n == 0 ? 1.0 : 0.0);
        r.left[n] = rev.lastOutputL();
        r.right[n] = rev.lastOutputR();
        EXPECT_DOUBLE_EQ(mono, rev.lastOutput());
        EXPECT_DOUBLE_EQ(mono, (r.left[n] + r.right[n]) * 0.5);
    }
    return r;
}

int firstNonZero(const std::vector<double> &v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0) return static_cast<int>(i);
    return -1;
}

// Seconds for Schroeder's backward-integrated energy to fall from -5 to
// -35 dB, scaled to 60 dB (T30), and the time from the first arrival until
// the curve reaches -60 dB.
struct Decay {
    double t30, t60crossing;
};

Decay schroederDecay(const std::vector<double> &h, double rate) {
    std::vector<double> edc(h.size() + 1, 0.0);
    for (size_t n = h.size(); n-- > 0;) edc[n] = edc[n + 1] + h[n] * h[n];
    size_t onset = 0;
    while (onset < h.size() && h[onset] == 0.0) ++onset;
    auto timeAt = [&](double db) {
        const double level = edc[0] * std::pow(10.0, db / 10.0);
        for (size_t n = 0; n < h.size(); ++n)
            if (edc[n] <= level) return n / rate;
        return h.size() / rate;
    };
    return {2.0 * (timeAt(-35.0) - timeAt(-5.0)), timeAt(-60.0) - onset / rate};
}

}  // namespace

TEST(Reverb, IsprimeAndRescaledLengths) {
    for (int p : {1, 2, 3, 5, 7, 11, 13, 907, 2467, 4127}) EXPECT_TRUE(Reverb::isprime(p)) << p;
    for (int c : {0, 4, 9, 15, 25, 49, 121, 2465, 4125}) EXPECT_FALSE(Reverb::isprime(c)) << c;

    PRCRev prcFull(44100.0, 1.0), prcHalf(22050.0, 1.0);
    EXPECT_EQ(prcFull.allpassLength(0), 353);
    EXPECT_EQ(prcFull.allpassLength(1), 1097);
    EXPECT_EQ(prcFull.combLength(0), 1777);
    EXPECT_EQ(prcFull.combLength(1), 2137);
    EXPECT_EQ(prcHalf.allpassLength(0), 179);
    EXPECT_EQ(prcHalf.allpassLength(1), 557);
    EXPECT_EQ(prcHalf.combLength(0), 907);
    EXPECT_EQ(prcHalf.combLength(1), 1069);
    // Above the design rate the lengths are kept as designed.
    PRCRev prcHigh(96000.0, 1.0);
    EXPECT_EQ(prcHigh.combLength(0), 1777);

    JCRev jcHalf(22050.0, 1.0);
    const int jcCombs[4] = {907, 929, 997, 1069}, jcAll[3] = {197, 67, 23};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(jcHalf.combLength(i), jcCombs[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(jcHalf.allpassLength(i), jcAll[i]) << i;
    EXPECT_EQ(jcHalf.outLength(0), 107);
    EXPECT_EQ(jcHalf.outLength(1), 89);

    NRev nrev(44100.0, 1.0);
    const int nCombs[6] = {2467, 2753, 3217, 3533, 3877, 4127};
    const int nAll[6] = {599, 197, 67, 101, 97, 73};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(nrev.combLength(i), nCombs[i]) << i;
        EXPECT_EQ(nrev.allpassLength(i), nAll[i]) << i;
    }
}

TEST(Reverb, FirstArrivalsComeAtTheLineLengths) {
    const double a = 0.7;
    for (double rate : {44100.0, 22050.0}) {
        SCOPED_TRACE(rate);
        // PRCRev: two all-passes pass a^2 at once, then each comb delays it.
        PRCRev prc(rate, 1.0);
        prc.setEffectMix(1.0);
        auto r = impulseResponse(prc, 3000);
        EXPECT_EQ(firstNonZero(r.left), prc.combLength(0));
        EXPECT_EQ(firstNonZero(r.right), prc.combLength(1));
        EXPECT_NEAR(r.left[prc.combLength(0)], a * a, 1e-15);
        // The first all-pass echo follows one all-pass loop (length + 1) later.
        EXPECT_NE(r.left[prc.combLength(0) + prc.allpassLength(0) + 1], 0.0);

        // JCRev: three all-passes (-a^3) into four combs, whose summed inputs
        // reach the outputs through the output delays.
        JCRev jc(rate, 1.0);
        jc.setEffectMix(1.0);
        r = impulseResponse(jc, 3000);
        EXPECT_EQ(firstNonZero(r.left), jc.outLength(0));
        EXPECT_EQ(firstNonZero(r.right), jc.outLength(1));
        EXPECT_NEAR(r.left[jc.outLength(0)], -a * a * a, 1e-15);

        // NRev: the shortest comb first, then five all-passes and the 0.3
        // lowpass.
        NRev nrev(rate, 1.0);
        nrev.setEffectMix(1.0);
        r = impulseResponse(nrev, 5000);
        EXPECT_EQ(firstNonZero(r.left), nrev.combLength(0));
        EXPECT_EQ(firstNonZero(r.right), nrev.combLength(0));
        EXPECT_NEAR(r.left[nrev.combLength(0)], -0.3 * std::pow(a, 5), 1e-15);
    }
}

// The all-pass loops ring on for about half a second themselves, so T60s
// well beyond that show the combs' decay cleanly.
TEST(Reverb, SchroederDecayFallsSixtyDbInT60) {
    const double rate = 44100.0;
    for (double t60 : {1.0, 2.0}) {
        std::unique_ptr<Reverb> revs[3] = {std::make_unique<PRCRev>(rate, t60),
                                           std::make_unique<JCRev>(rate, t60),
                                           std::make_unique<NRev>(rate, t60)};
        for (auto &rev : revs) {
            SCOPED_TRACE(testing::Message() << "T60 " << t60 << ", reverb " << (&rev - revs));
            rev->setEffectMix(1.0);
            std::vector<double> h(static_cast<size_t>(rate * t60 * 2.5));
            for (size_t n = 0; n < h.size(); ++n) h[n] = rev->tick(n == 0 ? 1.0 : 0.0);
            const Decay d = schroederDecay(h, rate);
            EXPECT_NEAR(d.t30, t60, 0.1 * t60);
            EXPECT_NEAR(d.t60crossing, t60, 0.1 * t60);
        }
    }
}

TEST(Reverb, DryMixPassesTheInputAndZeroT60HasNoTail) {
    std::unique_ptr<Reverb> revs[3] = {std::make_unique<PRCRev>(44100.0, 1.0),
                                       std::make_unique<JCRev>(44100.0, 1.0),
                                       std::make_unique<NRev>(44100.0, 1.0)};
    for (auto &rev : revs) {
        rev->setEffectMix(0.0);
        for (int n = 0; n < 3000; ++n) {
            const double x = std::sin(n * 0.05);
            ASSERT_EQ(rev->tick(x), x);
            ASSERT_EQ(rev->lastOutputL(), x);
            ASSERT_EQ(rev->lastOutputR(), x);
        }
    }

    // With T60 of 0 (or below) the combs do not recirculate: after the
    // all-pass tails the output ends.
    for (double t60 : {0.0, -1.0}) {
        JCRev jc(44100.0, t60);
        jc.setEffectMix(1.0);
        double late = 0.0;
        for (int n = 0; n < 44100; ++n) {
            const double y = jc.tick(n == 0 ? 1.0 : 0.0);
            ASSERT_TRUE(std::isfinite(y));
            if (n > 30000) late = std::max(late, std::fabs(y));
        }
        EXPECT_LT(late, 1e-12);
    }
}

TEST(Reverb, BaseOperationsWarnOnStandardError) {
    struct Bare : Reverb {
        Bare() : Reverb(44100.0) {}
    } bare;
    testing::internal::CaptureStderr();
    bare.setEffectMix(0.5);
    EXPECT_EQ(bare.lastOutput(), 0.0);
    EXPECT_EQ(bare.lastOutputL(), 0.0);
    EXPECT_EQ(bare.lastOutputR(), 0.0);
    EXPECT_EQ(bare.tick(1.0), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING! Reverb class setEffectMix called!\n"
              "WARNING! Reverb class lastOutput called!\n"
              "WARNING! Reverb class lastOutputL called!\n"
              "WARNING! Reverb class lastOutputR called!\n"
              "WARNING! Reverb class tick called!\n");
}
