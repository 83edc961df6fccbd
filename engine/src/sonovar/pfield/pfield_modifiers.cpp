#include "pfield_modifiers.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Instrument.h"
#include "Odelay.h"
#include "Ofilter.h"
#include "message.h"
#include "pfield_args.h"
#include "tables.h"
#include "ugens.h"
#include "value_range.h"

using pfield_args::FieldRef;
using pfield_args::indexPosition;

// ---- clip --------------------------------------------------------------------

ClipPField::ClipPField(PField *source, PField *min, PField *max)
    : PFieldWrapper(source), _minPField(hold(min)), _maxPField(hold(max)) {}

ClipPField::~ClipPField() {
    release(_minPField);
    release(_maxPField);
}

double ClipPField::clip(double v, double percent) const {
    const double lo = _minPField->doubleValue(percent);
    if (v < lo) return lo;
    // The max is read only when the min did not decide: it may have state.
    if (_maxPField) {
        const double hi = _maxPField->doubleValue(percent);
        if (v > hi) return hi;
    }
    return v;
}

double ClipPField::doubleValue(double percent) const { return clip(field()->doubleValue(percent), percent); }

double ClipPField::doubleValue(int index) const {
    return clip(field()->doubleValue(index), indexPosition(index, length()));
}

ValueRange ClipPField::valueRange() const {
    const ValueRange v = field()->valueRange(), min = _minPField->valueRange();
    const ValueRange max = _maxPField ? _maxPField->valueRange() : ValueRange::of(INFINITY);
    if (!v.known || !min.known || (_maxPField && !max.known)) return ValueRange::unknown();
    // A value kept or raised to the min is at least both the source's least
    // and the min's; the max, when it decides, may bring it lower (a max
    // below the min gives the max).
    double least = std::fmax(v.lo, min.lo), most = v.hi;
    if (_maxPField) {
        least = std::fmin(least, max.lo);
        most = std::fmin(most, max.hi);
    }
    // A min that can exceed the source can be given itself, unheld by the max.
    if (v.lo < min.hi) most = std::fmax(most, min.hi);
    return ValueRange::of(least, most);
}

// ---- constrain -----------------------------------------------------------------

ConstrainPField::ConstrainPField(PField *source, PField *table, PField *strength)
    : PFieldWrapper(source),
      _tablePField(hold(table)),
      _strengthPField(hold(strength)),
      _table(*table),
      _tableLen(table->values()),
      _lastInput(DBL_MAX),
      _nearest(0.0) {}

ConstrainPField::~ConstrainPField() {
    release(_tablePField);
    release(_strengthPField);
}

double ConstrainPField::nearest(double v) const {
    double best = DBL_MAX;
    // With no nearer value (a NaN input) the first one is taken.
    double value = _tableLen > 0 ? loadTableValue(_table, 0) : 0.0;
    // Strictly less: the first of equally near values wins. Each element is
    // loaded once, so a table drawn meanwhile gives one of the values it held.
    for (int k = 0; k < _tableLen; ++k) {
        const double t = loadTableValue(_table, k);
        const double d = std::fabs(t - v);
        if (d < best) {
            best = d;
            value = t;
        }
    }
    return value;
}

double ConstrainPField::constrain(double v, double s) const {
    double near;
    // The cache is the render thread's once it reads the field: a reading
    // that may not touch it searches without it.
    if (_cache.claim()) {
        if (v != _lastInput) {
            _nearest = nearest(v);
            _lastInput = v;
        }
        near = _cache.moved(_nearest);
    } else {
        near = nearest(v);
    }
    if (s == 0.0) return v;
    if (s == 1.0) return near;
    return v + s * (near - v);
}

double ConstrainPField::doubleValue(double percent) const {
    const double v = field()->doubleValue(percent);
    return constrain(v, _strengthPField->doubleValue(percent));
}

double ConstrainPField::doubleValue(int index) const {
    const double v = field()->doubleValue(index);
    return constrain(v, _strengthPField->doubleValue(indexPosition(index, length())));
}

ValueRange ConstrainPField::valueRange() const {
    const ValueRange v = field()->valueRange(), s = _strengthPField->valueRange();
    // The search reads the table's array itself.
    ValueRange n = _tablePField->tableRange();
    if (!v.known || !s.known || !n.known) return ValueRange::unknown();
    // The nearest value starts at 0, and a first input equal to the largest
    // double (the remembered input's start) takes it unsearched.
    if (v.hi >= DBL_MAX) n = value_range::including(n, 0.0);
    // v + s (n - v) is affine in each of v, n and s when the others are
    // held: its extremes lie at the corners.
    double least = INFINITY, most = -INFINITY;
    for (double x : {v.lo, v.hi})
        for (double y : {n.lo, n.hi})
            for (double z : {s.lo, s.hi}) {
                const double c = x + z * (y - x);
                least = std::fmin(least, c);
                most = std::fmax(most, c);
            }
    const double scale = value_range::magnitude(v) +
                         value_range::magnitude(s) * (value_range::magnitude(n) + value_range::magnitude(v));
    return value_range::doubleSlack(ValueRange::of(least, most), scale);
}

// ---- delay ---------------------------------------------------------------------

DelayPField::DelayPField(PField *source, double controlRate, PField *time)
    : PFieldWrapper(source),
      _controlRate(controlRate),
      _lastTime(-DBL_MAX),
      // A second's delay and the interpolation's neighbour: the line never
      // grows while notes read it.
      _line(new Odelayi(static_cast<long>(controlRate) + 2)),
      _timePField(hold(time)),
      _start(static_cast<float>(source->doubleValue(0))) {
    _line->fixLength();
    // A delayed field starts from its source's first value, not from silence.
    _line->fill(_start);
    setTime(_timePField->doubleValue(0.0));
}

DelayPField::~DelayPField() {
    delete _line;
    release(_timePField);
}

void DelayPField::setTime(double seconds) const {
    if (seconds == _lastTime) return;
    _lastTime = seconds;
    if (seconds > 1.0) seconds = 1.0;
    // Half a period more rounds the delay to the nearest whole period.
    _line->setdelay(_controlRate * seconds + 0.5);
}

double DelayPField::doubleValue(double percent) const {
    if (!_state.claim()) return _state.latest();
    setTime(_timePField->doubleValue(percent));
    return _state.moved(_line->next(static_cast<float>(field()->doubleValue(percent))));
}

double DelayPField::doubleValue(int index) const {
    if (!_state.claim()) return _state.latest();
    setTime(_timePField->doubleValue(indexPosition(index, length())));
    return _state.moved(_line->next(static_cast<float>(field()->doubleValue(index))));
}

// The line holds its start value and the source's values in single
// precision, and interpolates between two of them.
ValueRange DelayPField::valueRange() const {
    const ValueRange r = value_range::singleSlack(value_range::including(field()->valueRange(), _start));
    // The interpolation takes the difference of two values in single
    // precision, which must not overflow.
    if (r.known && !(r.hi - r.lo <= FLT_MAX)) return ValueRange::unknown();
    return r;
}

// ---- invert --------------------------------------------------------------------

InvertPField::InvertPField(PField *source, PField *center)
    : PFieldWrapper(source), _centerPField(hold(center)) {}

InvertPField::~InvertPField() { release(_centerPField); }

double InvertPField::doubleValue(double percent) const {
    const double c = _centerPField->doubleValue(percent);
    return c - (field()->doubleValue(percent) - c);
}

double InvertPField::doubleValue(int index) const {
    const double c = _centerPField->doubleValue(indexPosition(index, length()));
    return c - (field()->doubleValue(index) - c);
}

// c - (v - c) rounds twice, each time rising with c and falling with v: its
// ends are its own values at the ends of the ranges.
ValueRange InvertPField::valueRange() const {
    const ValueRange v = field()->valueRange(), c = _centerPField->valueRange();
    if (!v.known || !c.known) return ValueRange::unknown();
    return ValueRange::of(c.lo - (v.hi - c.lo), c.hi - (v.lo - c.hi));
}

// ---- map -----------------------------------------------------------------------

MapPField::MapPField(PField *source, PField *transfer, double inputMin, double inputMax)
    : PFieldWrapper(source),
      _transferPField(hold(transfer)),
      _inputMin(inputMin),
      _inputRange(inputMax - inputMin),
      _lastInput(DBL_MAX),
      _lastOutput(0.0) {}

MapPField::~MapPField() { release(_transferPField); }

double MapPField::transfer(double x) const {
    // An empty input range holds a single value: everything maps onto it.
    if (_inputRange == 0.0) return _inputMin;
    const double y = _transferPField->doubleValue((x - _inputMin) / _inputRange);
    return y * _inputRange + _inputMin;
}

double MapPField::map(double x) const {
    // The cache is the render thread's once it reads the field: a reading
    // that may not touch it maps without it.
    if (!_cache.claim()) return transfer(x);
    if (x != _lastInput) {
        _lastOutput = transfer(x);
        _lastInput = x;
    }
    return _cache.moved(_lastOutput);
}

double MapPField::doubleValue(double percent) const { return map(field()->doubleValue(percent)); }
double MapPField::doubleValue(int index) const { return map(field()->doubleValue(index)); }

// Whatever the source, the output is a transfer value scaled back onto the
// input range (the transfer holds any position it is given).
ValueRange MapPField::valueRange() const {
    ValueRange r = ValueRange::of(_inputMin);
    if (_inputRange != 0.0) {
        const ValueRange y = _transferPField->valueRange();
        if (!y.known) return y;
        r = ValueRange::of(y.lo * _inputRange + _inputMin, y.hi * _inputRange + _inputMin);
    }
    // The last output starts at 0, and a first input equal to the largest
    // double (the remembered input's start) gives it.
    const ValueRange v = field()->valueRange();
    if (!v.known || v.hi >= DBL_MAX) r = value_range::including(r, 0.0);
    return r;
}

// ---- quantize ------------------------------------------------------------------

QuantizePField::QuantizePField(PField *source, PField *quantum)
    : PFieldWrapper(source), _quantumPField(hold(quantum)) {}

QuantizePField::~QuantizePField() { release(_quantumPField); }

double QuantizePField::quantize(double v, double q) {
    if (q == 0.0) return v;  // no grid to round to
    const double l = std::fabs(v / q);
    double k = std::trunc(l);
    if (l - k >= 0.5) k += 1.0;
    const double r = k * std::fabs(q);
    return v < 0.0 ? -r : r;
}

double QuantizePField::doubleValue(double percent) const {
    const double v = field()->doubleValue(percent);
    return quantize(v, _quantumPField->doubleValue(percent));
}

double QuantizePField::doubleValue(int index) const {
    const double q = _quantumPField->doubleValue(indexPosition(index, length()));
    return quantize(field()->doubleValue(index), q);
}

ValueRange QuantizePField::valueRange() const {
    const ValueRange v = field()->valueRange(), q = _quantumPField->valueRange();
    if (!v.known || !q.known) return ValueRange::unknown();
    if (q.lo == 0.0 && q.hi == 0.0) return v;  // no grid: the source as it is
    // v / q must stay finite: a quantum that may come nearer 0 than
    // |v| / DBL_MAX (a range reaching 0 holds such quanta) would round to
    // an infinity.
    const double nearest = q.lo > 0.0 ? q.lo : (q.hi < 0.0 ? -q.hi : 0.0);
    const double reach = value_range::magnitude(v);
    if (reach > 0.0 && !(reach < 0.5 * nearest * DBL_MAX)) return ValueRange::unknown();
    // The nearest multiple is at most half a quantum away.
    const double half = 0.5 * value_range::magnitude(q);
    return value_range::doubleSlack(value_range::widened(v, half), reach + 2 * half);
}

// ---- fitrange ------------------------------------------------------------------

RangePField::RangePField(PField *source, PField *min, PField *max, FitFunction fit)
    : PFieldWrapper(source), _minPField(hold(min)), _maxPField(hold(max)), _fit(fit) {}

RangePField::~RangePField() {
    release(_minPField);
    release(_maxPField);
}

double RangePField::doubleValue(double percent) const {
    const double lo = _minPField->doubleValue(percent);
    const double hi = _maxPField->doubleValue(percent);
    return _fit(field()->doubleValue(percent), lo, hi);
}

double RangePField::doubleValue(int index) const {
    const double pos = indexPosition(index, length());
    const double lo = _minPField->doubleValue(pos);
    const double hi = _maxPField->doubleValue(pos);
    return _fit(field()->doubleValue(index), lo, hi);
}

// Both fits are affine in each of source, min and max when the others are
// held, so their extremes over three ranges lie at the ranges' corners.
ValueRange RangePField::valueRange() const {
    const ValueRange v = field()->valueRange(), lo = _minPField->valueRange(), hi = _maxPField->valueRange();
    if (!v.known || !lo.known || !hi.known) return ValueRange::unknown();
    double least = INFINITY, most = -INFINITY;
    for (double a : {v.lo, v.hi})
        for (double b : {lo.lo, lo.hi})
            for (double c : {hi.lo, hi.hi}) {
                const double y = _fit(a, b, c);
                least = std::fmin(least, y);
                most = std::fmax(most, y);
            }
    const double m = value_range::magnitude(lo), x = value_range::magnitude(hi);
    const double scale = (m + x) * (value_range::magnitude(v) + 1.0) + m;
    return value_range::doubleSlack(ValueRange::of(least, most), scale);
}

// ---- smooth --------------------------------------------------------------------

SmoothPField::SmoothPField(PField *source, double controlRate, PField *lag, double initval)
    : PFieldWrapper(source),
      _smoother(new OonepoleTrack(static_cast<float>(controlRate))),
      _lagPField(hold(lag)),
      _start(static_cast<float>(initval)) {
    _smoother->setlast(_start);
    _smoother->setlag(static_cast<float>(_lagPField->doubleValue(0.0) * 0.01));
}

SmoothPField::~SmoothPField() {
    delete _smoother;
    release(_lagPField);
}

double SmoothPField::doubleValue(double percent) const {
    if (!_state.claim()) return _state.latest();
    _smoother->setlag(static_cast<float>(_lagPField->doubleValue(percent) * 0.01));
    return _state.moved(_smoother->next(static_cast<float>(field()->doubleValue(percent))));
}

double SmoothPField::doubleValue(int index) const {
    if (!_state.claim()) return _state.latest();
    _smoother->setlag(static_cast<float>(_lagPField->doubleValue(indexPosition(index, length())) * 0.01));
    return _state.moved(_smoother->next(static_cast<float>(field()->doubleValue(index))));
}

// Whatever its lag, the smoother's next value weighs its last and its input
// by b and 1 - b (b in 0..1): it stays between its start and the source, up
// to single-precision rounding.
ValueRange SmoothPField::valueRange() const {
    return value_range::singleSlack(value_range::including(field()->valueRange(), _start));
}

// ---- converters ----------------------------------------------------------------

ConverterPField::ConverterPField(PField *source, ConverterFunction fn) : PFieldWrapper(source), _fn(fn) {}

// MIDI notes are whole numbers; only the low 8 bits name a note. Values out
// of int range are reduced first so the conversion is always defined.
static unsigned char midiNote(double v) {
    if (!std::isfinite(v)) return 0;
    const double t = std::fmod(std::trunc(v), 256.0);
    return static_cast<unsigned char>(static_cast<int>(t < 0 ? t + 256.0 : t));
}

double ConverterPField::ampdb(double v) { return ::ampdb(static_cast<float>(v)); }
double ConverterPField::cpsoct(double v) { return ::cpsoct(v); }
double ConverterPField::octcps(double v) { return ::octcps(v); }
double ConverterPField::octpch(double v) { return ::octpch(v); }
double ConverterPField::cpspch(double v) { return ::cpspch(v); }
double ConverterPField::pchoct(double v) { return ::pchoct(v); }
double ConverterPField::pchcps(double v) { return ::pchcps(v); }
double ConverterPField::midipch(double v) { return ::midipch(v); }
double ConverterPField::pchmidi(double v) { return ::pchmidi(midiNote(v)); }
double ConverterPField::octmidi(double v) { return ::octmidi(midiNote(v)); }
double ConverterPField::boost(double v) { return ::boost(static_cast<float>(v)); }

namespace {

// The octaves a whole fractional part of a pitch spans (100 / 12), as
// octpch computes it.
double pchSpan() { return 2.0 * ::octpch(0.5); }

// octpch reads "octave.pitch-class": on each stretch of inputs with one whole
// part i it rises from i (from i - span below 0) by span over the stretch,
// then falls back at the next whole number. Over lo..hi it is least at lo or
// just inside the first stretch after lo's, greatest at hi or at the end of
// the last stretch before hi's: the lowest and highest of all stretches
// between rise with their whole part.
ValueRange octpchRange(const ValueRange &r) {
    if (!r.known) return r;
    const double first = std::trunc(r.lo), last = std::trunc(r.hi);
    double lo = ::octpch(r.lo), hi = ::octpch(r.hi);
    if (first != last) {
        const double span = pchSpan();
        const double next = first + 1.0, previous = last - 1.0;
        lo = std::fmin(lo, next >= 1.0 ? next : next - span);
        hi = std::fmax(hi, previous <= -1.0 ? previous : previous + span);
    }
    return ValueRange::of(lo, hi);
}

// The MIDI notes (0 .. 255) midiNote gives for sources in `r`: whole parts
// wrap every 256 notes.
ValueRange noteRange(const ValueRange &r) {
    const ValueRange all = ValueRange::of(0.0, 255.0);
    if (!r.known || std::trunc(r.hi) - std::trunc(r.lo) >= 255.0) return all;
    const double a = midiNote(r.lo), b = midiNote(r.hi);
    return a <= b ? ValueRange::of(a, b) : all;
}

// f over a range it rises over, widened for a library function's last unit.
ValueRange rising(ConverterPField::ConverterFunction f, const ValueRange &r) {
    if (!r.known) return r;
    const ValueRange image = ValueRange::of(f(r.lo), f(r.hi));
    return value_range::doubleSlack(image, image.known ? value_range::magnitude(image) : 0.0);
}

}  // namespace

ValueRange ConverterPField::valueRange() const {
    using F = ConverterPField;
    const ValueRange r = field()->valueRange();
    // Every whole part, and any value that is not a number, names a note:
    // these two are bounded whatever the source.
    if (_fn == F::octmidi || _fn == F::pchmidi) {
        const ValueRange notes = noteRange(r);
        return ValueRange::of(_fn(notes.lo), _fn(notes.hi));
    }
    if (!r.known) return r;
    if (_fn == F::octpch) return octpchRange(r);
    if (_fn == F::cpspch) return rising(F::cpsoct, octpchRange(r));
    if (_fn == F::midipch) {
        // midipch's rounding of octaves to notes, which rises with them.
        const ValueRange oct = octpchRange(r);
        auto note = [](double o) { return std::trunc((o - 3.0) * 12.0 + 0.5); };
        return ValueRange::of(note(oct.lo), note(oct.hi));
    }
    // Logarithms of 0 and below are not numbers.
    if (_fn == F::octcps || _fn == F::pchcps) return r.lo > 0.0 ? rising(_fn, r) : ValueRange::unknown();
    // pchoct rises: each whole part's fractions map into its first 0.12.
    if (_fn == F::ampdb || _fn == F::cpsoct || _fn == F::pchoct) return rising(_fn, r);
    if (_fn == F::boost) {
        // 1 / sqrt((1 - p)^2 + p^2): greatest where p is nearest 1/2, least
        // at the end farther from it; computed partly in single precision.
        const double top = _fn(std::fmin(std::fmax(0.5, r.lo), r.hi));
        return value_range::singleSlack(ValueRange::of(std::fmin(_fn(r.lo), _fn(r.hi)), top));
    }
    return ValueRange::unknown();
}

// ---- score functions -----------------------------------------------------------

namespace {

const char kFilterUsage[] =
    "\n   usage: filt = makefilter(pfield, \"clip\", min[, max])\n"
    "OR\n   usage: filt = makefilter(pfield, \"constrain\", table, strength)\n"
    "OR\n   usage: filt = makefilter(pfield, \"delay\", time)\n"
    "OR\n   usage: filt = makefilter(pfield, \"fitrange\", min, max [, \"bipolar\"])\n"
    "OR\n   usage: filt = makefilter(pfield, \"invert\" [, center])\n"
    "OR\n   usage: filt = makefilter(pfield, \"map\", transferTable[, inputMin, inputMax])\n"
    "OR\n   usage: filt = makefilter(pfield, \"quantize\", quantum)\n"
    "OR\n   usage: filt = makefilter(pfield, \"smooth\", lag [, initval])\n";

PField *tableOperand(const Arg &a) {
    PField *f = pfield_args::handleField(a);
    return is_table(f) ? f : nullptr;
}

}  // namespace

Handle makefilter(const Arg args[], int nargs) {
    PField *src = nargs >= 2 ? pfield_args::handleField(args[0]) : nullptr;
    if (!src || !args[1].isType(Arg::String)) {
        die("makefilter", "%s", kFilterUsage);
        return nullptr;
    }
    const char *type = args[1];
    const Arg *a = args + 2;  // the type's own arguments
    const int n = nargs - 2;
    const double rate = resetval;

    if (std::strcmp(type, "clip") == 0) {
        const char *line = "filt = makefilter(pfield, \"clip\", min[, max])";
        FieldRef min(n >= 1 ? pfield_args::operand(a[0]) : nullptr);
        if (!min) return pfield_args::usage(line);
        FieldRef max(n >= 2 ? pfield_args::operand(a[1]) : nullptr);
        return pfield_args::result("makefilter", new ClipPField(src, min.get(), max.get()));
    }
    if (std::strcmp(type, "constrain") == 0) {
        const char *line = "filt = makefilter(pfield, \"constrain\", table, strength)";
        PField *table = n >= 2 ? tableOperand(a[0]) : nullptr;
        FieldRef strength(n >= 2 ? pfield_args::operand(a[1]) : nullptr);
        if (!table || !strength) return pfield_args::usage(line);
        return pfield_args::result("makefilter", new ConstrainPField(src, table, strength.get()));
    }
    if (std::strcmp(type, "delay") == 0) {
        FieldRef time(n >= 1 ? pfield_args::operand(a[0]) : nullptr);
        if (!time) return pfield_args::usage("filt = makefilter(pfield, \"delay\", time)");
        return pfield_args::result("makefilter", new DelayPField(src, rate, time.get()));
    }
    if (std::strcmp(type, "fitrange") == 0) {
        const char *line = "filt = makefilter(pfield, \"fitrange\", min, max [, \"bipolar\"])";
        FieldRef min(n >= 2 ? pfield_args::operand(a[0]) : nullptr);
        FieldRef max(n >= 2 ? pfield_args::operand(a[1]) : nullptr);
        if (!min || !max) return pfield_args::usage(line);
        const bool bipolar = n >= 3 && a[2] == "bipolar";
        return pfield_args::result("makefilter", new RangePField(src, min.get(), max.get(),
                                                                 bipolar ? RangePField::BipolarSource
                                                                         : RangePField::UnipolarSource));
    }
    if (std::strcmp(type, "invert") == 0) {
        FieldRef center;
        if (n >= 1) {
            center = pfield_args::operand(a[0]);
            if (!center) return pfield_args::usage("filt = makefilter(pfield, \"invert\" [, center])");
        } else if (is_table(src)) {
            double lo, hi;
            get_table_bounds(*src, src->values(), lo, hi);
            center = new ConstPField((lo + hi) / 2);
        } else {
            center = new ConstPField(0.5);
        }
        return pfield_args::result("makefilter", new InvertPField(src, center.get()));
    }
    if (std::strcmp(type, "map") == 0) {
        const char *line = "filt = makefilter(pfield, \"map\", transferTable[, inputMin, inputMax])";
        PField *transfer = n >= 1 ? tableOperand(a[0]) : nullptr;
        if (!transfer) return pfield_args::usage(line);
        double lo = 0.0, hi = 1.0;
        if (n >= 2) {
            if (!a[1].isType(Arg::Number)) return pfield_args::usage(line);
            lo = a[1];
        }
        if (n >= 3) {
            if (!a[2].isType(Arg::Number)) return pfield_args::usage(line);
            hi = a[2];
        }
        return pfield_args::result("makefilter", new MapPField(src, transfer, lo, hi));
    }
    if (std::strcmp(type, "quantize") == 0) {
        FieldRef quantum(n >= 1 ? pfield_args::operand(a[0]) : nullptr);
        if (!quantum) return pfield_args::usage("filt = makefilter(pfield, \"quantize\", quantum)");
        return pfield_args::result("makefilter", new QuantizePField(src, quantum.get()));
    }
    if (std::strcmp(type, "smooth") == 0) {
        const char *line = "filt = makefilter(pfield, \"smooth\", lag [, initval])";
        FieldRef lag(n >= 1 ? pfield_args::operand(a[0]) : nullptr);
        if (!lag) return pfield_args::usage(line);
        double init = 0.0;
        if (n >= 2) {
            if (!a[1].isType(Arg::Number)) return pfield_args::usage(line);
            init = a[1];
        }
        return pfield_args::result("makefilter", new SmoothPField(src, rate, lag.get(), init));
    }
    die("makefilter", "Unsupported filter type \"%s\".", type);
    return nullptr;
}

Handle makeconverter(const Arg args[], int nargs) {
    PField *src = nargs >= 1 ? pfield_args::handleField(args[0]) : nullptr;
    if (!src) {
        die("makeconverter", "First argument must be a valid pfield handle.");
        return nullptr;
    }
    if (nargs < 2 || !args[1].isType(Arg::String)) {
        die("makeconverter",
            "Second argument must be a string giving converter type, e.g. \"ampdb\", \"cpsoct\".");
        return nullptr;
    }
    static const struct {
        const char *word;
        ConverterPField::ConverterFunction fn;
    } kConverters[] = {
        {"ampdb", ConverterPField::ampdb},     {"cpsoct", ConverterPField::cpsoct},
        {"octcps", ConverterPField::octcps},   {"octpch", ConverterPField::octpch},
        {"cpspch", ConverterPField::cpspch},   {"pchoct", ConverterPField::pchoct},
        {"pchcps", ConverterPField::pchcps},   {"midipch", ConverterPField::midipch},
        {"pchmidi", ConverterPField::pchmidi}, {"octmidi", ConverterPField::octmidi},
        {"boost", ConverterPField::boost},
    };
    const char *type = args[1];
    for (const auto &c : kConverters)
        if (std::strcmp(type, c.word) == 0)
            return pfield_args::result("makeconverter", new ConverterPField(src, c.fn));
    die("makeconverter", "Invalid converter type \"%s\".", type);
    return nullptr;
}
