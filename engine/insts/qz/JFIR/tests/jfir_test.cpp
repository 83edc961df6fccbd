// JFIR against its own direct convolution with taps designed by the
// published frequency-sampling formula, a flat response as a pure delay,
// the amplitude, bypass and output-channel rules.
#include <cmath>
#include <string>
#include <vector>

#include "processor_fixture.h"

using namespace qztest;

namespace {

class Jfir : public ProcessorTest {};

// The frequency-sampling design of an n-tap symmetric FIR from a magnitude
// table spanning 0 .. Nyquist: h = (n + 1) / 2 samples of the table taken
// every size / h points (linearly interpolated), then
// c[l] = c[n - 1 - l] = 2/n (H0 / 2 + sum H[i] cos(2 pi / n ((n + 1) / 2 - l - 1) i)).
std::vector<double> designTaps(const std::vector<double> &table, int n) {
    const int h = (n + 1) / 2;
    const int m = static_cast<int>(table.size());
    std::vector<double> mag(h);
    for (int i = 0; i < h; ++i) {
        const double x = static_cast<double>(i) * m / h;
        const int j = static_cast<int>(x);
        const double next = table[std::min(j + 1, m - 1)];
        mag[i] = table[j] + (x - j) * (next - table[j]);
    }
    std::vector<double> c(n);
    for (int l = 0; l < h; ++l) {
        double u = mag[0] * 0.5;
        for (int i = 1; i < h; ++i) u += mag[i] * std::cos(2.0 * M_PI / n * ((n + 1) * 0.5 - l - 1) * i);
        c[l] = c[n - 1 - l] = 2.0 * u / n;
    }
    return c;
}

std::string jfir(double dur, int taps, const std::string &table, const std::string &more = "") {
    return "JFIR(0, 0, " + std::to_string(dur) + ", 1, " + std::to_string(taps) + ", 0, 1, 0, " + table +
           more + ")";
}

TEST_F(Jfir, AFlatResponseDelaysByHalfTheOrder) {
    const std::string in = whiteNoise(0.5, 0.5);
    const Signal x = read(in);
    const Signal out =
        process(in, jfir(0.5, 201, "maketable(\"line\", \"nonorm\", 100, 0,1, 1,1)"), 0.6).left;
    ASSERT_GE(out.size(), x.size() + 100);
    double worst = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) worst = std::fmax(worst, std::fabs(out[k + 100] - x[k]));
    EXPECT_LE(worst, 1.0);
    EXPECT_LE(peak(out, 0, 100), 1.0);
    EXPECT_GT(rms(x), 1000.0);
}

TEST_F(Jfir, ALowpassTableIsTheDesignedConvolution) {
    // 1 up to a fifth of Nyquist, down to 0 at a quarter: breakpoints at
    // the nearest of the 1,000 slots (200 and 250).
    std::vector<double> table(1000);
    for (int i = 0; i < 1000; ++i) table[i] = i < 200 ? 1.0 : i < 250 ? 1.0 - (i - 200) / 50.0 : 0.0;
    const std::vector<double> c = designTaps(table, 200);
    const std::string response = "maketable(\"line\", \"nonorm\", 1000, 0,1, 0.2,1, 0.25,0, 1,0)";

    const std::string noise = whiteNoise(0.5, 0.5);
    const Signal x = read(noise);
    const Signal out = process(noise, jfir(0.5, 200, response), 0.6).left;
    ASSERT_GE(out.size(), x.size() + 200);
    double worst = 0.0;
    for (std::size_t k = 0; k < x.size() + 200; ++k) {
        double y = 0.0;
        for (int i = 0; i < 200; ++i)
            if (k >= static_cast<std::size_t>(i) && k - i < x.size()) y += c[i] * x[k - i];
        worst = std::fmax(worst, std::fabs(out[k] - y));
    }
    EXPECT_LE(worst, 2.0);

    struct Case {
        double hz, low, high;
    } cases[] = {{2000, -0.5, 0.5}, {10000, -200, -40}};
    for (const Case &t : cases) {
        const Signal tone = process(sine(t.hz, 10000, 0.5), jfir(0.5, 200, response), 0.6).left;
        const double level = db(gainAt(tone, t.hz, 4410, 17640), 10000);
        EXPECT_GE(level, t.low) << t.hz;
        EXPECT_LE(level, t.high) << t.hz;
    }
}

TEST_F(Jfir, BypassPassesTheScaledInputAndTheTailRingsOut) {
    const std::string in = constant(1000, 0.2);
    const std::string flat = "maketable(\"line\", \"nonorm\", 100, 0,1, 1,1)";
    // Amplitude 0.5, pan 1, bypass on: the input halved, no delay.
    Signal out = process(in, "JFIR(0, 0, 0.2, 0.5, 101, 0, 1, 1, " + flat + ")", 0.3).left;
    EXPECT_EQ(500.0, out[0]);
    EXPECT_EQ(500.0, out[8819]);
    EXPECT_EQ(0.0, peak(out, 8820, out.size()));
    // Filtered: the delay of 50 frames sounds after the input, and the
    // output ends with it.
    out = process(in, "JFIR(0, 0, 0.2, 1, 101, 0, 1, 0, " + flat + ")", 0.3).left;
    EXPECT_NEAR(0.0, out[49], 1.0);
    EXPECT_NEAR(1000.0, out[50], 1.0);
    EXPECT_NEAR(1000.0, out[8869], 1.0);
    EXPECT_NEAR(0.0, peak(out, 8870 + 1, out.size()), 1.0);
}

TEST_F(Jfir, RefusalsComeInInitOrder) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    struct Case {
        const char *fields;   // after "JFIR(0, 0, 0.1, 1, "
        const char *message;  // null: accepted
    } cases[] = {
        {"11, 1, 0.5, 0, maketable(\"line\", 10, 0,1, 1,1))", "You asked for channel 1 of a 1-channel file."},
        {"11, 0, 0.5, 0)",
         "Either use the frequency response pfield (p8) or make an old-style gen function in slot 2."},
        {"0, 0, 0.5, 0, maketable(\"line\", 10, 0,1, 1,1))", "Order must be greater than 0."},
        {"11, 0, 0.5, 0, maketable(\"line\", 10, 0,1, 1,1))", nullptr},
    };
    for (const Case &c : cases) {
        reset_print();
        sonovar_test::parse((std::string("JFIR(0, 0, 0.1, 1, ") + c.fields).c_str());
        if (c.message) {
            EXPECT_TRUE(sonovar_test::said(c.message)) << c.fields << "\n" << sonovar_test::allMessages();
            EXPECT_EQ(1u, sonovar_test::messages().size()) << c.fields << "\n" << sonovar_test::allMessages();
        } else {
            EXPECT_FALSE(sonovar_test::said("FATAL")) << c.fields << "\n" << sonovar_test::allMessages();
        }
    }
}

TEST_F(Jfir, MoreThanTwoOutputsAreRefused) {
    const std::string in = constant(1000, 0.2);
    ASSERT_EQ(0, sonovar_test::parse(("rtinput(\"" + in + "\")").c_str()));
    ASSERT_EQ(0, sonovar_test::parse("bus_config(\"JFIR\", \"in 0\", \"aux 0-2 out\")"));
    reset_print();
    sonovar_test::parse("JFIR(0, 0, 0.1, 1, 11, 0, 0.5, 0, maketable(\"line\", 10, 0,1, 1,1))");
    EXPECT_TRUE(sonovar_test::said("[JFIR]:  Output must be mono or stereo.")) << sonovar_test::allMessages();
}

}  // namespace
