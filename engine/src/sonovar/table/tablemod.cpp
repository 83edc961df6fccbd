#include "tablemod.h"

#include <cmath>
#include <cstring>

#include "Instrument.h"
#include "message.h"
#include "pfield_args.h"
#include "tables.h"
#include "value_range.h"

using pfield_args::FieldRef;

// ---- drawing -------------------------------------------------------------------

DrawTablePField::DrawTablePField(PField *table, bool literal, PField *index, PField *value, PField *width)
    : PFieldWrapper(table),
      _literal(literal),
      _indexPField(hold(index)),
      _valuePField(hold(value)),
      _widthPField(hold(width)),
      _tableOwner(table ? table->tableOwner() : nullptr) {
    // Every reader of the array may now meet drawn values, and notes that
    // sized buffers from what the array held size them again.
    field()->tableDrawn();
    Instrument::rangesWidened();
}

DrawTablePField::~DrawTablePField() {
    release(_indexPField);
    release(_valuePField);
    release(_widthPField);
}

// A slot number from a real one: truncated and held in 0 .. limit, NaN at 0.
static int slotIn(double x, int limit) {
    if (!(x > 0.0)) return 0;
    if (x >= limit) return limit;
    return static_cast<int>(x);
}

double DrawTablePField::doubleValue(double percent) const {
    double *t = *field();
    const int n = length();
    if (!t || n <= 0) return 0.0;
    // A table that notes alive read is drawn only by their readings, on the
    // render thread: until those notes are gone the score's readings draw
    // nothing and say so (an error, shown at the default print level: the
    // score asked for a draw that was not done), but for a new note's set-up
    // reading (that note draws as it sounds). Every element is stored whole,
    // as the score may read the table meanwhile.
    if (readingForScore() && _tableOwner && _tableOwner->live()) {
        if (!readingForSetUp())
            rterror("modtable",
                    "A draw field read by the score drew nothing: notes alive read its table, and only "
                    "they draw into it until they are gone.");
        return 0.0;
    }
    double x = _indexPField->doubleValue(percent);
    if (!_literal) x *= n;
    const int idx = slotIn(x, n - 1);
    const double v = _valuePField->doubleValue(percent);
    if (t[idx] == v) return 0.0;
    double wd = _widthPField->doubleValue(percent);
    if (!_literal) wd *= n;
    const int w = slotIn(wd, n);
    if (w == 0) {
        storeTableValue(t, idx, v);
        return 1.0;
    }
    const int half = w / 2;
    const int lo = idx - half > 0 ? idx - half : 0;
    const int hi = idx + half < n - 1 ? idx + half : n - 1;
    if (lo == hi) {
        storeTableValue(t, idx, v);
        return 1.0;
    }
    // Ramps from the untouched ends up to the new value and back.
    const double a = t[lo], c = t[hi];
    const double left = idx > lo ? (v - a) / (idx - lo) : 0.0;
    const double right = hi > idx ? (c - v) / (hi - idx) : 0.0;
    for (int k = lo; k <= hi; ++k) {
        if (k < idx)
            storeTableValue(t, k, a + (k - lo) * left);
        else if (k == idx)
            storeTableValue(t, k, v);
        else
            storeTableValue(t, k, v + (k - idx) * right);
    }
    return 1.0;
}

double DrawTablePField::doubleValue(int index) const {
    return doubleValue(pfield_args::indexPosition(index, length()));
}

// ---- concatenation ---------------------------------------------------------------

ConcatTablePField::ConcatTablePField(PField *table1, PField *table2)
    : PFieldWrapper(table1),
      // A table joined to itself is counted once: it is held once.
      _table2(table2 == table1 ? RefCounted::ref(table2) : hold(table2)),
      _totalLen(0),
      _split(0),
      _splitRecip(0),
      _restRecip(0),
      _joined(nullptr),
      _joinedRange(ValueRange::unknown()) {
    const int a = length(), b = table2->values();
    _totalLen = a + b;
    _split = static_cast<double>(a) / _totalLen;
    _splitRecip = 1.0 / _split;
    _restRecip = 1.0 / (1.0 - _split);
    holdsTable(_totalLen);
    _joined = new double[_totalLen];
    table1->copyValues(_joined);
    table2->copyValues(_joined + a);
    _joinedRange = value_range::extremes(_joined, _totalLen);
}

ConcatTablePField::~ConcatTablePField() {
    release(_table2);
    delete[] _joined;
}

double ConcatTablePField::doubleValue(double percent) const {
    const double q = percent > 1.0 ? 1.0 : percent;
    if (q < _split) return field()->doubleValue(q * _splitRecip);
    return _table2->doubleValue((q - _split) * _restRecip);
}

double ConcatTablePField::doubleValue(int index) const {
    const int first = length();
    if (index < first) return field()->doubleValue(index < 0 ? 0 : index);
    const int i = index < _totalLen - 1 ? index : _totalLen - 1;
    return _table2->doubleValue(i - first);
}

ValueRange ConcatTablePField::valueRange() const {
    return value_range::hull(field()->valueRange(), _table2->valueRange());
}

ValueRange ConcatTablePField::tableRange() const {
    return _drawn.load(std::memory_order_relaxed) ? ValueRange::unknown() : _joinedRange;
}

// ---- normalizing ------------------------------------------------------------------

NormalizedTablePField::NormalizedTablePField(PField *table, PField *scale)
    : MultPField(table, scale), _scaled(nullptr), _scaledRange(ValueRange::unknown()) {
    const int n = values();
    holdsTable(n);
    _scaled = new double[n];
    copyValues(_scaled);
    _scaledRange = value_range::extremes(_scaled, n);
}

NormalizedTablePField::~NormalizedTablePField() { delete[] _scaled; }

ValueRange NormalizedTablePField::tableRange() const {
    return _drawn.load(std::memory_order_relaxed) ? ValueRange::unknown() : _scaledRange;
}

// ---- reversal ------------------------------------------------------------------

ReversePField::ReversePField(PField *table) : PFieldWrapper(table) {}

double ReversePField::doubleValue(double percent) const {
    return field()->doubleValue(percent > 1.0 ? 0.0 : 1.0 - percent);
}

double ReversePField::doubleValue(int index) const {
    // Indices past the end read the last element, which reversed is the
    // first: never index below 0.
    const int n = length();
    const int i = index < n - 1 ? index : n - 1;
    return field()->doubleValue(n - 1 - (i < 0 ? 0 : i));
}

// ---- arithmetic ----------------------------------------------------------------

double _dosub(double a, double b) { return a - b; }
double _dodiv(double a, double b) { return b == 0.0 ? 1e18 : a / b; }

namespace {

Handle binary(const char *name, const Arg args[], int nargs, PFieldBinaryOperator::Operator op,
              PFieldBinaryOperator::RangeOperator range) {
    FieldRef a(nargs == 2 ? pfield_args::operand(args[0]) : nullptr);
    FieldRef b(nargs == 2 ? pfield_args::operand(args[1]) : nullptr);
    if (!a || !b) {
        die(name, "Usage: pfield = %s(arg1, arg2)\n(Args can be pfields or constants.)", name);
        return nullptr;
    }
    if (op == MultPField::Mult) return pfield_args::result(name, new MultPField(a.get(), b.get()));
    if (op == AddPField::Add) return pfield_args::result(name, new AddPField(a.get(), b.get()));
    return pfield_args::result(name, new PFieldBinaryOperator(a.get(), b.get(), op, range));
}

constexpr long long kMaxConcatHeldValues = 4LL * kMaxTableLength;

const char kModtableUsage[] =
    "\n   usage: table = modtable(table, \"concat\", table2)\n"
    "OR\n   usage: table = modtable(table, \"draw\", [\"literal\",] index, value[, width])\n"
    "OR\n   usage: table = modtable(table, \"normalize\" [, peak])\n"
    "OR\n   usage: table = modtable(table, \"reverse\")\n"
    "OR\n   usage: table = modtable(table, \"shift\", shift)\n";

}  // namespace

Handle mul(const Arg args[], int nargs) {
    return binary("mul", args, nargs, MultPField::Mult, MultPField::MultRange);
}
Handle add(const Arg args[], int nargs) {
    return binary("add", args, nargs, AddPField::Add, AddPField::AddRange);
}
Handle sub(const Arg args[], int nargs) {
    return binary("sub", args, nargs, _dosub, value_range::difference);
}
Handle div(const Arg args[], int nargs) { return binary("div", args, nargs, _dodiv, value_range::quotient); }

Handle modtable(const Arg args[], int nargs) {
    PField *table = nargs >= 2 ? pfield_args::handleField(args[0]) : nullptr;
    if (!is_table(table) || !args[1].isType(Arg::String)) {
        die("modtable", "%s", kModtableUsage);
        return nullptr;
    }
    const char *op = args[1];
    const Arg *a = args + 2;
    const int n = nargs - 2;

    if (std::strcmp(op, "concat") == 0) {
        PField *second = n >= 1 ? pfield_args::handleField(a[0]) : nullptr;
        if (!is_table(second)) return pfield_args::usage("table = modtable(table, \"concat\", table2)");
        // The limit of maketable, with its message: a concatenation that
        // doubles a table in a loop would otherwise grow without end.
        const long long joined = static_cast<long long>(table->values()) + second->values();
        if (joined > kMaxTableLength) {
            die("modtable",
                "Requesting larger than maximum table length.  The joined table would hold %lld values; "
                "the limit is %d.",
                joined, kMaxTableLength);
            return nullptr;
        }
        // Each concatenation keeps a copy of what it joins and holds the
        // tables it joined: a chain of them may hold at most a few tables'
        // worth of values.
        const long long held = table->tableValues() + (second == table ? 0 : second->tableValues());
        if (held + joined > kMaxConcatHeldValues) {
            die("modtable", "The joined table and the tables it is made of would hold more than %lld values.",
                kMaxConcatHeldValues);
            return nullptr;
        }
        return pfield_args::result("modtable", new ConcatTablePField(table, second));
    }
    if (std::strcmp(op, "draw") == 0) {
        const char *line = "table = modtable(table, \"draw\", [\"literal\",] index, value[, width])";
        bool literal = false;
        int i = 0;
        if (n >= 1 && a[0].isType(Arg::String)) {
            if (a[0] != "literal") return pfield_args::usage(line);
            literal = true;
            i = 1;
        }
        if (n - i < 2) return pfield_args::usage(line);
        FieldRef index(pfield_args::operand(a[i]));
        FieldRef value(pfield_args::operand(a[i + 1]));
        FieldRef width(n - i >= 3 ? pfield_args::operand(a[i + 2]) : new ConstPField(0.0));
        if (!index || !value || !width) return pfield_args::usage(line);
        return pfield_args::result(
            "modtable", new DrawTablePField(table, literal, index.get(), value.get(), width.get()));
    }
    if (std::strcmp(op, "normalize") == 0) {
        double peak = n >= 1 && a[0].isType(Arg::Number) ? static_cast<double>(a[0]) : 1.0;
        if (peak == 0.0) peak = 0.00001;
        const double *t = *table;
        double m = 0.0;
        for (int k = 0, len = table->values(); k < len; ++k) {
            const double v = std::fabs(loadTableValue(t, k));
            if (v > m) m = v;
        }
        const double g = m / peak;
        if (g == 0.0) return createPFieldHandle(table);
        // A normalized table keeps a scaled copy, as a concatenation keeps
        // its joined one, and normalizing it again may go on in a loop.
        const long long held = table->tableValues() + table->values();
        if (held > kMaxConcatHeldValues) {
            die("modtable",
                "The normalized table and the tables it is made of would hold more than %lld values.",
                kMaxConcatHeldValues);
            return nullptr;
        }
        FieldRef scale(new ConstPField(1.0 / g));
        return pfield_args::result("modtable", new NormalizedTablePField(table, scale.get()));
    }
    if (std::strcmp(op, "reverse") == 0) return pfield_args::result("modtable", new ReversePField(table));
    if (std::strcmp(op, "shift") == 0) {
        if (n < 1 || !a[0].isType(Arg::Number))
            return pfield_args::usage("table = modtable(table, \"shift\", shift)");
        const double s = a[0];
        // Any shift is a rotation by shift modulo the length; reducing here
        // keeps the conversion to int defined.
        const int len = table->values();
        const double r = std::isfinite(s) ? std::fmod(std::trunc(s), static_cast<double>(len)) : 0.0;
        return pfield_args::result("modtable", new ShiftPField(table, static_cast<int>(r)));
    }
    die("modtable", "%s", kModtableUsage);
    return nullptr;
}
