// Random sources, random fields and oscillating fields.
#include <cmath>
#include <set>

#include "Instrument.h"
#include "pfield_random.h"
#include "pfield_test_support.h"

using namespace pf_test;
using sonovar_test::allMessages;

namespace {

class RandomFields : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        reset_print();
    }
};

// The example generator of the ISO C standard's description of rand().
struct IsoRand {
    unsigned long next;
    int operator()() {
        next = next * 1103515245 + 12345;
        return static_cast<unsigned>(next / 65536) % 32768;
    }
};

template <class T>
struct Own {
    T *p;
    explicit Own(T *q) : p(RefCounted::ref(q)) {}
    ~Own() { p->unref(); }
    T *operator->() const { return p; }
};

TEST_F(RandomFields, LinearRandomIsTheIsoExampleGenerator) {
    Own<LinearRandom> r(new LinearRandom(0, 1, 1));
    IsoRand iso{1};
    EXPECT_EQ(16838 / 32768.0, r->value());
    // The generator's first output from seed 1 is 16838, asserted literally above, so this call
    // moves iso past it and the two streams stay in step for the loop.
    iso();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(iso() / 32768.0, r->value()) << i;

    Own<LinearRandom> scaled(new LinearRandom(200, 800, 1));
    IsoRand again{1};
    // The drawn fraction u is scaled as 200 + 600 u, so u = 0.5 would give 500.
    for (int i = 0; i < 100; ++i) ASSERT_DOUBLE_EQ(200 + 600 * (again() / 32768.0), scaled->value());
}

TEST_F(RandomFields, GaussianHasTheIrwinHallMeanAndSpread) {
    // Sum of 12 uniforms: mean 6, variance 12 / 12 = 1; scaled by 0.166666
    // into 0..1 the mean is 0.5 and the deviation about 1/6 of the range.
    Own<GaussianRandom> g(new GaussianRandom(0, 60, 12345));
    const int n = 20000;
    double sum = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
        const double v = g->value();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 60);
        sum += v;
        sq += v * v;
    }
    // The deviation comes from the mean of squares minus the squared mean, over all 20000 draws.
    const double mean = sum / n, sd = std::sqrt(sq / n - mean * mean);
    EXPECT_NEAR(30, mean, 0.3);
    // The expected deviation is 60 x 0.166666, about 10, with 30 as the mean.
    EXPECT_NEAR(60 * 0.166666, sd, 0.3);
}

TEST_F(RandomFields, ProbRandomAlwaysEnds) {
    // Mid outside the bounds: no draw can land; a value in bounds comes back.
    Own<ProbRandom> outside(new ProbRandom(0, 1, 5, 1, 7));
    const double v = outside->value();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);
    // Crossed bounds and a negative tightness are taken as 0..1 and 0.
    Own<ProbRandom> crossed(new ProbRandom(1, 0, 0.5, -2, 7));
    for (int i = 0; i < 100; ++i) {
        const double w = crossed->value();
        // A tightness clamped to 0 leaves no spread between the bounds, so only the two ends can
        // come back.
        EXPECT_TRUE(w == 0 || w == 1) << w;  // tight 0: only mid +- spread
    }
}

TEST_F(RandomFields, ANewValueEveryPeriodPlusOneEvaluations) {
    // The expected change rates below assume 1000 evaluations per second, so a period in
    // evaluations is 1000 / freq.
    ASSERT_EQ(1000, resetval);
    struct Case {
        double freq;
        int every;
    } cases[] = {{10, 101}, {1000, 2}, {0, 1}, {-5, 1}, {1e9, 1}};
    for (const Case &c : cases) {
        H r(make(makerandom, {"linear", c.freq, 0, 1, 3}));
        ASSERT_TRUE(r);
        // Count how often the held value changes over many evaluations.
        double last = r(0);
        int changes = 0;
        const int evals = 101 * 20;
        for (int i = 1; i <= evals; ++i) {
            const double v = r(0.5);
            if (v != last) ++changes;
            last = v;
        }
        // For freq 10: 2020 / 101 = 20 changes are expected, within 1 + 20 / 50 = 1 after integer
        // division.
        EXPECT_NEAR(evals / c.every, changes, 1 + evals / c.every / 50) << c.freq;
    }
}

TEST_F(RandomFields, SameSeedSameStream) {
    // The two fields are read in turn. Equal values show that each keeps its own stream from seed
    // 42, rather than both drawing from one shared generator.
    H a(make(makerandom, {"triangle", 1000, 5, 9, 42}));
    H b(make(makerandom, {"triangle", 1000, 5, 9, 42}));
    for (int i = 0; i < 50; ++i) ASSERT_EQ(a(0), b(0));
}

TEST_F(RandomFields, LfoPeriodByCountingEvaluations) {
    ASSERT_EQ(1000, resetval);
    for (double hz : {1.0, 4.0, 2.5}) {
        H lfo(make(makeLFO, {"sine", hz, 1}));
        ASSERT_TRUE(lfo);
        // Upward zero crossings of the sine: one per period.
        std::vector<int> ups;
        double prev = lfo(0);
        for (int i = 1; i < 5000; ++i) {
            const double v = lfo(0);
            // Each upward zero crossing marks one period, so the gap between the first and last
            // crossings, divided by their count less one, is the mean period: 250 evaluations at 4
            // Hz.
            if (prev < 0 && v >= 0) ups.push_back(i);
            prev = v;
        }
        ASSERT_GE(ups.size(), 2u);
        const double period = double(ups.back() - ups.front()) / (ups.size() - 1);
        EXPECT_NEAR(1000 / hz, period, 1.0) << hz;
    }
    // Range form: the bipolar wave fitted into 0..1.
    H range(make(makeLFO, {"sine", 1, 0, 1}));
    double lo = 9, hi = -9;
    for (int i = 0; i < 1000; ++i) {
        const double v = range(0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_NEAR(0, lo, 1e-4);
    EXPECT_NEAR(1, hi, 1e-4);
}

TEST_F(RandomFields, LfoOverATableStepsOneElementPerEvaluation) {
    std::vector<double> v(1000);
    for (int i = 0; i < 1000; ++i) v[i] = i;
    H t(table(v));
    // Over a 0..999 table at 1 Hz, with no interpolation, each evaluation steps one element, so
    // reading 1000 wraps back to 0.
    H lfo(make(makeLFO, {t.h, "nointerp", 1, 1}));
    ASSERT_TRUE(lfo);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(i % 1000, lfo(0)) << i;
}

TEST_F(RandomFields, Refusals) {
    // A one-element table and a sum field that merely contains a table are both refused as wave
    // tables.
    H one(table({1}));
    H t(table({1, 2}));
    H notTable(createPFieldHandle(new AddPField(new ConstPField(1), t.f())));
    struct Case {
        Args args;
        const char *said;
        bool lfo;
    } cases[] = {
        {{"gaussian", 10, 5, 1}, "<min> must be less than or equal to <max>.", false},
        {{"prob", 10, 0, 1, 0.5, -1}, "<tight> must be zero or greater.", false},
        {{"uniform", 10, 0, 1}, "usage: rand = makerandom(type, freq, min, max[, seed])", false},
        {{"prob", 10, 0, 1}, "usage: rand = makerandom(\"prob\"", false},
        {{"sine", "linear", 2, 1}, "Invalid string option \"linear\".", true},
        {{one.h, 1, 1}, "usage: lfo = makeLFO(wave, [interp,] freq, amp)", true},
        {{notTable.h, 1, 1}, "usage: lfo = makeLFO(wave, [interp,] freq, amp)", true},
        {{"wobble", 1, 1}, "Invalid waveform string.", true},
    };
    for (const Case &c : cases) {
        reset_print();
        // Each maker is called directly and must return null. reset_print clears the buffer first,
        // so the search below only finds this call's messages.
        EXPECT_EQ(nullptr, c.lfo ? makeLFO(c.args.data(), c.args.n) : makerandom(c.args.data(), c.args.n));
        EXPECT_NE(std::string::npos, allMessages().find(c.said)) << c.said << " / " << allMessages();
    }
}

}  // namespace
