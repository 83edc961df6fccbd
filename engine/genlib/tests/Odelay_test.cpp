// Delay-line and comb classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Odelay.h"
#include "measure.h"

namespace {

constexpr float kRate = 44100.0f;

TEST(Odelay, DelaysByWholeSamples) {
    Odelay d(4);
    d.setdelay(2);
    const float expected[] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.next(static_cast<float>(i + 1)), expected[i]);
    Odelay z(4);
    z.setdelay(0);
    EXPECT_EQ(z.next(7.0f), 7.0f);

    Odelay w(10);
    w.setdelay(3);
    EXPECT_EQ(w.delay(), 3.0f);
    for (int i = 0; i < 25; ++i) {  // past the wrap of the read point
        w.next(1.0f);
        ASSERT_EQ(w.delay(), 3.0f);
    }
}

TEST(Odelay, GrowsForLongerDelays) {
    const struct {
        double delay;
        int length;
    } cases[] = {{10, 14}, {6, 8}, {3, 4}};
    for (const auto &c : cases) {
        Odelay d(4);
        d.setdelay(c.delay);
        EXPECT_EQ(d.length(), c.length) << c.delay;
        // The delay obtained is the one asked for, also right after growing.
        EXPECT_EQ(d.delay(), static_cast<float>(c.delay));
        std::vector<float> out;
        for (int i = 0; i < 20; ++i) out.push_back(d.next(i == 0 ? 1.0f : 0.0f));
        EXPECT_EQ(out[static_cast<int>(c.delay)], 1.0f) << c.delay;
    }
}

TEST(Odelay, NegativeNaNAndHugeDelaysStayInside) {
    for (double bad : {-1.0, -1e12, static_cast<double>(NAN)}) {
        Odelay d(8);
        d.setdelay(bad);
        EXPECT_EQ(d.delay(), 0.0f) << bad;  // read as no delay at all
        EXPECT_EQ(d.next(3.0f), 3.0f);
        // A tap after putsamp: no delay reads the oldest point of the circle,
        // never outside it.
        for (float x : {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f}) d.putsamp(x);
        EXPECT_EQ(d.getsamp(bad), 4.0f);
        EXPECT_EQ(d.getsamp(1), 11.0f);
    }
    Odelay big(8);
    big.setdelay(1e30);
    EXPECT_LE(big.length(), 2 * Odelay::kMaxDelay + 8);
    big.next(1.0f);
}

TEST(Odelay, AFixedLineHoldsLongerDelaysAtItsLongest) {
    Odelay d(4);
    d.setdelay(10);  // a line that may grow takes 4 + 10 samples
    EXPECT_EQ(d.length(), 14);

    // Fixed: the line keeps its length and the delay is held at the
    // longest it holds, so that an impulse comes back after 13 samples.
    Odelay e(14);
    e.fixLength();
    e.setdelay(100);
    EXPECT_EQ(e.length(), 14);
    EXPECT_EQ(e.delay(), 13.0f);
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) out.push_back(e.next(i == 0 ? 1.0f : 0.0f));
    EXPECT_EQ(out[13], 1.0f);

    // A comb fixes its line: a loop of 5 samples on a line of 11, asked for
    // 1,000, loops at 10.
    Ocombi comb(kRate, 5.0f / kRate, 10.0f / kRate, 1.0f);
    EXPECT_FLOAT_EQ(comb.frequency(), kRate / 5.0f);
    comb.fixLength();
    comb.next(0.0f, 1000.0f);
    EXPECT_FLOAT_EQ(comb.frequency(), kRate / 10.0f);
}

// A line that takes a longer buffer mid-stream reads as a line made that
// long from the start, fed the same samples, wherever the samples it held
// reach: every delay it held at once, longer ones as it fills.
TEST(Odelay, ALongerBufferTakenMidStreamReadsAsALongLineWould) {
    // Tap reads: 23 samples into a line of 10 (wrapped twice), then 100.
    Odelayi ref(100), line(10);
    ref.fixLength();
    line.fixLength();
    int n = 0;
    const auto feed = [&](int count) {
        for (int i = 0; i < count; ++i, ++n) {
            ref.putsamp(static_cast<float>(n + 1));
            line.putsamp(static_cast<float>(n + 1));
        }
    };
    feed(23);
    ASSERT_TRUE(line.offerLonger(100));
    EXPECT_FALSE(line.offerLonger(100));  // no longer than the last offer
    EXPECT_EQ(line.length(), 10);         // not taken until the reader says
    line.takeLonger(64);
    EXPECT_EQ(line.length(), 100);
    for (double d = 2; d <= 9; d += 0.25) EXPECT_EQ(line.getsamp(d), ref.getsamp(d)) << d;
    EXPECT_EQ(line.getsamp(30), 0.0f);  // older than the short line held
    feed(60);
    // Samples 14 on were kept: 83 written, so delays to 68 reach them.
    for (double d = 2; d <= 68; d += 0.25) EXPECT_EQ(line.getsamp(d), ref.getsamp(d)) << d;

    // A line read by next() keeps its read point as far behind the write
    // point: the take changes nothing heard, and a longer delay set after
    // it reads what a long line reads.
    Odelay loop(8), long64(64);
    loop.fixLength();
    loop.setdelay(5);
    long64.setdelay(5);
    for (int i = 1; i <= 60; ++i) {
        if (i == 13) {
            ASSERT_TRUE(loop.offerLonger(64));
            loop.takeLonger(64);
        }
        if (i == 30) {
            loop.setdelay(20);
            long64.setdelay(20);
        }
        const float x = static_cast<float>(i);
        ASSERT_EQ(loop.next(x), long64.next(x)) << i;
    }
}

// A line longer than a call may copy is taken over many calls, each
// copying no more than was written since the last one and the `most` asked
// of its past, while it plays on as it is; once taken it reads as a line
// made that long from the start would, wherever the samples it held reach.
TEST(Odelay, ALongLineIsTakenOverCallsThatEachCopyLittle) {
    constexpr int kBlock = 16, kMost = 64, kOld = 1000;
    for (const long longer : {4000L, 1100L}) {  // the second wraps while it is taken
        Odelayi ref(longer), line(kOld);
        ref.fixLength();
        line.fixLength();
        int n = 0;
        double delay = 900.0;  // within the old line: both read the same
        const auto block = [&] {
            for (int i = 0; i < kBlock; ++i, ++n) {
                ASSERT_EQ(line.getsamp(delay), ref.getsamp(delay)) << longer << " " << n;
                ref.putsamp(static_cast<float>(n + 1));
                line.putsamp(static_cast<float>(n + 1));
            }
        };
        for (int b = 0; b < 150; ++b) block();  // 2,400 samples: wrapped twice
        ASSERT_TRUE(line.offerLonger(longer));
        int calls = 0;
        while (line.length() == kOld) {
            const long long copied = Odelay::takeCopies();
            line.takeLonger(kMost);
            const long long step = Odelay::takeCopies() - copied;
            EXPECT_LE(step, kMost + (calls > 0 ? kBlock : 0)) << longer << " call " << calls;
            ASSERT_LT(++calls, kOld / kMost + 3) << longer;
            block();
        }
        EXPECT_EQ(line.length(), longer);
        // Every delay the old line held reads what the long line reads.
        for (double d = 2; d <= kOld - 1; d += 0.25)
            ASSERT_EQ(line.getsamp(d), ref.getsamp(d)) << longer << " " << d;
        // Farther back the line reads silence until it fills, or, where it
        // kept a sample that a take at once would not have, that sample.
        for (double d = kOld; d < longer - 2; d += 1) {
            const float got = line.getsamp(d);
            ASSERT_TRUE(got == 0.0f || got == ref.getsamp(d)) << longer << " " << d << ": " << got;
        }
        // Once the line has filled, every delay reads what the long line reads.
        for (int b = 0; b < longer / kBlock + 1; ++b) block();
        for (double d = 2; d < longer - 1; d += 0.5)
            ASSERT_EQ(line.getsamp(d), ref.getsamp(d)) << longer << " " << d;
    }
}

// The same for a line read by next(): its read point stays as far behind
// the write point through the calls and the take, so nothing heard changes.
TEST(Odelay, ALongLineReadByNextIsTakenWithoutAStep) {
    Odelay line(1000), ref(1100);
    line.fixLength();
    line.setdelay(990);
    ref.setdelay(990);
    for (int i = 1; i <= 6000; ++i) {
        if (i == 2500) {
            ASSERT_TRUE(line.offerLonger(1100));
        }
        if (i % 16 == 0) line.takeLonger(64);
        const float x = static_cast<float>(i);
        ASSERT_EQ(line.next(x), ref.next(x)) << i;
    }
    EXPECT_EQ(line.length(), 1100);
}

// A second, longer buffer offered while the first is being taken (two
// draws in a row) is taken once the first is: the line ends at the longer
// length and still reads what a long line reads.
TEST(Odelay, ASecondOfferDuringATakeIsTakenAfterIt) {
    Odelayi ref(4000), line(1000);
    ref.fixLength();
    line.fixLength();
    int n = 0;
    const auto block = [&] {
        for (int i = 0; i < 16; ++i, ++n) {
            ASSERT_EQ(line.getsamp(900), ref.getsamp(900)) << n;
            ref.putsamp(static_cast<float>(n + 1));
            line.putsamp(static_cast<float>(n + 1));
        }
    };
    for (int b = 0; b < 150; ++b) block();
    ASSERT_TRUE(line.offerLonger(2000));
    int calls = 0;
    for (; line.length() != 4000 && calls < 200; ++calls) {
        if (calls == 3) {
            ASSERT_TRUE(line.offerLonger(4000));
        }
        line.takeLonger(64);
        block();
    }
    EXPECT_EQ(line.length(), 4000);
    for (double d = 2; d <= 999; d += 0.25) ASSERT_EQ(line.getsamp(d), ref.getsamp(d)) << d;
}

TEST(Odelay, TapReadAtTheEndLeavesALegalReadPoint) {
    Odelay d(4);
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) d.putsamp(x);
    // The oldest sample sits at the last index; the read point must wrap.
    EXPECT_EQ(d.getsamp(1), 4.0f);
    EXPECT_EQ(d.getsamp(0), 1.0f);
    for (int i = 0; i < 8; ++i) d.next(0.0f);  // would read past the buffer if left at the length
    EXPECT_EQ(d.last(), 0.0f);
}

TEST(Odelayi, InterpolatesBetweenNeighbours) {
    Odelayi d(16);
    d.setdelay(2.25);
    EXPECT_FLOAT_EQ(d.delay(), 2.25f);
    std::vector<float> in = {1, 5, 9, 13, 17, 21};
    for (size_t i = 0; i < in.size(); ++i) {
        const float y = d.next(in[i]);
        if (i >= 2) {
            const float a = in[i - 2], b = in[i - 1];
            EXPECT_FLOAT_EQ(y, b - (b - a) * 0.25f);
        }
    }
}

TEST(Odelayi, DelaysBelowOneAreHeldAtOne) {
    for (double d0 : {0.0, 0.5, -3.0, static_cast<double>(NAN)}) {
        Odelayi d(8);
        d.setdelay(d0);
        EXPECT_FLOAT_EQ(d.delay(), 1.0f) << d0;
        // Delay 1 through the interpolating read gives the input itself, never
        // the oldest sample in the line.
        for (float x : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(d.next(x), x);
        // A tap after putsamp is held at 2, the first delay whose newer
        // neighbour has been written: the sample just put.
        d.putsamp(9.0f);
        EXPECT_EQ(d.getsamp(d0), 9.0f);
        EXPECT_EQ(d.getsamp(1.5), 9.0f);
    }
}

TEST(Ocomb, DecaysSixtyDecibelsOverTheReverbTime) {
    Ocomb comb(kRate, 0.01f, 1.0f);
    EXPECT_FLOAT_EQ(comb.frequency(), 100.0f);
    // The first echo after 441 samples, then one every 442 (the line's delay
    // plus the sample the feedback waits for), each 0.001^(0.01) of the one
    // before: after the reverb time (100 loops) the level is down 60 dB.
    std::vector<float> y(441 + 442 * 101);
    for (size_t n = 0; n < y.size(); ++n) y[n] = comb.next(n == 0 ? 1.0f : 0.0f, 441.0f);
    EXPECT_EQ(y[441], 1.0f);
    EXPECT_NEAR(y[441 + 442], 0.9332543, 1e-6);
    EXPECT_NEAR(measure::db(y[441 + 442 * 100] / y[441]), -60.0, 0.01);
}

TEST(Ocomb, UnchangedDelayLeavesTheLine) {
    Odelay *line = new Odelay(100);
    Ocomb comb(kRate, 0.001f, 0.002f, 1.0f, line);
    const float before = line->delay();
    for (int n = 0; n < 50; ++n) comb.next(0.0f, 44.1f);
    EXPECT_EQ(line->delay(), before);
    comb.next(0.0f, NAN);  // treated as no delay, not as a position
    EXPECT_EQ(line->delay(), 0.0f);
}

TEST(Ocomb, ReverbTimeZeroMeansNoFeedback) {
    Ocomb comb(kRate, 0.001f, 0.0f);
    std::vector<float> y(200);
    for (size_t n = 0; n < y.size(); ++n) y[n] = comb.next(n == 0 ? 1.0f : 0.0f, 44.0f);
    EXPECT_EQ(y[44], 1.0f);
    EXPECT_EQ(y[88], 0.0f);
}

TEST(Ocombi, FractionalLoopTunesTheComb) {
    // The comb's resonances sit at multiples of rate / loop delay: at 44.1 kHz
    // and a loop of 100.5 samples the gain at 438.8 Hz peaks far above the
    // gain halfway between two resonances.
    const float loop = 100.5f;
    auto gain = [&](double hz) {
        Ocombi comb(kRate, loop / kRate, 0.01f, 0.5f);
        return measure::gainat([&](float x) { return comb.next(x, loop); }, hz, kRate);
    };
    // The interpolating read returns one sample newer than the whole-sample
    // point, which the sample of feedback latency makes up: the loop is the
    // delay set.
    const double f0 = kRate / loop;
    EXPECT_GT(gain(f0) / gain(f0 * 1.5), 10.0);
    EXPECT_GT(gain(f0), 5.0);
}

TEST(Ocomb, BlockEqualsSampleBySample) {
    // Noise through a plain and an interpolating comb, block by block with
    // the loop retuned between blocks, against the same run a sample at a
    // time; the first echo of an impulse also lands after the loop delay.
    for (const bool interp : {false, true}) {
        auto make = [&]() -> Ocomb * {
            if (interp) return new Ocombi(kRate, 0.002f, 0.01f, 0.5f);
            return new Ocomb(kRate, 0.002f, 0.01f, 0.5f, nullptr);
        };
        Ocomb *a = make(), *b = make();
        std::vector<float> in(4000), ya(in.size()), yb(in.size());
        uint32_t seed = 1;
        for (float &x : in)
            x = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
        const float delays[] = {88.2f, 120.5f, 40.25f, 300.0f};
        for (size_t start = 0, k = 0; start < in.size(); start += 1000, ++k) {
            for (size_t n = start; n < start + 1000; ++n) ya[n] = a->next(in[n], delays[k]);
            b->next(in.data() + start, delays[k], yb.data() + start, 1000);
        }
        for (size_t n = 0; n < in.size(); ++n)
            ASSERT_EQ(ya[n], yb[n]) << n << (interp ? " interpolating" : "");
        delete a;
        delete b;
    }
    Ocomb impulse(kRate, 0.01f, 1.0f);
    std::vector<float> y(500, 0.0f);
    y[0] = 1.0f;
    impulse.next(y.data(), 441.0f, y.data(), static_cast<int>(y.size()));
    EXPECT_EQ(y[441], 1.0f);
    EXPECT_EQ(y[440], 0.0f);
}

}  // namespace
