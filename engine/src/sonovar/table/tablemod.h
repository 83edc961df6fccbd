// Fields derived from tables (joined, reversed, drawn into) and the score
// functions that make them and combine fields arithmetically.
#pragma once

#include "Arg.h"
#include "PField.h"

// Writes values into the table it wraps while notes evaluate it; every user
// of that table sees the drawn values. Evaluates to 1 when it changed the
// table, else 0.
class DrawTablePField : public PFieldWrapper {
public:
    // Without `literal` the index and width are fractions of the table's
    // length; with it they are slot counts.
    DrawTablePField(PField *table, bool literal, PField *index, PField *value, PField *width);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override { return ValueRange::of(0.0, 1.0); }

protected:
    ~DrawTablePField() override;

private:
    bool _literal;
    PField *_indexPField, *_valuePField, *_widthPField;
    // The field that made the array drawn into: while it is live, notes
    // alive read (and may draw) it on the render thread, and the score does
    // not draw.
    const PField *_tableOwner;
};

// Two tables one after the other. Its table array is a joined copy made at
// construction, so table consumers can read all of its values.
class ConcatTablePField : public PFieldWrapper {
public:
    ConcatTablePField(PField *table1, PField *table2);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    operator double *() const override { return _joined; }
    int values() const override { return _totalLen; }
    // Read through the two tables; the joined copy is its array.
    ValueRange valueRange() const override;
    ValueRange tableRange() const override;
    void tableDrawn() override { _drawn.store(true, std::memory_order_relaxed); }

protected:
    ~ConcatTablePField() override;

private:
    PField *_table2;
    int _totalLen;
    double _split;
    double _splitRecip;
    double _restRecip;
    double *_joined;
    ValueRange _joinedRange;  // taken when the copy is made
    std::atomic<bool> _drawn{false};
};

// A table times a constant, which `modtable` "normalize" makes. It reads
// as the product of the two; its table array is a copy of those values made
// at construction, so table consumers see the scaled table.
class NormalizedTablePField : public MultPField {
public:
    NormalizedTablePField(PField *table, PField *scale);
    operator double *() const override { return _scaled; }
    ValueRange tableRange() const override;
    void tableDrawn() override { _drawn.store(true, std::memory_order_relaxed); }

protected:
    ~NormalizedTablePField() override;

private:
    double *_scaled;
    ValueRange _scaledRange;  // taken when the copy is made
    std::atomic<bool> _drawn{false};
};

// A table read backwards.
class ReversePField : public PFieldWrapper {
public:
    explicit ReversePField(PField *table);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override { return field()->valueRange(); }

protected:
    ~ReversePField() override = default;
};

// a - b, and a / b with exactly 10^18 for a divisor of 0.
double _dosub(double a, double b);
double _dodiv(double a, double b);

// Score functions (registered by name).
Handle modtable(const Arg args[], int nargs);
Handle mul(const Arg args[], int nargs);
Handle add(const Arg args[], int nargs);
Handle sub(const Arg args[], int nargs);
Handle div(const Arg args[], int nargs);
