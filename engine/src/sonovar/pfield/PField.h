// pfield/: parameter fields, their modifiers, random and control fields, and field arguments.
//
// Parameter fields: the sources of a note's parameters. A field is read by
// position (0 at the note's first frame, 1 at its end) or by element index
// (0 .. values() - 1). Positions above 1 read the end of a table and indices
// past the last element read the last element.
//
// Fields are reference counted: every holder (a handle, a PFieldSet, a
// composite field) takes one reference and releases it when done.
//
// A composite field reads the fields it holds, so reading it recurses once
// per level. Each field knows its depth (1 for a field that holds none) and
// its size (how many fields one reading of it reads, counting a shared field
// once per use) from the moment it is made; makers refuse a field beyond the
// limits below, so a reading stays short on a small audio-thread stack and
// cheap enough for the render. Releasing a chain never recurses.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "RefCounted.h"

class Instrument;

// The values a field can give: every value lies in lo..hi when `known`; when
// not, nothing is known of them. A bound that is not a finite number leaves
// nothing known: no buffer can be sized from it.
struct ValueRange {
    bool known;
    double lo, hi;
    static ValueRange unknown() { return {false, 0.0, 0.0}; }
    static ValueRange of(double a, double b) {
        if (!std::isfinite(a) || !std::isfinite(b)) return unknown();
        return a <= b ? ValueRange{true, a, b} : ValueRange{true, b, a};
    }
    static ValueRange of(double v) { return of(v, v); }
};

// One element of a table array that a drawing field may write on the render
// thread while the score reads it: each element is read and written whole,
// never torn (on the usual targets a plain load or store).
inline double loadTableValue(const double *table, long index) {
    double v;
    __atomic_load(table + index, &v, __ATOMIC_RELAXED);
    return v;
}
inline void storeTableValue(double *table, long index, double v) {
    __atomic_store(table + index, &v, __ATOMIC_RELAXED);
}
// The first `count` elements of `table` into `out`, each read whole.
inline void copyTableValues(const double *table, long count, double *out) {
    for (long i = 0; i < count; ++i) out[i] = loadTableValue(table, i);
}

// Far above any score's own fields; 1,000 levels fit a 256 KB stack.
constexpr int kMaxFieldDepth = 1000;
constexpr int kMaxFieldSize = 10000;

class PField : public RefCounted {
public:
    // Value of element `index`.
    virtual double doubleValue(int index) const = 0;
    // Value at `percent` (0..1) along the note.
    virtual double doubleValue(double percent = 0.0) const = 0;
    // Writes the field's values to `f`; returns the characters written.
    virtual int print(FILE *f) const;
    // The field's table, or null when it has none.
    virtual operator double *() const;
    // Writes the field's values into `out`; returns how many it wrote.
    virtual int copyValues(double *out) const;
    // How many values the field holds (1 for single values).
    virtual int values() const = 0;
    // The values the field can give from now on, while notes read it: what
    // a note sizes its buffers from when it starts. Taking it reads no
    // state that reading the field moves, so it never advances the field.
    // Unknown unless a field kind says otherwise.
    virtual ValueRange valueRange() const;
    // The values in the field's table array, as those who read the array
    // itself see them (oscillators, constrain): unknown when the field has
    // no array or the array may be drawn into while notes play.
    virtual ValueRange tableRange() const;
    // A field that writes into this field's table array has been made: from
    // now on the array's values may change while notes read them.
    virtual void tableDrawn() {}

    // The text of a string field at `percent`, or null when the value there
    // is not a string id.
    const char *stringValue(double percent = 0.0) const;
    float floatValue(double percent = 0.0) const { return (float) doubleValue(percent); }
    int intValue(double percent = 0.0) const { return (int) doubleValue(percent); }

    // Levels of fields below and including this one (1 when it holds none).
    int depth() const { return _depth; }
    // Fields one reading of this one reads, itself included (saturates just
    // above kMaxFieldSize).
    int size() const { return _size; }
    // Values held in table arrays by this field and the fields it reads,
    // counted once per use (saturates at kMaxFieldSize + 1 tables of
    // 2^31 values).
    long long tableValues() const { return _tableValues; }
    // Releases one reference on `f` (null allowed). A field freed by it frees
    // the fields it holds one after the other, never by recursion, however
    // long the chain.
    static void release(PField *f);

    // Fields are read by two sides: the render thread, as sounding notes read
    // them, and the score, as a note is set up or a score function reads a
    // field (see MovingState for the fields that move when read). A field is
    // live while a note that reads it is alive, from its set-up to its
    // destruction: meanwhile the note may sound and read it, and the tables
    // in it, on the render thread. A note is destroyed only after the render
    // thread has let go of it, so once no note alive reads a field the render
    // thread reads it no more and the field is the score's again.
    //
    // Counts one more reader of this field: a note alive that holds it, or a
    // live field that reads it. Only the score side (under the parse lock)
    // writes and reads the counts, so they need no atomic; the render thread
    // never looks at them.
    void addReader();
    // Takes one addReader() back. The field whose last reader goes is the
    // score's again (see scoreOwnsAgain()).
    void dropReader();
    bool live() const { return _readers > 0; }
    // The field that made this field's table array (this one when it made
    // its own, or has none): wrappers lend their operand's array.
    const PField *tableOwner() const;

    // Marks this thread's readings as made for the score while it exists (a
    // parse, a peer's call). Thread-local: a host may parse and render on one
    // thread at different times. Nests.
    class ScoreReads {
    public:
        ScoreReads();
        ~ScoreReads();
        ScoreReads(const ScoreReads &) = delete;
        ScoreReads &operator=(const ScoreReads &) = delete;
    };
    static bool readingForScore();
    // Marks this thread's readings, within the score's, as a note's set-up
    // while it exists. Nests.
    class SetUpReads {
    public:
        SetUpReads();
        ~SetUpReads();
        SetUpReads(const SetUpReads &) = delete;
        SetUpReads &operator=(const SetUpReads &) = delete;
    };
    static bool readingForSetUp();

protected:
    ~PField() override = default;
    // Called once the last note alive that read the field has gone: state
    // that only the render thread moved while notes read it is the score's
    // again.
    virtual void scoreOwnsAgain() {}
    // Takes a reference on a field that this one reads (null allowed) and
    // counts it in this field's depth and size. Composite fields take their
    // operands through it and give them back through release().
    template <class T>
    T *hold(T *f) {
        if (f) {
            account(f);
            _operands.push_back(f);
        }
        return RefCounted::ref(f);
    }

    // Counts an array of `count` values that this field allocated itself.
    void holdsTable(long long count);

private:
    void account(const PField *operand);
    // The fields this one reads, as hold() took them: a live field is one
    // reader of each (a field held twice, of two).
    std::vector<PField *> _operands;
    int _readers = 0;
    int _depth = 1;
    int _size = 1;
    long long _tableValues = 0;
};

// The state of a field that moves when read (an oscillator, a random stream,
// a smoother, a delay, a cache, a monitor), which both the render thread and
// the score read. Until the render thread first reads the field, the score's
// readings move it as a note's do, so a note alone with its field, or
// several notes set up before they sound, sound as they always have. From
// then on only the render thread moves it: a score's reading gives the latest
// value the field gave and moves nothing, so a sounding note's field never
// jumps because another note was set up with it or the score read it. Once
// no note alive reads the field, returnToScore() gives it back: the score's
// readings move it again from where the notes left it.
//
// The hand-over takes no lock and never waits: each side announces itself,
// then looks for the other (both sequentially consistent, so at least one
// sees the other), and a side that sees the other gives the latest value
// instead of moving the field. The render thread can give way at most at its
// first readings, while the score is moving the field at that instant.
class MovingState {
public:
    // True when this reading may move the field; it then ends with moved().
    // False: the reading gives latest().
    bool claim() const {
        if (PField::readingForScore()) {
            if (_rendered.load()) return false;
            _scoreMoving.store(true);
            if (!_rendered.load()) return true;
            _scoreMoving.store(false);
            return false;
        }
        if (_renderOwns) return true;
        _rendered.store(true);
        if (_scoreMoving.load()) return false;
        _renderOwns = true;
        return true;
    }
    // Ends a reading that claim() let move the field, which gave `v`.
    double moved(double v) const {
        _latest.store(v, std::memory_order_relaxed);
        if (PField::readingForScore()) _scoreMoving.store(false);
        return v;
    }
    double latest() const { return _latest.load(std::memory_order_relaxed); }
    // The score side's, once the last note alive that read the field has
    // been destroyed: every such note was let go of by the render thread
    // before (with release and acquire ordering), so no render reading is
    // under way or can start until a new note is set up with the field.
    void returnToScore() {
        _renderOwns = false;
        _rendered.store(false);
    }

private:
    mutable std::atomic<double> _latest{0.0};
    mutable std::atomic<bool> _rendered{false};
    mutable std::atomic<bool> _scoreMoving{false};
    // Read and written by the render side only, but for returnToScore().
    mutable bool _renderOwns = false;
};

// Marks fields whose value may change while notes play.
class RTFieldObject {
public:
    virtual ~RTFieldObject() = default;
};

class SingleValuePField : public PField {
public:
    using PField::doubleValue;
    double doubleValue(int index) const override;
    int values() const override { return 1; }

protected:
    explicit SingleValuePField(double value) : _value(value) {}
    double _value;
};

class ConstPField : public SingleValuePField {
public:
    explicit ConstPField(double value) : SingleValuePField(value) {}
    using SingleValuePField::doubleValue;
    double doubleValue(double) const override { return _value; }
    ValueRange valueRange() const override { return ValueRange::of(_value); }

protected:
    ~ConstPField() override = default;
};

// A number that may be set while notes read it.
class RTNumberPField : public SingleValuePField, public RTFieldObject {
public:
    explicit RTNumberPField(double value) : SingleValuePField(value) {}
    using SingleValuePField::doubleValue;
    double doubleValue(double) const override { return _value; }
    virtual double set(double value) { return _value = value; }

protected:
    ~RTNumberPField() override = default;
};

// A string argument. Its value is the string's id (at least 1,048,576), which
// stringValue() turns back into the text. It holds the text in the table of
// string ids: every field of one text shares the one copy there, and the
// text outlives a flush of the score's variables while the field lives.
class StringPField : public PField {
public:
    // `who` names the note in the message when the table refuses the text;
    // the field then reads as 0 and held() is false.
    explicit StringPField(const char *text, const char *who = nullptr);
    bool held() const { return _id != 0; }
    using PField::doubleValue;
    double doubleValue(int index) const override;
    double doubleValue(double percent) const override;
    int print(FILE *f) const override;
    int values() const override { return 1; }
    // Its id.
    ValueRange valueRange() const override { return ValueRange::of(_id); }
    const char *string() const { return _text; }

protected:
    ~StringPField() override;

private:
    const char *_text;
    double _id;
};

// f(A, B) over two fields; the longer operand sets the element count.
class PFieldBinaryOperator : public PField {
public:
    typedef double (*Operator)(double, double);
    // What f gives over operands in two ranges (see value_range.h).
    typedef ValueRange (*RangeOperator)(const ValueRange &, const ValueRange &);
    // Without `range` the field's range is unknown.
    PFieldBinaryOperator(PField *a, PField *b, Operator op, RangeOperator range = nullptr);
    using PField::doubleValue;
    double doubleValue(int index) const override;
    double doubleValue(double percent) const override;
    int print(FILE *f) const override;
    int copyValues(double *out) const override;
    int values() const override { return _len; }
    ValueRange valueRange() const override;

protected:
    ~PFieldBinaryOperator() override;

private:
    PField *_pfield1;
    PField *_pfield2;
    Operator _operator;
    RangeOperator _range;
    // The operands' element counts never change, so the longer one is
    // taken once: reading an element costs one visit per field held, not
    // one per field below every level.
    int _len;
};

class AddPField : public PFieldBinaryOperator {
public:
    AddPField(PField *a, PField *b) : PFieldBinaryOperator(a, b, Add, AddRange) {}
    static double Add(double a, double b) { return a + b; }
    static ValueRange AddRange(const ValueRange &a, const ValueRange &b);

protected:
    ~AddPField() override = default;
};

class MultPField : public PFieldBinaryOperator {
public:
    MultPField(PField *a, PField *b) : PFieldBinaryOperator(a, b, Mult, MultRange) {}
    static double Mult(double a, double b) { return a * b; }
    static ValueRange MultRange(const ValueRange &a, const ValueRange &b);

protected:
    ~MultPField() override = default;
};

// A table of doubles read through one of three lookup functions.
class TablePField : public PField, public RTFieldObject {
public:
    // Reads `table` of `length` elements at fractional index `x`.
    typedef double (*TableFunction)(const double *table, int length, double x);
    // Takes ownership of `table` (allocated with new double[]).
    TablePField(double *table, int length, TableFunction fn = Interpolate1stOrder);
    using PField::doubleValue;
    double doubleValue(int index) const override;
    double doubleValue(double percent) const override;
    int print(FILE *f) const override;
    operator double *() const override { return _table; }
    int copyValues(double *out) const override;
    int values() const override { return _len; }
    // Its smallest and largest values, which truncating and linear lookups
    // never leave; the second-order lookup's parabola may overshoot them by
    // an eighth of their distance. Unknown once a field draws into it.
    ValueRange valueRange() const override;
    ValueRange tableRange() const override;
    void tableDrawn() override { _drawn.store(true, std::memory_order_relaxed); }

    static double Truncate(const double *table, int length, double x);
    static double Interpolate1stOrder(const double *table, int length, double x);
    static double Interpolate2ndOrder(const double *table, int length, double x);

protected:
    ~TablePField() override;

private:
    double *_table;
    int _len;
    TableFunction _fn;
    // Taken when the table is made: it never changes unless drawn into.
    ValueRange _extremes;
    std::atomic<bool> _drawn{false};
};

// Root of every field that modifies another field.
class PFieldWrapper : public PField {
public:
    explicit PFieldWrapper(PField *inner);
    operator double *() const override { return (double *) *_pField; }
    int values() const override { return _len; }
    // The array is the wrapped field's.
    ValueRange tableRange() const override { return _pField->tableRange(); }
    void tableDrawn() override { _pField->tableDrawn(); }

protected:
    ~PFieldWrapper() override;
    PField *field() const { return _pField; }
    int length() const { return _len; }

private:
    PField *_pField;
    int _len;
};

// A wrapper that reads its field at a changed index or position.
class ModifiedIndexPFieldWrapper : public PFieldWrapper {
public:
    struct IIFunctor {
        virtual ~IIFunctor() = default;
        virtual int operator()(int index, int length) const = 0;
    };
    struct DIFunctor {
        virtual ~DIFunctor() = default;
        virtual double operator()(double percent, int length) const = 0;
    };
    // Takes ownership of both functors.
    ModifiedIndexPFieldWrapper(PField *inner, IIFunctor *iif, DIFunctor *dif);
    using PFieldWrapper::doubleValue;
    double doubleValue(int index) const override;
    double doubleValue(double percent) const override;
    // The same values, read at other positions.
    ValueRange valueRange() const override { return field()->valueRange(); }

protected:
    ~ModifiedIndexPFieldWrapper() override;

private:
    IIFunctor *_iiFunctor;
    DIFunctor *_diFunctor;
};

// Rotates a field by `shift` elements.
class ShiftPField : public ModifiedIndexPFieldWrapper {
public:
    ShiftPField(PField *inner, int shift);

    struct ShiftIIFunctor : IIFunctor {
        explicit ShiftIIFunctor(int s) : shift(s) {}
        int operator()(int index, int length) const override;
        int shift;
    };
    struct ShiftDIFunctor : DIFunctor {
        explicit ShiftDIFunctor(int s) : shift(s) {}
        double operator()(double percent, int length) const override;
        int shift;
    };

protected:
    ~ShiftPField() override = default;
};

// A note passed to another instrument. It holds a reference on the note so
// that the pointer stays valid as long as the field does.
class InstPField : public PField {
public:
    explicit InstPField(Instrument *inst);
    using PField::doubleValue;
    double doubleValue(int index) const override;
    double doubleValue(double) const override { return 0.0; }
    int print(FILE *f) const override;
    int values() const override { return 1; }
    ValueRange valueRange() const override { return ValueRange::of(0.0); }
    Instrument *instrument() const { return _instrument; }

protected:
    ~InstPField() override;

private:
    Instrument *_instrument;
};

// The fields of one note, one slot per argument; each stored field holds one
// reference taken by the set.
class PFieldSet {
public:
    explicit PFieldSet(int count);
    ~PFieldSet();
    PFieldSet(const PFieldSet &) = delete;
    PFieldSet &operator=(const PFieldSet &) = delete;

    // Stores `field` in slot `index` (0 .. size() - 1), releasing the old one.
    void load(PField *field, int index);
    int size() const { return _size; }
    PField &operator[](int index) const { return *_array[index]; }
    PField *get(int index) const { return _array[index]; }
    // Counts the note that holds the set as a reader of each of its fields
    // (PField::addReader): it has been set up and may sound from now on.
    void addReaders() const;
    // Takes addReaders() back: the note is being destroyed.
    void dropReaders() const;

private:
    int _size;
    PField **_array;
};
