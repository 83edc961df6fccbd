// DCBLOCK against the first-order blocker's analytic response
// |1 - z^-1| / |1 - 0.99 z^-1|: a constant decays by 0.99 per frame, and
// the gains at 20 Hz, 69.84 Hz and the Nyquist frequency.
#include <cmath>
#include <string>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class DcBlock : public ProcessorTest {
protected:
    // A stereo file with `values` on both channels.
    std::string stereo(const std::string &name, const Signal &values) {
        // Puts each value into a frame of two equal samples, so both channels see the same signal.
        Signal both;
        for (double v : values) {
            both.push_back(v);
            both.push_back(v);
        }
        return samples(name, both, 2);
    }
    std::string stereoSine(double hz, double amplitude) {
        Signal v(44100);
        // One second of a sine at 44,100 samples per second whose peak is `amplitude`.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0);
        return stereo("sine.wav", v);
    }
};

TEST_F(DcBlock, AConstantDecaysByPointNineNinePerFrame) {
    // A step of 10,000 passes whole in frame 0 and then shrinks by 0.99 each frame, so frame 100
    // should hold 10000 x 0.99^100, about 3,660.
    const Stereo y = process(stereo("dc.wav", Signal(22050, 10000)), "DCBLOCK(0, 0, 0.5, 1)", 0.6);
    for (int n : {0, 1, 10, 100, 300}) {
        EXPECT_NEAR(10000 * std::pow(0.99, n), y.left[n], 1.0) << n;
        EXPECT_NEAR(10000 * std::pow(0.99, n), y.right[n], 1.0) << n;
    }
    EXPECT_EQ(0.0, peak(y.left, 2000, 22050));
}

TEST_F(DcBlock, GainsFollowTheAnalyticResponse) {
    struct Case {
        double hz, expectedDb;
    } cases[] = {{20.0, -11.24}, {69.84, -3.01}, {1000.0, 0.0}};
    for (const Case &c : cases) {
        const Stereo y = process(stereoSine(c.hz, 10000), "DCBLOCK(0, 0, 1, 1)", 1.1);
        // Whole cycles of each tone after the first 0.1 s.
        const std::size_t begin = 4410, n = static_cast<std::size_t>(std::floor(0.8 * c.hz) * 44100 / c.hz);
        EXPECT_NEAR(c.expectedDb, db(gainAt(y.left, c.hz, begin, begin + n), 10000), 0.03) << c.hz;
    }
    Signal alternate(22050);
    // Alternating signs form the Nyquist tone, where the response is |1 + 1| / |1 + 0.99| = 2 /
    // 1.99.
    for (std::size_t i = 0; i < alternate.size(); ++i) alternate[i] = i % 2 ? -10000.0 : 10000.0;
    const Stereo y = process(stereo("nyquist.wav", alternate), "DCBLOCK(0, 0, 0.5, 1)", 0.6);
    EXPECT_NEAR(10000 * 2.0 / 1.99, peak(y.left, 11025, 22050), 1.0);  // 1.00503
}

TEST_F(DcBlock, InputAndOutputChannelCountsMustAgree) {
    // Two input channels against one output channel, so init refuses the note.
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"DCBLOCK\", \"in 0-1\", \"out 0\")"));
    process(stereo("dc.wav", Signal(4410, 100)), "DCBLOCK(0, 0, 0.1, 1)", 0.2);
    EXPECT_TRUE(sonovar_test::said(
        "The number of input channels must be the same as the number of output channels."));
}

}  // namespace
