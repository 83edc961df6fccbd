// Control fields: connections to host inlets and parameter-field buses, and
// a monitor that records a field's values into a data file.
#pragma once

#include "Arg.h"
#include "PField.h"

class DataFile;

// Passes its source through and writes each value into a data file.
class DataFileWriterPField : public PFieldWrapper {
public:
    // A file that cannot be opened leaves a field that only passes values
    // through; the file layer has reported why.
    DataFileWriterPField(PField *source, const char *fileName, bool clobber, int controlRate, int fileRate,
                         int format, bool swap);
    using PFieldWrapper::doubleValue;
    double doubleValue(double percent) const override;
    double doubleValue(int index) const override;
    ValueRange valueRange() const override { return field()->valueRange(); }
    bool writing() const { return _dataFile != nullptr; }

protected:
    ~DataFileWriterPField() override;
    void scoreOwnsAgain() override { _state.returnToScore(); }

private:
    double record(double v) const;
    mutable DataFile *_dataFile;
    MovingState _state;
};

// Score functions (registered by name).
Handle makeconnection(const Arg args[], int nargs);
Handle makemonitor(const Arg args[], int nargs);
