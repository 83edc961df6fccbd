// Score functions that look into tables and other parameter fields: length,
// bounds, one sample, a resized copy, a dump and a plot.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "Option.h"
#include "PField.h"
#include "fileopen.h"
#include "message.h"
#include "plot.h"
#include "tables.h"

namespace {

// The field of a field handle, or null for any other argument.
PField *fieldOf(const Arg &arg) {
    if (!arg.isType(Arg::HandleKind)) return nullptr;
    Handle h = arg;
    // A null handle, or one holding something other than a parameter field, also gives null, so
    // callers test one result.
    if (!h || h->type != PFieldType) return nullptr;
    return static_cast<PField *>(h->ptr);
}

// Dies unless there is exactly one argument and it is a field with a table array. The null return
// lets score functions report −1.
PField *tableArgument(const char *name, const Arg args[], int nargs) {
    if (nargs != 1) {
        die(name, "Takes only one argument: a valid table handle.");
        return nullptr;
    }
    PField *f = fieldOf(args[0]);
    // A field with no table array converts to a null pointer and is refused.
    if (!f || !static_cast<double *>(*f)) {
        die(name, "Argument must be a valid table handle.");
        return nullptr;
    }
    return f;
}

// A real index as an element number that converts without overflow.
int elementIndex(double index) {
    // Values at or above INT_MAX clamp to INT_MAX; smaller ones truncate, so 3.9 becomes 3.
    // Callers pass only non-negative indices.
    return index >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(index);
}

// Adapts PField::print to the untyped callback start_plot takes.
int printField(FILE *f, const void *field) { return static_cast<const PField *>(field)->print(f); }

// Shared by every plottable call; start_plot receives its address.
int gPlotNumber = 0;

}  // namespace

bool is_table(const PField *field) { return field && static_cast<double *>(*field) && field->values() > 0; }

void get_table_bounds(const double *array, int count, double &min, double &max) {
    // Any first value replaces both starting bounds, and a count of 0 or less leaves them as they
    // are.
    min = DBL_MAX;
    max = -DBL_MAX;
    // Each element loaded once and whole: a drawn table gives values it held.
    for (int i = 0; i < count; ++i) {
        const double v = loadTableValue(array, i);
        if (v < min) min = v;
        if (v > max) max = v;
    }
}

double tablelen(const Arg args[], int nargs) {
    PField *f = tableArgument("tablelen", args, nargs);
    return f ? f->values() : -1;
}

double tablemin(const Arg args[], int nargs) {
    PField *f = tableArgument("tablemin", args, nargs);
    if (!f) return -1;
    double min, max;
    // `*f` yields the table array through the field's conversion to double*.
    get_table_bounds(*f, f->values(), min, max);
    return min;
}

double tablemax(const Arg args[], int nargs) {
    PField *f = tableArgument("tablemax", args, nargs);
    if (!f) return -1;
    double min, max;
    get_table_bounds(*f, f->values(), min, max);
    return max;
}

double samptable(const Arg args[], int nargs) {
    const char *usage = "Usage: value = samptable(table, [interp,] index)";
    // Fewer than two or more than three arguments, or a first argument that is not a field, give
    // the usage message.
    PField *f = (nargs == 2 || nargs == 3) ? fieldOf(args[0]) : nullptr;
    if (!f) return die("samptable", "%s", usage);
    bool interp = true;
    int indexArg = 1;
    // A string second argument picks the mode and moves the index to the third, so samptable(t,
    // "nointerp", 2.7) reads element 2.
    if (args[1].isType(Arg::String)) {
        if (args[1] == "nointerp")
            interp = false;
        else if (args[1] != "interp")
            return die("samptable", "<interp> can be \"interp\" or \"nointerp\".");
        if (nargs < 3) return die("samptable", "%s", usage);
        indexArg = 2;
    }
    if (!args[indexArg].isType(Arg::Number)) return die("samptable", "%s", usage);
    const double index = args[indexArg];
    // The negated test also rejects NaN.
    if (!(index >= 0)) return die("samptable", "Index must be zero or greater.");
    if (!interp) return f->doubleValue(elementIndex(index));
    // A single value has no span to spread an index over.
    const int n = f->values();
    // The index becomes a fraction of the table's span: with 5 values, index 2 reads at 2/4 = 0.5.
    return f->doubleValue(n > 1 ? index / (n - 1) : 0.0);
}

Handle copytable(const Arg args[], int nargs) {
    const char *usage = "Usage: newtable = copytable(table_to_copy[, newsize, [interp]])";
    PField *f = (nargs >= 1 && nargs <= 3) ? fieldOf(args[0]) : nullptr;
    if (!f || (nargs > 1 && !args[1].isType(Arg::Number)) || (nargs > 2 && !args[2].isType(Arg::String))) {
        die("copytable", "%s", usage);
        return nullptr;
    }
    bool interp = true;
    if (nargs > 2) {
        if (args[2] == "nointerp")
            interp = false;
        else if (args[2] != "interp") {
            die("copytable", "Valid interpolation types: \"interp\", \"nointerp\"");
            return nullptr;
        }
    }
    const int oldLength = f->values();
    if (oldLength < 1) {
        die("copytable", "The table to copy has no values.");
        return nullptr;
    }
    int newLength = oldLength;
    if (nargs > 1) {
        const double size = args[1];
        // The negated test rejects NaN; a fractional size truncates, so 2.9 makes 2 slots.
        if (!(size >= 1) || size > kMaxTableLength) {
            die("copytable", "The new size must be between 1 and %d.", kMaxTableLength);
            return nullptr;
        }
        newLength = static_cast<int>(size);
    } else if (oldLength > kMaxTableLength) {
        // A sound file's table may hold more than any other: its copy is
        // resampled to the limit of every table rather than kept whole.
        sonovar_warn("copytable", "Requesting larger than maximum table length.  Setting to %d.",
                     kMaxTableLength);
        newLength = kMaxTableLength;
    }
    // The values are copied out first. When the length is unchanged, that copy becomes the new
    // table.
    double *old = new double[oldLength];
    f->copyValues(old);
    double *table;
    if (newLength == oldLength) {
        table = old;
    } else {
        table = new double[newLength];
        // Each new slot i reads the old table at p = i·step. For example, 4 old and 8 new give
        // step 0.5, so i = 3 reads halfway between old[1] and old[2].
        const double step = static_cast<double>(oldLength) / newLength;
        for (int i = 0; i < newLength; ++i) {
            const double p = i * step;
            int j = static_cast<int>(p);
            if (j > oldLength - 1) j = oldLength - 1;
            if (!interp) {
                table[i] = old[j];
            } else {
                // At the last old slot, j1 equals j, so the final slots repeat old[oldLength − 1];
                // for example, i = 7 above gives old[3].
                const int j1 = j + 1 < oldLength ? j + 1 : oldLength - 1;
                table[i] = old[j] + (p - j) * (old[j1] - old[j]);
            }
        }
        delete[] old;
    }
    PField *copy = new TablePField(table, newLength, TablePField::Interpolate1stOrder);
    Handle h = createPFieldHandle(copy);
    // With no handle made, the field is referenced and released at once, so a field nobody holds
    // is not left behind.
    if (!h) RefCounted::ref(copy)->unref();
    return h;
}

double dumptable(const Arg args[], int nargs) {
    if (nargs < 1 || nargs > 2) return die("dumptable", "Usage: dumptable(table [, out_file])");
    PField *f = fieldOf(args[0]);
    if (!f) return die("dumptable", "First argument must be a handle to the table to dump.");
    FILE *out = stdout;
    if (nargs == 2) {
        if (!args[1].isType(Arg::String))
            return die("dumptable", "Second argument must be output file name.");
        const char *name = args[1];
        FileRefusal refusal;
        // Overwriting follows the clobber option, and `refusal` explains a failed open.
        out = fopen_file_for_writing(name, Option::clobber(), "w+", &refusal, 0644);
        if (!out)
            return die("dumptable", "Can't open file \"%s\": %s.", name, file_refusal_text(refusal, errno));
    }
    const int written = f->print(out);
    // Only a file opened here is closed; stdout is flushed instead.
    if (out != stdout)
        std::fclose(out);
    else
        std::fflush(stdout);
    // Returns 0 when print wrote something, else −1.
    return written > 0 ? 0 : -1;
}

double plottable(const Arg args[], int nargs) {
    if (nargs < 1 || nargs > 3)
        return die("plottable", "Usage: plottable(table [, pause] [, plot_commands])");
    PField *f = fieldOf(args[0]);
    if (!f) return die("plottable", "First argument must be the table to plot.");
    // Pause and style default here when not given.
    int pause = 10;
    const char *style = "with lines";
    // A string sets the style and a number the pause, in either order; a later argument of the
    // same kind wins.
    for (int i = 1; i < nargs; ++i) {
        if (args[i].isType(Arg::String)) {
            style = args[i];
        } else if (args[i].isType(Arg::Number)) {
            const double v = args[i];
            // The pause clamps to the int range, and NaN becomes 0.
            pause = v >= INT_MAX ? INT_MAX : v <= INT_MIN ? INT_MIN : std::isnan(v) ? 0 : static_cast<int>(v);
        } else {
            return die("plottable", i == 1 ? "Second argument can be pause length or plot commands."
                                           : "Third argument can be pause length or plot commands.");
        }
    }
    return start_plot("plottable", &gPlotNumber, "Table", style, pause, printField, f);
}
