/*
 * Builds the control fields that score functions return. makeconnection turns an "inlet" or
 * "pfbus" request into a field that reads a host inlet or a parameter-field bus. makemonitor wraps
 * an existing field in DataFileWriterPField, which passes each value through unchanged and writes
 * it to a data file. Both doubleValue overloads of the writer go through record, which writes only
 * the readings that win the MovingState claim. Each argument error is reported through die and
 * then answered with a null handle.
 */
#include "pfield_control.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Instrument.h"
#include "Option.h"
#include "PFBusData.h"
#include "PFBusPField.h"
#include "RTInletPField.h"
#include "datafile.h"
#include "message.h"
#include "pfield_args.h"

// ---- data-file monitor ---------------------------------------------------------

DataFileWriterPField::DataFileWriterPField(PField *source, const char *fileName, bool clobber,
                                           int controlRate, int fileRate, int format, bool swap)
    : PFieldWrapper(source), _dataFile(new DataFile(fileName, controlRate, 1.0)) {
    // The || short-circuits, so the header is tried only after the open succeeds. Either failure
    // deletes the file, which leaves writing() false and makes record pass values through.
    if (_dataFile->openFileWrite(clobber) != 0 || _dataFile->writeHeader(fileRate, format, swap) != 0) {
        delete _dataFile;
        _dataFile = nullptr;
    }
}

DataFileWriterPField::~DataFileWriterPField() { delete _dataFile; }

double DataFileWriterPField::record(double v) const {
    // Once the render thread reads the monitor, the file records what the
    // notes read: the score's readings pass through unrecorded.
    if (!_state.claim()) return v;
    // After a failed write the file is closed and stays closed.
    if (_dataFile && _dataFile->writeOne(v) != 0) {
        // Nulling the pointer after the delete keeps later readings from writing to a freed file.
        // The pointer is mutable because record is const.
        delete _dataFile;
        _dataFile = nullptr;
    }
    return _state.moved(v);
}

double DataFileWriterPField::doubleValue(double percent) const {
    // The source is read first and its value handed to record. The percent and index overloads
    // therefore log the same way, one entry per claimed reading.
    return record(field()->doubleValue(percent));
}

double DataFileWriterPField::doubleValue(int index) const { return record(field()->doubleValue(index)); }

// ---- score functions -----------------------------------------------------------

namespace {

// A whole number from a real one, defined for any value (out of range and
// NaN give `fallback`).
int wholeNumber(double v, int fallback) {
    // The negated test also catches NaN, since every comparison with NaN is false. The bounds are
    // the int range's exclusive ends: 2147483647.9 truncates to 2147483647, while 2147483648.0
    // gives `fallback`.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return fallback;
    return static_cast<int>(v);
}

const char kMonitorUsage[] =
    "\n   usage: pfield = makemonitor(pfield, \"datafile\", filename, [filerate[, format]])\n"
    "OR\n   usage: pfield = makemonitor(pfield, \"display\"[, prefix[, units,]] [precision])\n";

}  // namespace

Handle makeconnection(const Arg args[], int nargs) {
    if (nargs < 1 || !args[0].isType(Arg::String)) {
        die("makeconnection",
            "First argument must be a string giving connection type, e.g. \"mouse\", \"midi\".");
        return nullptr;
    }
    const char *type = args[0];
    if (std::strcmp(type, "mouseX") == 0 || std::strcmp(type, "mouseY") == 0) {
        die("makeconnection", "New calling convention for mouse is (\"mouse\", \"X\", ...)");
        return nullptr;
    }
    // Inlet and pfbus both need a number and a default. Without them the index falls back to a
    // value the checks below refuse. For example, ("inlet", "x", 0) gives inlet 0, which is below
    // 1, so the usage error fires.
    const bool twoNumbers = nargs >= 3 && args[1].isType(Arg::Number) && args[2].isType(Arg::Number);
    if (std::strcmp(type, "inlet") == 0) {
        const int inlet = twoNumbers ? wholeNumber(args[1], 0) : 0;
        if (inlet < 1 || inlet > kNumInlets) {
            die("makeconnection (inlet)", "Usage: makeconnection(\"inlet\", inlet #, default)");
            return nullptr;
        }
        return pfield_args::result("makeconnection", new RTInletPField(inlet, args[2]));
    }
    if (std::strcmp(type, "pfbus") == 0) {
        const int bus = twoNumbers ? wholeNumber(args[1], -1) : -1;
        if (!PFBusData::validBus(bus)) {
            die("makeconnection (pfbus)", "Usage: makeconnection(\"pfbus\", pfbus #, default)");
            return nullptr;
        }
        return pfield_args::result("makeconnection", new PFBusPField(bus, args[2]));
    }
    // Mouse, MIDI and display connections have no source in an embedded
    // engine: no field and nothing to report.
    return nullptr;
}

Handle makemonitor(const Arg args[], int nargs) {
    // Requiring two arguments first means a short call leaves src null, and the || then never
    // reads args[1].
    PField *src = nargs >= 2 ? pfield_args::handleField(args[0]) : nullptr;
    if (!src || !args[1].isType(Arg::String)) {
        die("makemonitor", "%s", kMonitorUsage);
        return nullptr;
    }
    const char *type = args[1];
    if (std::strcmp(type, "datafile") == 0) {
        const char *cat = "makemonitor (datafile)";
        const char *name = nargs >= 3 ? static_cast<const char *>(args[2]) : nullptr;
        if (!name || !*name) {
            die("makemonitor", "%s", kMonitorUsage);
            return nullptr;
        }
        // The file rate defaults to resetval, the synthesis control rate. A filerate below 1
        // becomes a tenth of that rate, so 1000 gives 100.
        const int controlRate = resetval;
        int fileRate = controlRate;
        if (nargs >= 4) {
            if (!args[3].isType(Arg::Number)) {
                die("makemonitor", "%s", kMonitorUsage);
                return nullptr;
            }
            fileRate = wholeNumber(args[3], 0);
            if (fileRate < 1) {
                sonovar_warn(cat, "<filerate> must be greater than zero...fixing.");
                fileRate = controlRate / 10;
            } else if (fileRate > controlRate) {
                sonovar_warn(cat,
                             "Requesting a data file control rate that is higher than the "
                             "synthesis control rate is wasteful.");
            }
        }
        int format = DataFile::kFloat;
        if (nargs >= 5) {
            if (!args[4].isType(Arg::String)) {
                die("makemonitor", "%s", kMonitorUsage);
                return nullptr;
            }
            // An unknown format name gives a negative code, which only draws a warning and falls
            // back to float.
            format = DataFile::formatStringToCode(args[4]);
            if (format < 0) {
                sonovar_warn(cat,
                             "Invalid format string.  Valid strings are:\n\"double\", \"float\", "
                             "\"int64\", \"int32\", \"int16\", \"byte\"");
                format = DataFile::kFloat;
            }
        }
        // Refused before the file is opened: a field over the limits must
        // leave nothing behind.
        if (!pfield_args::withinLimits("makemonitor", src->depth() + 1, src->size() + 1)) return nullptr;
        // The writer takes the source as its wrapped field. Option::clobber() decides whether
        // openFileWrite may replace an existing file.
        return pfield_args::result(
            "makemonitor",
            new DataFileWriterPField(src, name, Option::clobber(), controlRate, fileRate, format, false));
    }
    if (std::strcmp(type, "display") == 0) {
        // The display form is rewritten as makeconnection("display", field, rest…) with the same
        // count. makeconnection has no display source, so this returns a null handle after its own
        // checks.
        std::vector<Arg> pass(static_cast<size_t>(nargs));
        pass[0] = "display";
        pass[1] = static_cast<Handle>(args[0]);
        for (int i = 2; i < nargs; ++i) pass[i] = args[i];
        return makeconnection(pass.data(), nargs);
    }
    die("makemonitor", "Unsupported monitor type \"%s\".", type);
    return nullptr;
}
