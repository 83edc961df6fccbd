// Modifier fields: a source field clipped, constrained to a table's values,
// delayed, inverted, mapped through a transfer table, quantised, fitted into
// a range, smoothed or converted between units. Each reads its source at the
// same position (or index) it is asked for.
#pragma once

#include "Arg.h"
#include "PField.h"

class Odelayi;
class OonepoleTrack;

// Values below min give min; above max (when there is a max) give max.
class ClipPField : public PFieldWrapper {
public:
    // `max` may be null: no upper bound.
    ClipPField(PField *source, PField *min, PField *max);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override;

protected:
    ~ClipPField() override;

private:
    double clip(double v, double percent) const;
    PField *_minPField;
    PField *_maxPField;
};

// Pulls the source toward the nearest value of a table: strength 0 leaves
// it, 1 replaces it.
class ConstrainPField : public PFieldWrapper {
public:
    ConstrainPField(PField *source, PField *table, PField *strength);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override;

protected:
    ~ConstrainPField() override;
    void scoreOwnsAgain() override { _cache.returnToScore(); }

private:
    double constrain(double v, double strength) const;
    double nearest(double v) const;
    PField *_tablePField;
    PField *_strengthPField;
    const double *_table;  // the table field's array, read at each search
    int _tableLen;
    mutable double _lastInput;
    mutable double _nearest;
    MovingState _cache;
};

// The source delayed by a time in seconds, counted in control periods.
class DelayPField : public PFieldWrapper {
public:
    DelayPField(PField *source, double controlRate, PField *time);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    // The source's range and the value the line starts filled with.
    ValueRange valueRange() const override;

protected:
    ~DelayPField() override;
    void scoreOwnsAgain() override { _state.returnToScore(); }

private:
    void setTime(double seconds) const;
    double _controlRate;
    mutable double _lastTime;
    Odelayi *_line;
    PField *_timePField;
    MovingState _state;
    float _start;  // what the line was filled with
};

// The source mirrored about a center.
class InvertPField : public PFieldWrapper {
public:
    InvertPField(PField *source, PField *center);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override;

protected:
    ~InvertPField() override;

private:
    PField *_centerPField;
};

// The source sent through a transfer table spanning inputMin..inputMax.
class MapPField : public PFieldWrapper {
public:
    MapPField(PField *source, PField *transfer, double inputMin, double inputMax);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override;

protected:
    ~MapPField() override;
    void scoreOwnsAgain() override { _cache.returnToScore(); }

private:
    double map(double x) const;
    double transfer(double x) const;
    PField *_transferPField;
    double _inputMin;
    double _inputRange;
    mutable double _lastInput;
    mutable double _lastOutput;
    MovingState _cache;
};

// The source rounded to the nearest multiple of a quantum, halves away from
// zero. A quantum of 0 leaves the source as it is.
class QuantizePField : public PFieldWrapper {
public:
    QuantizePField(PField *source, PField *quantum);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    static double quantize(double v, double q);
    // The source's range widened by half the largest quantum.
    ValueRange valueRange() const override;

protected:
    ~QuantizePField() override;

private:
    PField *_quantumPField;
};

// The source fitted into min..max.
class RangePField : public PFieldWrapper {
public:
    typedef double (*FitFunction)(double v, double min, double max);
    RangePField(PField *source, PField *min, PField *max, FitFunction fit);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override;

    // For sources in 0..1.
    static double UnipolarSource(double v, double min, double max) { return (max - min) * v + min; }
    // For sources in -1..1.
    static double BipolarSource(double v, double min, double max) {
        return (max - min) * (v + 1.0) * 0.5 + min;
    }

protected:
    ~RangePField() override;

private:
    PField *_minPField;
    PField *_maxPField;
    FitFunction _fit;
};

// The source through a one-pole lag smoother; the lag is in percent (0..100).
class SmoothPField : public PFieldWrapper {
public:
    SmoothPField(PField *source, double controlRate, PField *lag, double initval);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    // The source's range and the value the smoother starts from.
    ValueRange valueRange() const override;

protected:
    ~SmoothPField() override;
    void scoreOwnsAgain() override { _state.returnToScore(); }

private:
    OonepoleTrack *_smoother;
    PField *_lagPField;
    MovingState _state;
    float _start;  // the smoother's first output
};

// The source through a unit conversion.
class ConverterPField : public PFieldWrapper {
public:
    typedef double (*ConverterFunction)(double);
    ConverterPField(PField *source, ConverterFunction fn);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override { return _fn(field()->doubleValue(percent)); }
    double doubleValue(int index) const override { return _fn(field()->doubleValue(index)); }
    // The image of the source's range under the conversion.
    ValueRange valueRange() const override;

    static double ampdb(double);
    static double cpsoct(double);
    static double octcps(double);
    static double octpch(double);
    static double cpspch(double);
    static double pchoct(double);
    static double pchcps(double);
    static double midipch(double);
    static double pchmidi(double);
    static double octmidi(double);
    static double boost(double);

protected:
    ~ConverterPField() override = default;

private:
    ConverterFunction _fn;
};

// Score functions (registered by name).
Handle makefilter(const Arg args[], int nargs);
Handle makeconverter(const Arg args[], int nargs);
