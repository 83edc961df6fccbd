#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Arg.h"
#include "Sonovar.h"
#include "engine_fixture.h"

namespace {

constexpr int kBlock = 512;

class MModalBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine(2, kBlock);
        flush_sched();  // nothing left sounding from an earlier test
    }

    // Calls MMODALBAR with the given p-fields through the dispatcher.
    bool strike(std::vector<double> p) {
        std::vector<Arg> args(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) args[i] = p[i];
        Arg result;
        const int r = Sonovar::dispatch("MMODALBAR", args.data(), static_cast<int>(args.size()), &result);
        // Nothing keeps the note's handle: give it a place and let it go.
        Handle h = result;
        refHandle(h);
        unrefHandle(h);
        return r == 0;
    }

    // Pulls `blocks` blocks; returns the interleaved stereo samples.
    std::vector<short> pull(int blocks) {
        std::vector<short> out;
        short block[kBlock * 2];
        for (int b = 0; b < blocks; ++b) {
            pullTraverse(nullptr, block);
            out.insert(out.end(), block, block + kBlock * 2);
        }
        return out;
    }

    static std::vector<double> channel(const std::vector<short> &s, int c) {
        std::vector<double> out;
        for (std::size_t i = c; i < s.size(); i += 2) out.push_back(s[i]);
        return out;
    }
};

double peak(const std::vector<double> &x) {
    double m = 0;
    for (double v : x) m = std::max(m, std::fabs(v));
    return m;
}

// Magnitude of the DFT of x at frequency f (Hz).
double dftMagnitude(const std::vector<double> &x, double f, double sr = 44100) {
    std::complex<double> acc = 0;
    for (std::size_t n = 0; n < x.size(); ++n) acc += x[n] * std::polar(1.0, -2 * M_PI * f * n / sr);
    return std::abs(acc);
}

TEST_F(MModalBarTest, NoteLastsRoundedDurationAndPansEvenly) {
    // Start 0 lands on the first frame of the block after the one the next
    // pull renders: frame 512 of what this test pulls. The note then lasts
    // round(p1 * 44100) frames, p1 * 44100 taken in single precision:
    //   0.1     -> 4410.0000657 -> 4410: frames 512 to 4921
    //   0.00999 -> 440.558987   -> 441 (not 440): frames 512 to 952
    // A note twice as long with the same p-fields plays the same samples
    // over the shorter one's frames and still rings after them, so the
    // shorter one's end is its length, not its decay.
    struct Case {
        double seconds;
        int first, last;
    } cases[] = {{0.1, 512, 4921}, {0.00999, 512, 952}};
    for (const Case &c : cases) {
        ASSERT_TRUE(strike({0, c.seconds, 10000, 440, 0.7, 0.5, 0, 0.5}));
        const std::vector<short> s = pull(12);
        ASSERT_TRUE(strike({0, 2 * c.seconds, 10000, 440, 0.7, 0.5, 0, 0.5}));
        const std::vector<short> longer = pull(12);
        flush_sched();  // the longer note may outlast the pull
        const std::vector<double> left = channel(s, 0), right = channel(s, 1), whole = channel(longer, 0);
        EXPECT_EQ(left, right) << c.seconds;
        for (int i = 0; i < c.first; ++i) ASSERT_EQ(left[i], 0) << c.seconds << " frame " << i;
        for (int i = c.first; i <= c.last; ++i) ASSERT_EQ(left[i], whole[i]) << c.seconds << " frame " << i;
        for (std::size_t i = c.last + 1; i < left.size(); ++i)
            ASSERT_EQ(left[i], 0) << c.seconds << " frame " << i;
        const auto loudest = [&](int from, int to) {
            return peak(std::vector<double>(whole.begin() + from, whole.begin() + to));
        };
        EXPECT_GT(loudest(c.first, c.first + 256), 100) << c.seconds;  // struck at once
        EXPECT_GT(loudest(c.last - 16, c.last + 1), 10) << c.seconds;  // ringing to its last frame
        EXPECT_GT(loudest(c.last + 1, c.last + 17), 10) << c.seconds;  // and would go on
    }
}

TEST_F(MModalBarTest, FullPanLeavesTheOtherChannelSilent) {
    ASSERT_TRUE(strike({0, 0.05, 10000, 440, 0.7, 0.5, 0, 1.0}));
    const std::vector<short> s = pull(6);
    EXPECT_GT(peak(channel(s, 0)), 100);
    EXPECT_EQ(peak(channel(s, 1)), 0);
}

TEST_F(MModalBarTest, HardnessZeroIsSilent) {
    ASSERT_TRUE(strike({0, 0.05, 30000, 440, 0.0, 0.5, 0, 0.5}));
    EXPECT_EQ(peak(channel(pull(6), 0)), 0);
}

TEST_F(MModalBarTest, IdenticalNotesGiveIdenticalSamples) {
    ASSERT_TRUE(strike({0, 0.05, 8000, 523.25, 0.1, 0.3, 1, 0.5}));
    const std::vector<double> a = channel(pull(8), 0);
    ASSERT_TRUE(strike({0, 0.05, 8000, 523.25, 0.1, 0.3, 1, 0.5}));
    const std::vector<double> b = channel(pull(8), 0);
    EXPECT_GT(peak(a), 0);
    EXPECT_EQ(a, b);
}

TEST_F(MModalBarTest, PresetNumberIsTruncatedModuloNine) {
    ASSERT_TRUE(strike({0, 0.05, 8000, 440, 0.7, 0.5, 11.7, 0.5}));
    const std::vector<double> a = channel(pull(8), 0);
    ASSERT_TRUE(strike({0, 0.05, 8000, 440, 0.7, 0.5, 2, 0.5}));
    const std::vector<double> b = channel(pull(8), 0);
    ASSERT_TRUE(strike({0, 0.05, 8000, 440, 0.7, 0.5, -7, 0.5}));  // -7 mod 9 = 2
    const std::vector<double> c = channel(pull(8), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST_F(MModalBarTest, NonNumericPresetIsRefused) {
    EXPECT_FALSE(strike({0, 0.05, 8000, 440, 0.7, 0.5, NAN, 0.5}));
    EXPECT_FALSE(strike({0, 0.05, 8000, 440, 0.7, 0.5, 1e300, 0.5}));
    EXPECT_EQ(peak(channel(pull(4), 0)), 0);
}

TEST_F(MModalBarTest, AmplitudeScalesTheOutput) {
    ASSERT_TRUE(strike({0, 0.05, 4000, 440, 0.7, 0.5, 0, 1.0}));
    const std::vector<double> a = channel(pull(6), 0);
    ASSERT_TRUE(strike({0, 0.05, 8000, 440, 0.7, 0.5, 0, 1.0}));
    const std::vector<double> b = channel(pull(6), 0);
    ASSERT_GT(peak(a), 500);
    EXPECT_NEAR(peak(b) / peak(a), 2.0, 0.01);
}

TEST_F(MModalBarTest, RingsAtItsFrequency) {
    // Preset 0 has a mode at ratio 1: the spectrum peaks at p3, not nearby.
    ASSERT_TRUE(strike({0, 0.5, 10000, 440, 0.7, 0.5, 0, 0.5}));
    std::vector<double> x = channel(pull(40), 0);
    x.erase(x.begin(), x.begin() + 2 * kBlock);  // skip the strike
    x.resize(8192);
    const double at = dftMagnitude(x, 440);
    EXPECT_GT(at, 5 * dftMagnitude(x, 400));
    EXPECT_GT(at, 5 * dftMagnitude(x, 480));
}

}  // namespace
