#include "PField.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "Instrument.h"
#include "stringids.h"
#include "value_range.h"

// ---- PField ------------------------------------------------------------------

int PField::print(FILE *f) const {
    int chars = 0;
    const int n = values();
    for (int i = 0; i < n; ++i) chars += fprintf(f, "%.6f\n", doubleValue(i));
    return chars;
}

PField::operator double *() const { return nullptr; }

ValueRange PField::valueRange() const { return ValueRange::unknown(); }

ValueRange PField::tableRange() const { return ValueRange::unknown(); }

namespace {
constexpr long long kMaxCountedValues = (kMaxFieldSize + 1LL) << 31;
}

void PField::account(const PField *operand) {
    if (operand->_depth + 1 > _depth) _depth = operand->_depth + 1;
    const long long size = static_cast<long long>(_size) + operand->_size;
    _size = size > kMaxFieldSize ? kMaxFieldSize + 1 : static_cast<int>(size);
    holdsTable(operand->_tableValues);
}

namespace {
// Score scopes open on this thread, and the note set-ups among them. Kept
// here, out of line: a thread-local that other files read directly goes
// through a wrapper that each of them must call anyway.
thread_local int t_scoreReads = 0;
thread_local int t_setUpReads = 0;
}  // namespace

PField::ScoreReads::ScoreReads() { ++t_scoreReads; }
PField::ScoreReads::~ScoreReads() { --t_scoreReads; }
bool PField::readingForScore() { return t_scoreReads != 0; }

PField::SetUpReads::SetUpReads() { ++t_setUpReads; }
PField::SetUpReads::~SetUpReads() { --t_setUpReads; }
bool PField::readingForSetUp() { return t_setUpReads != 0; }

void PField::addReader() {
    if (_readers++ > 0 || _operands.empty()) return;
    // Only a field that has just become live counts itself on the fields it
    // reads: one that was live already has its tree counted, so a note set
    // up with fields that notes alive read costs one visit per field in its
    // set. Iterative: chains run to kMaxFieldDepth.
    std::vector<PField *> pending(_operands);
    while (!pending.empty()) {
        PField *f = pending.back();
        pending.pop_back();
        if (f->_readers++ == 0) pending.insert(pending.end(), f->_operands.begin(), f->_operands.end());
    }
}

void PField::dropReader() {
    assert(_readers > 0);
    if (_readers <= 0 || --_readers > 0) return;
    scoreOwnsAgain();
    if (_operands.empty()) return;
    std::vector<PField *> pending(_operands);
    while (!pending.empty()) {
        PField *f = pending.back();
        pending.pop_back();
        assert(f->_readers > 0);
        if (f->_readers <= 0 || --f->_readers > 0) continue;
        f->scoreOwnsAgain();
        pending.insert(pending.end(), f->_operands.begin(), f->_operands.end());
    }
}

const PField *PField::tableOwner() const {
    const double *array = *this;
    const PField *owner = this;
    if (!array) return owner;
    // Down through the operands that lend the same array, to the one that
    // made it.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const PField *op : owner->_operands)
            if (static_cast<double *>(*op) == array) {
                owner = op;
                deeper = true;
                break;
            }
    }
    return owner;
}

void PField::holdsTable(long long count) {
    const long long sum = _tableValues + (count > 0 ? count : 0);
    _tableValues = sum > kMaxCountedValues ? kMaxCountedValues : sum;
}

namespace {
// Fields whose release waits until the field being freed on this thread is
// gone: a destructor hands its operands here instead of freeing them itself.
thread_local std::vector<PField *> t_releases;
thread_local bool t_releasing = false;
}  // namespace

void PField::release(PField *f) {
    if (!f) return;
    if (t_releasing) {
        t_releases.push_back(f);
        return;
    }
    t_releasing = true;
    f->unref();
    while (!t_releases.empty()) {
        PField *next = t_releases.back();
        t_releases.pop_back();
        next->unref();
    }
    t_releasing = false;
}

int PField::copyValues(double *out) const {
    const int n = values();
    for (int i = 0; i < n; ++i) out[i] = doubleValue(i);
    return n;
}

const char *PField::stringValue(double percent) const {
    const double v = doubleValue(percent);
    // Only ids carry text; anything below the first id is an ordinary number.
    if (!(v >= kFirstStringId)) return nullptr;
    return string_from_id(std::trunc(v));
}

// ---- single values ---------------------------------------------------------

// Through the virtual position form, so a subclass's own value is seen.
double SingleValuePField::doubleValue(int) const { return doubleValue(0.0); }

StringPField::StringPField(const char *text, const char *who) {
    _text = hold_string(text, &_id, who);
    if (!_text) _text = "";
}

StringPField::~StringPField() {
    if (held()) release_string(_id);
}

double StringPField::doubleValue(int) const { return _id; }
double StringPField::doubleValue(double) const { return _id; }

int StringPField::print(FILE *f) const { return fprintf(f, "\"%s\"\n", _text); }

// ---- operator fields -----------------------------------------------------------

PFieldBinaryOperator::PFieldBinaryOperator(PField *a, PField *b, Operator op, RangeOperator range)
    : _pfield1(hold(a)),
      _pfield2(hold(b)),
      _operator(op),
      _range(range),
      _len(std::max(a->values(), b->values())) {}

PFieldBinaryOperator::~PFieldBinaryOperator() {
    release(_pfield1);
    release(_pfield2);
}

double PFieldBinaryOperator::doubleValue(double percent) const {
    const double a = _pfield1->doubleValue(percent);
    return _operator(a, _pfield2->doubleValue(percent));
}

double PFieldBinaryOperator::doubleValue(int index) const {
    const int last = values() - 1;
    const int j = index < last ? index : last;
    const double a = _pfield1->doubleValue(j);
    return _operator(a, _pfield2->doubleValue(j));
}

// The longer operand is read element by element and the shorter one is
// stretched over the same span by position.
int PFieldBinaryOperator::copyValues(double *out) const {
    const int na = _pfield1->values(), nb = _pfield2->values();
    if (na < nb) {
        for (int i = 0; i < nb; ++i) {
            const double pos = nb > 1 ? (double) i / (nb - 1) : 0.0;
            out[i] = _operator(_pfield1->doubleValue(pos), _pfield2->doubleValue(i));
        }
        return nb;
    }
    for (int i = 0; i < na; ++i) {
        const double pos = na > 1 ? (double) i / (na - 1) : 0.0;
        out[i] = _operator(_pfield1->doubleValue(i), _pfield2->doubleValue(pos));
    }
    return na;
}

// Every reading combines a value of each operand, so the operands' ranges
// bound it whichever way they are read.
ValueRange PFieldBinaryOperator::valueRange() const {
    if (!_range) return ValueRange::unknown();
    return _range(_pfield1->valueRange(), _pfield2->valueRange());
}

ValueRange AddPField::AddRange(const ValueRange &a, const ValueRange &b) { return value_range::sum(a, b); }

ValueRange MultPField::MultRange(const ValueRange &a, const ValueRange &b) {
    return value_range::product(a, b);
}

int PFieldBinaryOperator::print(FILE *f) const {
    const int n = values();
    if (n <= 0) return 0;
    double *vals = new double[n];
    copyValues(vals);
    int chars = 0;
    for (int i = 0; i < n; ++i) chars += fprintf(f, "%.6f\n", vals[i]);
    delete[] vals;
    return chars;
}

// ---- tables ------------------------------------------------------------------

TablePField::TablePField(double *table, int length, TableFunction fn)
    : _table(table),
      _len(length),
      _fn(fn ? fn : Interpolate1stOrder),
      _extremes(value_range::extremes(table, length)) {
    holdsTable(length);
}

TablePField::~TablePField() { delete[] _table; }

double TablePField::doubleValue(int index) const {
    if (_len <= 0) return 0.0;
    if (index < 0) return loadTableValue(_table, 0);
    return loadTableValue(_table, index < _len - 1 ? index : _len - 1);
}

double TablePField::doubleValue(double percent) const {
    if (_len <= 0) return 0.0;
    // Positions are held in 0..1 (fields such as maps and reversals can
    // compute positions outside it); NaN reads as 0.
    const double p = percent > 1.0 ? 1.0 : (percent > 0.0 ? percent : 0.0);
    return _fn(_table, _len, (_len - 1) * p);
}

int TablePField::print(FILE *f) const {
    int chars = 0;
    for (int i = 0; i < _len; ++i) chars += fprintf(f, "%.6f\n", loadTableValue(_table, i));
    return chars;
}

int TablePField::copyValues(double *out) const {
    copyTableValues(_table, _len, out);
    return _len;
}

ValueRange TablePField::tableRange() const {
    return _drawn.load(std::memory_order_relaxed) ? ValueRange::unknown() : _extremes;
}

ValueRange TablePField::valueRange() const {
    const ValueRange r = tableRange();
    if (!r.known || _fn != Interpolate2ndOrder) return r;
    // The parabola through three values in lo..hi weighs them, over the
    // first of its two steps, by (1-f)(2-f)/2, f(2-f) and f(f-1)/2: the last
    // weight falls to -1/8 at f = 1/2 while the others sum to 9/8, so the
    // lookup strays at most (hi - lo)/8 beyond either end. Its formula
    // rounds a few times over terms up to 8x the values' magnitude.
    const double spread = (r.hi - r.lo) * 0.125;
    return value_range::doubleSlack(value_range::widened(r, spread), 8 * value_range::magnitude(r));
}

// Fractional indices are held in 0 .. length - 1 and NaN reads as 0, so a
// lookup never reads outside the array nor extrapolates past its ends.
static inline double tablePosition(double x, int length) {
    if (!(x > 0.0)) return 0.0;
    if (x >= (double) (length - 1)) return (double) (length - 1);
    return x;
}

double TablePField::Truncate(const double *table, int length, double x) {
    return loadTableValue(table, (int) tablePosition(x, length));
}

double TablePField::Interpolate1stOrder(const double *table, int length, double x) {
    x = tablePosition(x, length);
    const int i = (int) x;
    const double f = x - i;
    const double a = loadTableValue(table, i);
    const double b = loadTableValue(table, i + 1 < length ? i + 1 : length - 1);
    return a + (b - a) * f;
}

double TablePField::Interpolate2ndOrder(const double *table, int length, double x) {
    x = tablePosition(x, length);
    const int i = (int) x;
    const double f = x - i;
    const int last = length - 1;
    const double y0 = loadTableValue(table, i);
    const double y1 = loadTableValue(table, i + 1 < last ? i + 1 : last);
    const double y2 = loadTableValue(table, i + 2 < last ? i + 2 : last);
    // The parabola through (0, y0), (1, y1), (2, y2).
    return (y0 / 2 - y1 + y2 / 2) * f * f + (2 * y1 - 3 * y0 / 2 - y2 / 2) * f + y0;
}

// ---- wrappers ----------------------------------------------------------------

PFieldWrapper::PFieldWrapper(PField *inner) : _pField(hold(inner)), _len(inner ? inner->values() : 0) {}

PFieldWrapper::~PFieldWrapper() { release(_pField); }

ModifiedIndexPFieldWrapper::ModifiedIndexPFieldWrapper(PField *inner, IIFunctor *iif, DIFunctor *dif)
    : PFieldWrapper(inner), _iiFunctor(iif), _diFunctor(dif) {}

ModifiedIndexPFieldWrapper::~ModifiedIndexPFieldWrapper() {
    delete _iiFunctor;
    delete _diFunctor;
}

double ModifiedIndexPFieldWrapper::doubleValue(int index) const {
    return field()->doubleValue((*_iiFunctor)(index, length()));
}

double ModifiedIndexPFieldWrapper::doubleValue(double percent) const {
    return field()->doubleValue((*_diFunctor)(percent, length()));
}

ShiftPField::ShiftPField(PField *inner, int shift)
    : ModifiedIndexPFieldWrapper(inner, new ShiftIIFunctor(shift), new ShiftDIFunctor(shift)) {}

int ShiftPField::ShiftIIFunctor::operator()(int index, int length) const {
    if (length <= 0) return 0;
    int i = (index - shift) % length;
    if (i < 0) i += length;
    return i;
}

double ShiftPField::ShiftDIFunctor::operator()(double percent, int length) const {
    if (length <= 1) return 0.0;
    double h = percent * length - shift;
    // fmod keeps the reduction finite for any shift; the result is the same
    // as adding or subtracting the length until in range.
    const double n = length;
    if (h < 0.0) {
        h = std::fmod(h, n);  // (-n, 0]
        if (h < 0.0) h += n;  // [0, n)
    } else if (h > n) {
        h = std::fmod(h, n);  // [0, n)
        if (h == 0.0) h = n;  // stepping down by n stops at n
    }
    return h / (length - 1);
}

// ---- PFieldSet -----------------------------------------------------------------

PFieldSet::PFieldSet(int count) : _size(count > 0 ? count : 0), _array(nullptr) {
    _array = new PField *[_size > 0 ? _size : 1]();
}

PFieldSet::~PFieldSet() {
    for (int i = 0; i < _size; ++i) RefCounted::unref(_array[i]);
    delete[] _array;
}

void PFieldSet::addReaders() const {
    for (int i = 0; i < _size; ++i)
        if (_array[i]) _array[i]->addReader();
}

void PFieldSet::dropReaders() const {
    for (int i = 0; i < _size; ++i)
        if (_array[i]) _array[i]->dropReader();
}

void PFieldSet::load(PField *field, int index) {
    assert(index >= 0 && index < _size);
    if (_array[index] == field) return;
    RefCounted::ref(field);
    RefCounted::unref(_array[index]);
    _array[index] = field;
}

// ---- InstPField ----------------------------------------------------------------

InstPField::InstPField(Instrument *inst) : _instrument(RefCounted::ref(inst)) {}

InstPField::~InstPField() { RefCounted::unref(_instrument); }

double InstPField::doubleValue(int) const { return doubleValue(0.0); }

int InstPField::print(FILE *f) const { return fprintf(f, "Instrument %p", static_cast<void *>(_instrument)); }
