/*
 * Builds the random distributions, the seed helpers, a hold-and-draw oscillator and the random and
 * LFO fields, along with the score functions that make them. makerandom turns its arguments into
 * fields and checks their first values. It then builds a Random with makeRandomSource and hands
 * that to a RandomPField, whose RandomOscil takes the reference. On each claimed evaluation the
 * field pushes the current min, max, mid, tight and frequency into the source before it steps, and
 * an unclaimed call returns the latest value. makeLFO builds or accepts a table and drives it
 * through an Ooscil, then scales the result by an amplitude or fits it into min..max.
 */
#include "pfield_random.h"

#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Instrument.h"
#include "Ooscil.h"
#include "message.h"
#include "pfield_args.h"
#include "pfield_modifiers.h"
#include "tables.h"
#include "tabletypes.h"
#include "value_range.h"

using pfield_args::FieldRef;

// ---- sources -------------------------------------------------------------------

double LowLinearRandom::value() {
    // The smaller of two uniform draws has density 2(1 - x), so a value below the middle comes
    // with probability 1 - 0.5 * 0.5 = 0.75.
    const double u1 = sample();
    const double u2 = sample();
    return fit(std::min(u1, u2));
}

// The larger of two uniform draws has density 2x, so a value above the middle comes with
// probability 0.75.
double HighLinearRandom::value() {
    const double u1 = sample();
    const double u2 = sample();
    return fit(std::max(u1, u2));
}

double TriangleRandom::value() {
    const double u1 = sample();
    const double u2 = sample();
    return fit((u1 + u2) * 0.5);
}

// The loops below end with certainty in a few tries; the caps only keep a
// broken generator from ever hanging the render thread.
static constexpr int kMaxDraws = 10000;

double GaussianRandom::value() {
    for (int tries = 0; tries < kMaxDraws; ++tries) {
        double s = 0.0;
        for (int k = 0; k < 12; ++k) s += sample();
        // Sum of 12 uniforms: mean 6, standard deviation 1.
        const double d = (s - 6.0) * 0.166666 + 0.5;
        // A d outside 0..1 (beyond about three standard deviations) is thrown away and redrawn, so
        // the tails are cut rather than piled up at the bounds.
        if (d >= 0.0 && d <= 1.0) return fit(d);
    }
    // Only after every try has been rejected does the value fall back to the middle of the range.
    return fit(0.5);
}

double CauchyRandom::value() {
    for (int tries = 0; tries < kMaxDraws; ++tries) {
        double u;
        do u = sample();
        while (u == 0.5);  // tan(pi/2) is a pole
        // u * pi spans 0..pi, so tan can give any real number. Scaling by 0.00628338 keeps d in
        // 0..1 only while |tan| is at most about 79.6. A draw of u = 0 gives exactly 0.5.
        const double d = std::tan(u * M_PI) * 0.00628338 + 0.5;
        if (d >= 0.0 && d <= 1.0) return fit(d);
    }
    return fit(0.5);
}

// With min 0, max 10, mid 2 and tight 1, spread is 8. A positive sign with u2 = 0.5 gives 6, while
// a negative sign gives -2, which is rejected and redrawn. A tight above 1 shrinks pow(u2, tight)
// toward 0, which gathers values at mid.
double ProbRandom::value() {
    const double lo = std::min(_min, _max), hi = std::max(_min, _max);
    const double tight = _tight > 0.0 ? _tight : 0.0;  // NaN reads as 0 too
    // spread is the larger distance from mid to a bound, so one side can reach its bound while the
    // other side overshoots and is redrawn.
    const double spread = std::max(hi - _mid, _mid - lo);
    for (int tries = 0; tries < kMaxTries; ++tries) {
        const double u1 = sample();
        const double u2 = sample();
        const double s = u1 > 0.5 ? 1.0 : -1.0;
        const double v = std::pow(u2, tight) * spread * s + _mid;
        if (v >= lo && v <= hi) return v;
    }
    // No draw can land in bounds (mid outside them, or not a number).
    if (!(_mid >= lo)) return lo;
    // mid is at least lo here, so mid itself is returned unless it is above hi.
    return _mid > hi ? hi : _mid;
}

// Only the codes 0..6 listed here make a source, and the caller takes the new object.
Random *makeRandomSource(int code, double min, double max, double mid, double tight, uint32_t seed) {
    switch (code) {
    case 0:
        return new LinearRandom(min, max, seed);
    case 1:
        return new LowLinearRandom(min, max, seed);
    case 2:
        return new HighLinearRandom(min, max, seed);
    case 3:
        return new TriangleRandom(min, max, seed);
    case 4:
        return new GaussianRandom(min, max, seed);
    case 5:
        return new CauchyRandom(min, max, seed);
    case 6:
        return new ProbRandom(min, max, mid, tight, seed);
    default:
        return nullptr;
    }
}

uint32_t timeOfDaySeed() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(tv.tv_usec);
}

// Non-finite input gives 0, which makerandom replaces with a time-of-day seed. Other values are
// truncated toward zero and clamped to the int32 range, and negatives wrap, so -1.7 becomes -1 and
// then 4294967295.
uint32_t seedFromNumber(double v) {
    if (!std::isfinite(v)) return 0;
    const double t = std::trunc(v);
    if (t >= 2147483647.0) return 2147483647u;
    if (t <= -2147483648.0) return static_cast<uint32_t>(INT_MIN);
    return static_cast<uint32_t>(static_cast<int32_t>(t));
}

// ---- RandomOscil ---------------------------------------------------------------

RandomOscil::RandomOscil(Random *source, double controlRate, double freq)
    : _source(RefCounted::ref(source)), _controlRate(controlRate), _value(0.0), _counter(0), _period(0) {
    // The counter starts equal to the period, so the first next() draws at once. At control rate
    // 1000 and freq 10 the period is 100, which gives a new value every 101 calls.
    _period = _counter = periodFor(freq);
}

RandomOscil::~RandomOscil() { RefCounted::unref(_source); }

// A NaN, zero or negative frequency, or one above the control rate, gives period 0 and a draw on
// every call. The cap at INT_MAX - 1 keeps ++_counter from overflowing, since the counter stays
// below the period.
int RandomOscil::periodFor(double freq) const {
    if (!(freq > 0.0)) return 0;
    const double p = std::trunc(_controlRate / freq);
    if (!(p >= 0.0)) return 0;
    return p >= INT_MAX ? INT_MAX - 1 : static_cast<int>(p);
}

// If setfreq drops the period below the current count, the next call draws.
double RandomOscil::next() {
    if (_counter < _period) {
        ++_counter;
        return _value;
    }
    _value = _source->value();
    _counter = 0;
    return _value;
}

// ---- RandomPField --------------------------------------------------------------

RandomPField::RandomPField(double controlRate, Random *source, PField *freq, PField *min, PField *max,
                           PField *mid, PField *tight)
    : SingleValuePField(0.0),
      _freqPField(hold(freq)),
      _minPField(hold(min)),
      _maxPField(hold(max)),
      _midPField(hold(mid)),
      _tightPField(hold(tight)),
      _oscil(new RandomOscil(source, controlRate, freq->doubleValue(0))) {}

// Deleting the oscillator first releases its reference to the source.
RandomPField::~RandomPField() {
    delete _oscil;
    release(_freqPField);
    release(_minPField);
    release(_maxPField);
    release(_midPField);
    release(_tightPField);
}

// percent is capped at 1 but not at 0. The source's parameters are set before every step,
// including held ones, so the next draw uses the values current at that time. mid and tight are
// set only when those fields exist.
double RandomPField::doubleValue(double percent) const {
    if (!_state.claim()) return _state.latest();
    const double q = percent > 1.0 ? 1.0 : percent;
    Random *src = _oscil->source();
    src->setmin(_minPField->doubleValue(q));
    src->setmax(_maxPField->doubleValue(q));
    if (_midPField) src->setmid(_midPField->doubleValue(q));
    if (_tightPField) src->settight(_tightPField->doubleValue(q));
    _oscil->setfreq(_freqPField->doubleValue(q));
    return _state.moved(_oscil->next());
}

ValueRange RandomPField::valueRange() const {
    // Every source fits a draw d in 0..1 as d (max - min) + min, and the
    // prob source keeps its value between min and max: either way a value
    // lies between the two, as they stood at its draw.
    const ValueRange bounds = value_range::hull(_minPField->valueRange(), _maxPField->valueRange());
    if (!bounds.known || !std::isfinite(bounds.hi - bounds.lo)) return ValueRange::unknown();
    ValueRange r = value_range::doubleSlack(bounds, 2 * value_range::magnitude(bounds));
    // The stream holds 0 until it first draws. Its first reading draws when
    // the frequency is the one it was made with; one that can change may
    // first give a longer period, and with it the 0.
    const ValueRange freq = _freqPField->valueRange();
    if (!(freq.known && freq.lo == freq.hi)) r = value_range::including(r, 0.0);
    return r;
}

// ---- LFOPField -----------------------------------------------------------------

LFOPField::LFOPField(double controlRate, PField *wave, PField *freq, LFOFunction fn)
    : SingleValuePField(0.0), _oscil(nullptr), _tablePField(hold(wave)), _freqPField(hold(freq)), _fn(fn) {
    // The starting frequency is the freq field at index 0; each evaluation sets it again before
    // stepping.
    _oscil = new Ooscil(static_cast<float>(controlRate), static_cast<float>(freq->doubleValue(0)), *wave,
                        wave->values());
}

LFOPField::~LFOPField() {
    delete _oscil;
    release(_tablePField);
    release(_freqPField);
}

// valueRange tells the two modes apart by comparing _fn with Truncate.
float LFOPField::Truncate(Ooscil *osc) { return osc->next(); }
float LFOPField::Interpolate1stOrder(Ooscil *osc) { return osc->nexti(); }

double LFOPField::doubleValue(double percent) const {
    if (!_state.claim()) return _state.latest();
    // The frequency is read at the clamped position and set before the oscillator advances.
    const float f = static_cast<float>(_freqPField->doubleValue(percent > 1.0 ? 1.0 : percent));
    _oscil->setfrequency(f);
    return _state.moved(_fn(_oscil));
}

// The oscillator reads the wave's array itself (so a field wrapping a table
// gives the table's own values), in double precision, and rounds what it
// read to single precision.
ValueRange LFOPField::valueRange() const {
    const ValueRange wave = _tablePField->tableRange();
    // Truncation returns array entries only, so the wave's own range, rounded to single precision,
    // covers it.
    if (_fn == Truncate) return value_range::single(wave);
    // An interpolation rounds a few times over its two points' magnitudes.
    return value_range::single(value_range::doubleSlack(wave, 2 * value_range::magnitude(wave)));
}

// ---- score functions -----------------------------------------------------------

namespace {

const char kRandomUsage[] =
    "\n   usage: rand = makerandom(type, freq, min, max[, seed])\n"
    "          where <type> is \"linear\", \"low\", \"high\",\n"
    "          \"triangle\", \"gaussian\" or \"cauchy\"\n"
    "OR\n   usage: rand = makerandom(\"prob\", freq, min, max, mid, tight[, seed])\n";

const char kLFOUsage[] =
    "\n   usage: lfo = makeLFO(wave, [interp,] freq, amp)\n"
    "OR\n   usage: lfo = makeLFO(wave, [interp,] freq, min, max)\n";

// Returns null so a score function can pass this straight back as its result.
Handle randomUsage() {
    die("makerandom", "%s", kRandomUsage);
    return nullptr;
}

Handle lfoUsage() {
    die("makeLFO", "%s", kLFOUsage);
    return nullptr;
}

// The match is exact and case-sensitive. "even" and "linear" both give the uniform code, and an
// unknown word gives -1.
int distributionCode(const char *word) {
    static const struct {
        const char *word;
        int code;
    } kWords[] = {{"even", 0},     {"linear", 0},   {"low", 1},    {"high", 2},
                  {"triangle", 3}, {"gaussian", 4}, {"cauchy", 5}, {"prob", 6}};
    for (const auto &w : kWords)
        if (std::strcmp(word, w.word) == 0) return w.code;
    return -1;
}

}  // namespace

Handle makerandom(const Arg args[], int nargs) {
    if (nargs < 4 || !args[0].isType(Arg::String)) return randomUsage();
    const int code = distributionCode(args[0]);
    if (code < 0) return randomUsage();
    FieldRef freq(pfield_args::operand(args[1]));
    FieldRef min(pfield_args::operand(args[2]));
    FieldRef max(pfield_args::operand(args[3]));
    if (!freq || !min || !max) return randomUsage();
    FieldRef mid, tight;
    int seedArg = 4;
    // prob takes mid and tight from arguments 4 and 5, which moves the optional seed to argument
    // 6.
    if (code == 6) {
        if (nargs < 6) return randomUsage();
        mid = pfield_args::operand(args[4]);
        tight = pfield_args::operand(args[5]);
        if (!mid || !tight) return randomUsage();
        seedArg = 6;
    }
    uint32_t seed = 0;
    // A seed argument that is present must be a number. A seed of 0, or a non-finite one, falls
    // back to the time of day.
    if (nargs > seedArg) {
        if (!args[seedArg].isType(Arg::Number)) return randomUsage();
        seed = seedFromNumber(args[seedArg]);
    }
    if (seed == 0) seed = timeOfDaySeed();

    // Only the fields' values at index 0 are checked, and later values are not.
    const double lo = min->doubleValue(0), hi = max->doubleValue(0);
    if (lo > hi) {
        die("makerandom", "<min> must be less than or equal to <max>.");
        return nullptr;
    }
    double m = 0.0, t = 0.0;
    if (code == 6) {
        m = mid->doubleValue(0);
        t = tight->doubleValue(0);
        // Only the starting tightness is checked; a later negative value is read as 0 by
        // ProbRandom.
        if (t < 0.0) {
            die("makerandom", "<tight> must be zero or greater.");
            return nullptr;
        }
    }
    // code is 0..6 here, so the source is never null.
    Random *source = makeRandomSource(code, lo, hi, m, t, seed);
    return pfield_args::result("makerandom", new RandomPField(resetval, source, freq.get(), min.get(),
                                                              max.get(), mid.get(), tight.get()));
}

Handle makeLFO(const Arg args[], int nargs) {
    if (nargs < 3) return lfoUsage();
    FieldRef wave;
    if (args[0].isType(Arg::String)) {
        double *table = new double[kLFOTableLength]();
        // On a nonzero return the table is freed and null is returned without the usage text.
        if (wavetable_from_string(args[0], table, kLFOTableLength, "makeLFO") != 0) {
            delete[] table;
            return nullptr;
        }
        wave = new TablePField(table, kLFOTableLength, TablePField::Interpolate1stOrder);
    } else {
        PField *f = pfield_args::handleField(args[0]);
        // The oscillator reads the array directly, so only a real table will do.
        if (!is_table(f) || f->values() <= 1) return lfoUsage();
        wave = f;
    }
    int i = 1;
    LFOPField::LFOFunction fn = LFOPField::Interpolate1stOrder;
    // An optional interp word at argument 1 shifts freq and everything after it by one.
    if (args[1].isType(Arg::String)) {
        const char *word = args[1];
        if (std::strcmp(word, "nointerp") == 0)
            fn = LFOPField::Truncate;
        else if (std::strcmp(word, "interp") == 0)
            fn = LFOPField::Interpolate1stOrder;
        else {
            die("makeLFO", "Invalid string option \"%s\".", word);
            return nullptr;
        }
        i = 2;
    }
    FieldRef freq(i < nargs ? pfield_args::operand(args[i]) : nullptr);
    // freq must be usable and followed by at least one argument. For example, makeLFO("sine", 2,
    // 0.5) has i = 1, which leaves one argument, the amplitude.
    if (!freq || nargs - i - 1 < 1) return lfoUsage();
    FieldRef lfo(new LFOPField(resetval, wave.get(), freq.get(), fn));
    // One trailing argument multiplies the wave. Two or more fit it with BipolarSource, so with
    // min 100 and max 200 a wave value of -1 gives 100, 0 gives 150 and 1 gives 200. Arguments
    // past max are ignored.
    if (nargs - i - 1 == 1) {
        FieldRef amp(pfield_args::operand(args[i + 1]));
        if (!amp) return lfoUsage();
        return pfield_args::result("makeLFO", new MultPField(lfo.get(), amp.get()));
    }
    FieldRef min(pfield_args::operand(args[i + 1]));
    FieldRef max(pfield_args::operand(args[i + 2]));
    if (!min || !max) return lfoUsage();
    return pfield_args::result("makeLFO",
                               new RangePField(lfo.get(), min.get(), max.get(), RangePField::BipolarSource));
}
