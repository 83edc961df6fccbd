// The range of values each kind of field can give: against bounds worked out
// by hand from what the field computes, and read densely, over a note's
// control periods and by element, to show that no value leaves it.
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Instrument.h"
#include "pfield_control.h"
#include "pfield_modifiers.h"
#include "pfield_random.h"
#include "pfield_test_support.h"
#include "tablemod.h"

using namespace pf_test;

namespace {

class Ranges : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        reset_print();
        ASSERT_EQ(1000, resetval);  // the LFO cycles below count on it
    }
};

// The score function, not the C library's integer division.
Handle (*const fieldDiv)(const Arg[], int) = div;

// Fields that stand in for a range nothing is known of.
Handle unknownField() { return constant(NAN); }

// A field whose range is `lo`..`hi` and which moves between them: a sine
// LFO read with interpolation, at `hz`.
Handle sweep(double lo, double hi, double hz = 1.7) { return make(makeLFO, {"sine", hz, lo, hi}); }

// A frequency that alternates 100, 1, 100, ... at each reading: a
// two-point wave read a point per control period.
Handle flicker() { return make(makeLFO, {H(table({100, 1})).h, "nointerp", 500, 1}); }

struct Case {
    const char *name;
    std::function<Handle()> make;
    bool known;
    double lo, hi;
};

// Slack allowed against hand-worked bounds: fields may widen their range by
// a few units in the last place (single precision where they compute in it).
double slack(double lo, double hi) { return 2e-6 * std::fmax(1.0, std::fmax(std::fabs(lo), std::fabs(hi))); }

// Every value a note's readings give lies in `r`: by position at each of
// `periods` control periods, then by element.
void expectWithin(PField *f, const ValueRange &r, int periods, const std::string &name) {
    for (int i = 0; i < periods; ++i) {
        const double v = f->doubleValue(static_cast<double>(i) / (periods - 1));
        ASSERT_TRUE(v >= r.lo && v <= r.hi)
            << name << ": " << v << " at period " << i << " outside " << r.lo << ".." << r.hi;
    }
    for (int i = 0, n = f->values(); i < n; ++i) {
        const double v = f->doubleValue(i);
        ASSERT_TRUE(v >= r.lo && v <= r.hi) << name << ": " << v << " at element " << i;
    }
}

// The range a field made by `c.make` gives, against the case; then a fresh
// field, read as notes read it, stays inside that range.
void check(const Case &c, int periods = 20000) {
    H f(c.make());
    ASSERT_TRUE(f) << c.name;
    const ValueRange r = f.f()->valueRange();
    ASSERT_EQ(c.known, r.known) << c.name;
    if (!r.known) return;
    EXPECT_LE(r.lo, r.hi) << c.name;
    EXPECT_NEAR(c.lo, r.lo, slack(c.lo, c.hi)) << c.name;
    EXPECT_NEAR(c.hi, r.hi, slack(c.lo, c.hi)) << c.name;
    H fresh(c.make());
    expectWithin(fresh.f(), r, periods, c.name);
}

void checkAll(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Taking the range of one of two fields made alike leaves their readings
// alike: the range reads no state that reading moves.
void expectRangeDoesNotAdvance(const std::function<Handle()> &make, const char *name) {
    H a(make()), b(make());
    ASSERT_TRUE(a && b) << name;
    for (int k = 0; k < 5; ++k) a.f()->valueRange();
    for (int i = 0; i < 3000; ++i) {
        const double p = i / 2999.0;
        const double va = a(p), vb = b(p);
        ASSERT_EQ(va, vb) << name << " reading " << i;
        if (i % 7 == 0) a.f()->valueRange();
    }
}

TEST_F(Ranges, ConstantsStringsAndNaN) {
    checkAll({
        {"constant", [] { return constant(-3.25); }, true, -3.25, -3.25},
        {"NaN constant", [] { return constant(NAN); }, false, 0, 0},
        {"infinite constant", [] { return constant(INFINITY); }, false, 0, 0},
        {"table",
         [] {
             return table({3, -1, 2});
         },
         true, -1, 3},
        {"table holding NaN",
         [] {
             return table({0, NAN, 1});
         },
         false, 0, 0},
        {"table holding an infinity",
         [] {
             return table({0, -INFINITY, 1});
         },
         false, 0, 0},
    });
}

TEST_F(Ranges, TableLookups) {
    // Truncating and linear lookups read between neighbours; the parabola
    // through three values strays at most an eighth of their spread beyond
    // them.
    const std::vector<double> bumpy = {0, 1, 1, 0, 0, 1, 0};
    checkAll({
        {"truncating", [&] { return table(bumpy, TablePField::Truncate); }, true, 0, 1},
        {"linear", [&] { return table(bumpy, TablePField::Interpolate1stOrder); }, true, 0, 1},
        {"second order", [&] { return table(bumpy, TablePField::Interpolate2ndOrder); }, true, -0.125, 1.125},
    });
    // The eighth is reached: the parabola through (0, 1), (1, 1), (2, 0)
    // gives 1 + 1/8 halfway between the first two points.
    H t(table({1, 1, 0}, TablePField::Interpolate2ndOrder));
    EXPECT_DOUBLE_EQ(1.125, t(0.25));
}

TEST_F(Ranges, LFOs) {
    checkAll({
        // makeLFO(wave, freq, amp) swings the wave by amp.
        {"sine amplitude",
         [] {
             return make(makeLFO, {"sine", 2, 0.5});
         },
         true, -0.5, 0.5},
        {"negative amplitude",
         [] {
             return make(makeLFO, {"tri", 3, -2});
         },
         true, -2, 2},
        {"sine min max",
         [] {
             return make(makeLFO, {"sine", 2, 100, 300});
         },
         true, 100, 300},
        {"square no interpolation",
         [] {
             return make(makeLFO, {"square", "nointerp", 7, 20, 30});
         },
         true, 20, 30},
        // The saw falls from 1 by 2/1000 a point, to -1 + 2/1000: fitted
        // onto 9..1 it reaches 9 - 8 x 1/1000.
        {"saw crossed bounds",
         [] {
             return make(makeLFO, {"saw", 5, 9, 1});
         },
         true, 1, 8.992},
        // min a field between 2 and 4, max 10: between the least min and 10.
        {"field min",
         [] {
             return make(makeLFO, {"tri", 1.3, H(sweep(2, 4)).h, 10});
         },
         true, 2, 10},
        {"field amplitude",
         [] {
             return make(makeLFO, {"sine", 1, H(sweep(0.5, 2)).h});
         },
         true, -2, 2},
        {"unknown amplitude",
         [] {
             return make(makeLFO, {"sine", 1, H(unknownField()).h});
         },
         false, 0, 0},
        {"unknown max",
         [] {
             return make(makeLFO, {"sine", 1, 0, H(unknownField()).h});
         },
         false, 0, 0},
        // Whatever its frequency does, an oscillator stays on its wave.
        {"field frequency",
         [] {
             return make(makeLFO, {"sine", H(sweep(-30, 30)).h, 0, 1});
         },
         true, 0, 1},
        // A wave table of its own, read through its array.
        {"own wave",
         [] {
             return make(makeLFO, {H(table({0, 3, -1, 2})).h, 11, 1});
         },
         true, -1, 3},
    });
}

TEST_F(Ranges, ABuzzSwingsPastItsAmplitude) {
    // "buzz": ten harmonics of amplitude 1 over 1,000 points.
    double lo = 0, hi = 0;
    for (int i = 0; i < 1000; ++i) {
        double v = 0;
        for (int k = 1; k <= 10; ++k) v += std::sin(2 * M_PI * k * i / 1000);
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    ASSERT_GT(hi, 5);
    check({"buzz", [] { return make(makeLFO, {"buzz", 3, 0.5}); }, true, 0.5 * lo, 0.5 * hi});
}

TEST_F(Ranges, LFOReadsTheArrayUnderAWrappedWave) {
    // A clipped table still hands the oscillator the table's own array, so
    // the LFO swings over the unclipped values.
    auto make_lfo = [] {
        H wave(table({0, 3, -1, 2}));
        H clipped(make(makefilter, {wave.h, "clip", 0, 1}));
        return make(makeLFO, {clipped.h, "nointerp", 10, 1});
    };
    check({"clipped wave", make_lfo, true, -1, 3});
}

TEST_F(Ranges, RandomStreams) {
    checkAll({
        {"linear",
         [] {
             return make(makerandom, {"linear", 100, 200, 800, 1});
         },
         true, 200, 800},
        {"low",
         [] {
             return make(makerandom, {"low", 300, -5, 5, 2});
         },
         true, -5, 5},
        {"high",
         [] {
             return make(makerandom, {"high", 300, -5, 5, 3});
         },
         true, -5, 5},
        {"triangle",
         [] {
             return make(makerandom, {"triangle", 1000, 0, 1, 4});
         },
         true, 0, 1},
        {"gaussian",
         [] {
             return make(makerandom, {"gaussian", 1000, 10, 20, 5});
         },
         true, 10, 20},
        {"cauchy",
         [] {
             return make(makerandom, {"cauchy", 1000, 10, 20, 6});
         },
         true, 10, 20},
        {"prob",
         [] {
             return make(makerandom, {"prob", 1000, 1, 9, 2, 0.5, 7});
         },
         true, 1, 9},
        // mid outside the bounds: the value is held at a bound.
        {"prob far mid",
         [] {
             return make(makerandom, {"prob", 1000, 1, 9, 30, 1, 7});
         },
         true, 1, 9},
        {"prob field mid",
         [] {
             return make(makerandom, {"prob", 1000, 1, 9, H(sweep(-20, 20)).h, 2, 7});
         },
         true, 1, 9},
        // Bounds that move, and cross (min 2..12 against max 10): between
        // the least and the greatest of both.
        {"field bounds",
         [] {
             return make(makerandom, {"linear", 500, H(sweep(2, 12)).h, H(sweep(10, 11, 0.3)).h, 8});
         },
         true, 2, 12},
        {"unknown bound",
         [] {
             return make(makerandom, {"linear", 500, 0, H(unknownField()).h, 8});
         },
         false, 0, 0},
        // A frequency that changes may hold the stream's starting 0 before
        // its first draw.
        {"field frequency",
         [] {
             return make(makerandom, {"linear", H(flicker()).h, 200, 800, 9});
         },
         true, 0, 800},
    });
    // That 0 is real: the frequency read when the field is made (100 Hz)
    // gives way to 1 Hz at the first reading, a period longer than the
    // count so far, so the stream holds what it had.
    H r(make(makerandom, {"linear", H(flicker()).h, 200, 800, 9}));
    EXPECT_EQ(0.0, r(0.0));
}

TEST_F(Ranges, Arithmetic) {
    checkAll({
        {"add",
         [] {
             return make(add, {H(sweep(-1, 1)).h, 5});
         },
         true, 4, 6},
        {"add fields",
         [] {
             return make(add, {H(sweep(-1, 1)).h, H(table({10, 20})).h});
         },
         true, 9, 21},
        {"sub",
         [] {
             return make(sub, {H(table({1, 2})).h, H(sweep(-1, 3)).h});
         },
         true, -2, 3},
        {"mul",
         [] {
             return make(mul, {H(sweep(-1, 2)).h, -3});
         },
         true, -6, 3},
        {"mul fields",
         [] {
             return make(mul, {H(sweep(-2, 1)).h, H(table({-3, 4})).h});
         },
         true, -8, 6},
        {"div",
         [] {
             return make(fieldDiv, {H(sweep(-1, 1)).h, 4});
         },
         true, -0.25, 0.25},
        {"div by positive field",
         [] {
             return make(fieldDiv, {6, H(table({2, 3})).h});
         },
         true, 2, 3},
        {"div by negative field",
         [] {
             return make(fieldDiv, {H(sweep(1, 2)).h, H(table({-4, -1})).h});
         },
         true, -2, -0.25},
        // A divisor that may be 0 gives a stand-in of 10^18 there.
        {"div by field holding 0",
         [] {
             return make(fieldDiv, {1, H(sweep(-1, 1)).h});
         },
         false, 0, 0},
        {"div by field ending at 0",
         [] {
             return make(fieldDiv, {1, H(table({0, 1})).h});
         },
         false, 0, 0},
        {"div by 0",
         [] {
             return make(fieldDiv, {1, 0});
         },
         false, 0, 0},
        {"unknown operand",
         [] {
             return make(add, {H(unknownField()).h, 1});
         },
         false, 0, 0},
        {"overflowing product",
         [] {
             return make(mul, {1e200, H(table({1e200, 1})).h});
         },
         false, 0, 0},
    });
}

// A converter over a source rising linearly from `lo` to `hi`: read at
// 200,001 positions it meets the conversion densely over the whole range.
std::function<Handle()> converted(const char *type, double lo, double hi) {
    return [=] { return make(makeconverter, {H(table({lo, hi})).h, type}); };
}

// Hertz of an octave number (8 is middle C, 8.75 the A of 440 Hz).
double hz(double oct) { return 440.0 * std::exp2(oct - 8.75); }

TEST_F(Ranges, Converters) {
    const double span = 100.0 / 12.0;  // octaves of a whole .00 - .99 pitch class part
    const std::vector<Case> cases = {
        {"ampdb", converted("ampdb", -60, 0), true, 0.001, 1},
        {"ampdb both ways", converted("ampdb", -20, 20), true, 0.1, 10},
        {"cpsoct", converted("cpsoct", 8, 9), true, hz(8), hz(9)},
        {"octcps", converted("octcps", 220, 880), true, 7.75, 9.75},
        {"octcps from 0", converted("octcps", 0, 100), false, 0, 0},
        {"octcps below 0", converted("octcps", -5, 100), false, 0, 0},
        // Within one octave's pitch classes octpch rises: C to B.
        {"octpch one octave", converted("octpch", 8.00, 8.11), true, 8, 8 + 0.11 * span},
        // Across whole numbers it falls back at each: 8.99 gives nearly
        // 8 + span, above 9.00's 9.
        {"octpch across octaves", converted("octpch", 7.5, 9.2), true, 8, 8 + span},
        {"octpch to a whole number", converted("octpch", 8.0, 9.0), true, 8, 8 + span},
        {"octpch below 0", converted("octpch", -1.5, -0.5), true, -span, -1},
        {"octpch about 0", converted("octpch", -0.5, 0.5), true, -span / 2, span / 2},
        {"cpspch one octave", converted("cpspch", 8.00, 8.11), true, hz(8), hz(8 + 11.0 / 12)},
        {"cpspch across octaves", converted("cpspch", 7.5, 9.2), true, hz(8), hz(8 + span)},
        {"midipch", converted("midipch", 8.00, 8.11), true, 60, 71},
        {"midipch across octaves", converted("midipch", 8.06, 9.01), true, 66, 60 + 12 * span},
        {"pchoct", converted("pchoct", 8, 8.5), true, 8.00, 8.06},
        {"pchoct across octaves", converted("pchoct", 7.5, 9.25), true, 7.06, 9.03},
        {"pchcps", converted("pchcps", 300, 500), true, 8 + 0.12 * (std::log2(300 / hz(8))),
         8 + 0.12 * (std::log2(500 / hz(8)))},
        {"pchcps from 0", converted("pchcps", 0, 500), false, 0, 0},
        // MIDI notes 60 .. 72 are octaves 8 .. 9.
        {"octmidi", converted("octmidi", 60, 72.9), true, 8, 9},
        {"pchmidi", converted("pchmidi", 60, 72.9), true, 8.00, 9.00},
        // Notes wrap every 256: any note, 0 (octave 3) to 255.
        {"octmidi wrapping", converted("octmidi", 250, 260), true, 3, 3 + 255.0 / 12},
        {"octmidi of anything",
         [] {
             return make(makeconverter, {H(unknownField()).h, "octmidi"});
         },
         true, 3, 3 + 255.0 / 12},
        // 1 / sqrt(2 p^2 - 2 p + 1): sqrt 2 at p = 1/2, 1 at 0 and 1.
        {"boost", converted("boost", 0, 1), true, 1, std::sqrt(2.0)},
        {"boost one side", converted("boost", 0.7, 2), true, 1 / std::sqrt(5.0), 1 / std::sqrt(0.58)},
        {"unknown source",
         [] {
             return make(makeconverter, {H(unknownField()).h, "cpspch"});
         },
         false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c, 200001);
        if (HasFatalFailure()) return;
    }
}

// An argument of a maker: a number, a word, or a field made afresh with
// each field the maker makes.
struct A {
    A(double d) : v(d) {}
    A(int i) : v(i) {}
    A(const char *w) : v(w) {}
    A(std::function<Handle()> f) : v(0.0), field(std::move(f)) {}
    A(Handle (*f)()) : v(0.0), field(f) {}
    V v;
    std::function<Handle()> field;
};

// makefilter(source, type, args...) over a source, and fields among the
// arguments, made fresh each time.
std::function<Handle()> filtered(std::function<Handle()> source, std::vector<A> args) {
    return [=] {
        std::vector<std::unique_ptr<H>> held;
        held.emplace_back(new H(source()));
        std::vector<Arg> a(args.size() + 1);
        a[0] = held.back()->h;
        for (size_t i = 0; i < args.size(); ++i) {
            const V &v = args[i].v;
            if (args[i].field) {
                held.emplace_back(new H(args[i].field()));
                a[i + 1] = held.back()->h;
            } else if (v.kind == Arg::Number) {
                a[i + 1] = v.number;
            } else {
                a[i + 1] = v.text;
            }
        }
        return makefilter(a.data(), static_cast<int>(a.size()));
    };
}

std::function<Handle()> lfo(double lo, double hi, double hz = 1.7) {
    return [=] { return sweep(lo, hi, hz); };
}

std::function<Handle()> tableOf(std::vector<double> v,
                                TablePField::TableFunction fn = TablePField::Interpolate1stOrder) {
    return [=] { return table(v, fn); };
}

TEST_F(Ranges, Filters) {
    const std::vector<Case> cases = {
        // Clip: a value below the min gives the min, above the max the max.
        {"clip min", filtered(lfo(-1, 1), {"clip", 0}), true, 0, 1},
        {"clip min max", filtered(lfo(-1, 1), {"clip", 0, 0.5}), true, 0, 0.5},
        {"clip wide", filtered(tableOf({2, 3}), {"clip", 0, 10}), true, 2, 3},
        // A max below the min: below 0.8 the min, else the max 0.2.
        {"clip crossed", filtered(lfo(-1, 1), {"clip", 0.8, 0.2}), true, 0.2, 0.8},
        {"clip field min", filtered(tableOf({0, 1}), {"clip", lfo(-0.5, 0.5)}), true, 0, 1},
        {"clip unknown max", filtered(lfo(-1, 1), {"clip", 0, unknownField}), false, 0, 0},
        // Quantize: the nearest multiple lies within half a quantum.
        {"quantize", filtered(lfo(-1, 1), {"quantize", 0.25}), true, -1.125, 1.125},
        {"quantize negative", filtered(lfo(-1, 1), {"quantize", -0.5}), true, -1.25, 1.25},
        {"quantize field", filtered(lfo(-1, 1), {"quantize", tableOf({0.1, 0.5})}), true, -1.25, 1.25},
        {"quantize by 0", filtered(lfo(-1, 1), {"quantize", 0}), true, -1, 1},
        // Quanta near 0 make multiples beyond any bound.
        {"quantize reaching 0", filtered(lfo(-1, 1), {"quantize", tableOf({0, 1})}), false, 0, 0},
        // Smooth: a one-pole lowpass mixes its start and the inputs so far.
        {"smooth", filtered(lfo(0, 1), {"smooth", 50, 5}), true, 0, 5},
        {"smooth from 0", filtered(tableOf({2, 3}), {"smooth", 90}), true, 0, 3},
        {"smooth at its start", filtered(tableOf({1, 1}), {"smooth", 100, 1}), true, 1, 1},
        {"smooth field lag", filtered(lfo(-2, 2, 40), {"smooth", lfo(0, 200), -1}), true, -2, 2},
        // Delay: the source's values, first its first value.
        {"delay", filtered(lfo(3, 4, 9), {"delay", 0.25}), true, 3, 4},
        {"delay field time", filtered(tableOf({10, 20}), {"delay", lfo(0, 2)}), true, 10, 20},
        // Constrain: v + s (nearest - v).
        {"constrain", filtered(lfo(0, 10), {"constrain", tableOf({2, 5, 7}), 1}), true, 2, 7},
        {"constrain halfway", filtered(lfo(0, 10), {"constrain", tableOf({2, 5, 7}), 0.5}), true, 1, 8.5},
        {"constrain overshooting", filtered(lfo(0, 10), {"constrain", tableOf({2, 5, 7}), 2}), true, -6, 14},
        {"constrain field strength", filtered(lfo(0, 10), {"constrain", tableOf({2, 7}), lfo(0, 1)}), true, 0,
         10},
        // Invert: 2 c - v, about the table's middle by default.
        {"invert table", filtered(tableOf({0, 2, 10}), {"invert"}), true, 0, 10},
        {"invert", filtered(lfo(0, 3), {"invert", 1}), true, -1, 2},
        {"invert field center", filtered(tableOf({0, 1}), {"invert", lfo(0, 1)}), true, -1, 2},
        // Map: a transfer value y gives y (max - min) + min.
        {"map", filtered(lfo(-1, 2), {"map", tableOf({0, 1, 0.5})}), true, 0, 1},
        {"map onto", filtered(lfo(-1, 2), {"map", tableOf({0, 1, 0.5}), 10, 20}), true, 10, 20},
        {"map second order",
         filtered(lfo(-1, 2), {"map", tableOf({0, 1, 1, 0}, TablePField::Interpolate2ndOrder), 10, 20}), true,
         8.75, 21.25},
        {"map empty input range", filtered(lfo(-1, 2), {"map", tableOf({0, 1}), 3, 3}), true, 3, 3},
        // The map's remembered output starts at 0, given for a first input
        // equal to the largest double.
        {"map of the largest double", filtered([] { return constant(DBL_MAX); }, {"map", tableOf({1, 2})}),
         true, 0, 2},
        {"map of anything", filtered(unknownField, {"map", tableOf({1, 2})}), true, 0, 2},
        // Fit: (max - min) v + min, or (max - min) (v + 1) / 2 + min.
        {"fitrange", filtered(lfo(0, 1), {"fitrange", 100, 200}), true, 100, 200},
        {"fitrange bipolar", filtered(lfo(-1, 1), {"fitrange", 100, 200, "bipolar"}), true, 100, 200},
        {"fitrange past 0..1", filtered(tableOf({-1, 2}), {"fitrange", 0, 10}), true, -10, 20},
        {"fitrange fields", filtered(lfo(0, 1), {"fitrange", lfo(0, 1), lfo(5, 6, 0.2)}), true, 0, 6},
        {"fitrange unknown", filtered(lfo(0, 1), {"fitrange", 0, unknownField}), false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
        if (HasFatalFailure()) return;
    }
    // The largest double does give the 0.
    H m(filtered([] { return constant(DBL_MAX); }, {"map", tableOf({1, 2})})());
    EXPECT_EQ(0.0, m(0.0));
}

TEST_F(Ranges, SmoothingStaysInsideUnderRounding) {
    // The slowest smoother (b within a unit of 1) held at values that are
    // not exact in single precision, from a start above and below them.
    for (double v : {0.1, -1e-3, 3.3e7, 1e-30}) {
        for (double start : {0.0, 2 * v, -v}) {
            const ValueRange r = ValueRange::of(std::fmin(v, start), std::fmax(v, start));
            Case c = {"held", filtered([v] { return constant(v); }, {"smooth", 100, start}), true, r.lo,
                      r.hi};
            SCOPED_TRACE(v);
            check(c, 50000);
            if (HasFatalFailure()) return;
        }
    }
}

ValueRange rangeOf(const H &h) { return h.f()->valueRange(); }

void expectRange(double lo, double hi, const ValueRange &r, const char *what) {
    ASSERT_TRUE(r.known) << what;
    EXPECT_NEAR(lo, r.lo, slack(lo, hi)) << what;
    EXPECT_NEAR(hi, r.hi, slack(lo, hi)) << what;
}

TEST_F(Ranges, ModifiedTables) {
    checkAll({
        {"reverse",
         [] {
             return make(modtable, {H(table({1, 5, 3})).h, "reverse"});
         },
         true, 1, 5},
        {"shift",
         [] {
             return make(modtable, {H(table({1, 5, 3})).h, "shift", 1});
         },
         true, 1, 5},
        // Scaled so that the largest magnitude is the peak (1 by default).
        {"normalize",
         [] {
             return make(modtable, {H(table({-2, 1})).h, "normalize"});
         },
         true, -1, 0.5},
        {"normalize to 3",
         [] {
             return make(modtable, {H(table({-2, 1})).h, "normalize", 3});
         },
         true, -3, 1.5},
        {"concat",
         [] {
             return make(modtable, {H(table({1, 2})).h, "concat", H(table({-4, 0})).h});
         },
         true, -4, 2},
        // A draw field gives 1 when it changed the table, else 0.
        {"draw",
         [] {
             return make(modtable, {H(table({0, 0, 0})).h, "draw", 0.5, 7});
         },
         true, 0, 1},
    });
}

TEST_F(Ranges, ADrawnTableIsUnknown) {
    H t(table({0, 1, 2, 3}));
    H reversed(make(modtable, {t.h, "reverse"}));
    H joined(make(modtable, {t.h, "concat", H(table({-1})).h}));
    H lfo(make(makeLFO, {t.h, 5, 1}));
    H joinedLfo(make(makeLFO, {joined.h, 5, 1}));
    expectRange(0, 3, rangeOf(t), "table");
    expectRange(0, 3, rangeOf(lfo), "LFO");
    // Drawing through a view of the table draws into its array: every
    // reader of the array may meet the drawn values from now on.
    H draw(make(modtable, {reversed.h, "draw", "literal", 1, 7}));
    ASSERT_TRUE(draw);
    EXPECT_FALSE(rangeOf(t).known);
    EXPECT_FALSE(rangeOf(reversed).known);
    EXPECT_FALSE(rangeOf(lfo).known);
    EXPECT_FALSE(rangeOf(joined).known);  // reads the table itself
    EXPECT_FALSE(rangeOf(H(make(makefilter, {t.h, "clip", 0}))).known);
    // The joined copy is its own array: an oscillator over it is not drawn.
    expectRange(-1, 3, rangeOf(joinedLfo), "LFO of the joined copy");
    // And the drawn value is real: past the table's old extremes.
    EXPECT_EQ(1, draw(0.0));
    EXPECT_EQ(7, t.at(1));  // slot 1 of the array the view reads

    // Drawing into a normalized table changes its scaled copy, which
    // oscillators read, not what the field itself reads.
    H n(make(modtable, {H(table({-2, 1})).h, "normalize"}));
    H nLfo(make(makeLFO, {n.h, "nointerp", 5, 1}));
    expectRange(-1, 0.5, rangeOf(nLfo), "LFO of a normalized table");
    H drawN(make(modtable, {n.h, "draw", 0, 9}));
    EXPECT_FALSE(rangeOf(nLfo).known);
    expectRange(-1, 0.5, rangeOf(n), "normalized table");
}

TEST_F(Ranges, ConnectionsAreNotKnown) {
    // A later text may give an inlet or a bus any value while notes read
    // it: a new field on the same inlet, a connection again, a curve.
    H inlet(make(makeconnection, {"inlet", 3, 0.7}));
    EXPECT_FALSE(rangeOf(inlet).known);
    H bus(make(makeconnection, {"pfbus", 901, 0.25}));
    EXPECT_FALSE(rangeOf(bus).known);
    ASSERT_EQ(0,
              sonovar_test::parse("PFSCHED(0, 2, 901, maketable(\"line\", \"nonorm\", 1000, 0,0, 1,3000))"));
    EXPECT_FALSE(rangeOf(bus).known);
}

TEST_F(Ranges, MonitorsStringsAndNotes) {
    char dir[] = "/tmp/sonovar_range_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string file = std::string(dir) + "/mon.dat";
    {
        H src(sweep(-3, 4));
        H monitor(make(makemonitor, {src.h, "datafile", file.c_str()}));
        ASSERT_TRUE(monitor);
        expectRange(-3, 4, rangeOf(monitor), "monitor");
    }
    unlink(file.c_str());
    rmdir(dir);

    // A string field reads as its id, whatever the position.
    H text(createPFieldHandle(new StringPField("a word")));
    const ValueRange r = rangeOf(text);
    ASSERT_TRUE(r.known);
    EXPECT_EQ(r.lo, r.hi);
    EXPECT_EQ(r.lo, text(0.3));
    EXPECT_STREQ("a word", text.f()->stringValue(0.3));
    // A note passed on as a field reads 0.
    H note(createPFieldHandle(new InstPField(nullptr)));
    expectRange(0, 0, rangeOf(note), "note");
    // A number that may be set while notes read it: nothing is known.
    H settable(createPFieldHandle(new RTNumberPField(2)));
    EXPECT_FALSE(rangeOf(settable).known);
}

TEST_F(Ranges, TakingTheRangeDoesNotAdvance) {
    expectRangeDoesNotAdvance([] { return make(makeLFO, {"sine", 3.3, 1}); }, "LFO");
    expectRangeDoesNotAdvance(
        [] {
            return make(makeLFO, {"tri", H(sweep(1, 9)).h, H(sweep(0, 1, 4)).h, 5});
        },
        "LFO of LFOs");
    expectRangeDoesNotAdvance([] { return make(makerandom, {"gaussian", 200, 0, 1, 77}); }, "random");
    expectRangeDoesNotAdvance(
        [] {
            return make(makerandom, {"prob", H(sweep(5, 500)).h, 0, 1, 0.5, 2, 77});
        },
        "random of an LFO");
}

}  // namespace
