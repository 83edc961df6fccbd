// Registries of score functions and instruments, and the dispatcher that
// sends a score call to one of them.
#include <cstring>

#include "Option.h"
#include "Sonovar.h"
#include "message.h"
#include "stringids.h"

// Registered instruments, linked in registration order; addrtInst appends at the tail and
// findInstrument returns the first node whose name matches.
rt_item *Sonovar::rt_list = nullptr;
FunctionNode *Sonovar::_func_list = nullptr;

// Returns 0 when the function is added, -1 when the name is already registered (the existing entry
// is kept), and die's value for a return kind outside kNumberReturn..kHandleReturn.
int Sonovar::addfunc(const char *name, LegacyFunction legacy, NumberFunction number, StringFunction string,
                     HandleFunction handle, int returnKind, int legacyFlag) {
    if (returnKind < kNumberReturn || returnKind > kHandleReturn)
        return die("addfunc", "invalid function return type");
    // One walk both rejects a duplicate and finds the tail, so new nodes go at the end and lookups
    // meet them in registration order.
    FunctionNode *tail = nullptr;
    for (FunctionNode *n = _func_list; n; n = n->next) {
        if (std::strcmp(n->name, name) == 0) {
            if (!Option::autoLoad()) sonovar_warn("addfunc", "Function '%s' already introduced", name);
            return -1;
        }
        tail = n;
    }
    FunctionNode *node =
        new FunctionNode{nullptr, legacy, number, string, handle, returnKind, legacyFlag, name};
    if (tail)
        tail->next = node;
    else
        _func_list = node;
    return 0;
}

// Leaves _func_list null, so a later addfunc starts a fresh list.
void Sonovar::freefuncs() {
    while (_func_list) {
        FunctionNode *next = _func_list->next;
        delete _func_list;
        _func_list = next;
    }
}

namespace {

FunctionNode *findFunction(const char *name) {
    for (FunctionNode *n = Sonovar::_func_list; n; n = n->next)
        if (std::strcmp(n->name, name) == 0) return n;
    return nullptr;
}

}  // namespace

// Returns 0 after the call, kNoSuchFunction when the name is not registered, or a nonzero error
// when the arguments are refused; callers use this to tell an unknown name from a failed call.
int Sonovar::checkfunc(const char *name, const Arg args[], int nargs, Arg *retval) {
    FunctionNode *fn = findFunction(name);
    if (!fn) return kNoSuchFunction;  // no module list is ever filled, so a miss is final

    if (Option::print() >= 5) traceCall("============================\n", name, args, nargs);

    // Handle and string kinds ignore legacyFlag; only the number kind can take the legacy form.
    switch (fn->returnKind) {
    case kHandleReturn:
        *retval = fn->handle(args, nargs);
        return 0;
    case kStringReturn:
        *retval = fn->string(args, nargs);
        return 0;
    default:
        break;
    }
    if (!fn->legacyFlag) {
        *retval = fn->number(args, nargs);
        return 0;
    }

    // Legacy form: the arguments as floats and as doubles. Strings travel as
    // ids of the process-wide intern table.
    if (nargs > kMaxLegacyArgs)
        return die(name, "Too many arguments (%d); at most %d can be passed.", nargs, kMaxLegacyArgs);
    // The nargs check above keeps every write within these kMaxLegacyArgs slots.
    float p[kMaxLegacyArgs];
    double pp[kMaxLegacyArgs];
    for (int i = 0; i < nargs; ++i) {
        if (args[i].isType(Arg::Number)) {
            pp[i] = static_cast<double>(args[i]);
        } else if (args[i].isType(Arg::String)) {
            // A text the table of string ids has no room for fails the
            // call (the table has said so).
            pp[i] = string_to_id(static_cast<const char *>(args[i]), name);
            // An id of 0 means the string could not be interned.
            if (pp[i] == 0) return -1;
        } else {
            die(nullptr, "%s: arguments must be numbers or strings.", name);
            return -1;
        }
        // Each float is narrowed from the double, so p and pp hold the same argument at two
        // precisions.
        p[i] = static_cast<float>(pp[i]);
    }
    // Slots past the arguments are zeroed, so a legacy function reading beyond nargs sees 0; with
    // nargs 3, slots 3 up to kMaxLegacyArgs-1 are cleared, and a negative nargs clears them all.
    for (int i = nargs < 0 ? 0 : nargs; i < kMaxLegacyArgs; ++i) {
        p[i] = 0;
        pp[i] = 0;
    }
    *retval = fn->legacy(p, nargs, pp);
    return 0;
}

int Sonovar::dispatch(const char *name, const Arg args[], int nargs, Arg *retval) {
    if (!name) return -1;
    const int called = checkfunc(name, args, nargs, retval);
    if (called == 0) return 0;
    // A function that refused its arguments is not an instrument's name.
    if (called != kNoSuchFunction) return -1;
    // mixerr is reset first so only the instrument lookup's outcome decides the result; MX_FNAME
    // means no instrument has the name either.
    mixerr = MX_NOERR;
    checkInsts(name, args, nargs, retval);
    if (mixerr == MX_NOERR) return 0;
    if (mixerr == MX_FNAME)
        sonovar_advise(nullptr, "Note: \"%s\" is an undefined function or instrument.", name);
    return -1;
}

rt_item *Sonovar::findInstrument(const char *name) {
    for (rt_item *r = rt_list; r; r = r->next)
        if (std::strcmp(r->rt_name, name) == 0) return r;
    return nullptr;
}

extern "C" {

int addfunc(const char *name, LegacyFunction legacy, NumberFunction number, StringFunction string,
            HandleFunction handle, int returnKind, int legacyFlag) {
    return Sonovar::addfunc(name, legacy, number, string, handle, returnKind, legacyFlag);
}
int addLegacyfunc(const char *name, LegacyFunction legacy) {
    return Sonovar::addfunc(name, legacy, nullptr, nullptr, nullptr, kNumberReturn, 1);
}
int addNumberfunc(const char *name, NumberFunction fn) {
    return Sonovar::addfunc(name, nullptr, fn, nullptr, nullptr, kNumberReturn, 0);
}
int addStringfunc(const char *name, StringFunction fn) {
    return Sonovar::addfunc(name, nullptr, nullptr, fn, nullptr, kStringReturn, 0);
}
int addHandlefunc(const char *name, HandleFunction fn) {
    return Sonovar::addfunc(name, nullptr, nullptr, nullptr, fn, kHandleReturn, 0);
}

// Links the caller's item itself and clears its next; a name already present sets mixerr to
// MX_DUPLICATE and leaves the list unchanged.
int addrtInst(rt_item *item) {
    rt_item *tail = nullptr;
    for (rt_item *r = Sonovar::rt_list; r; r = r->next) {
        if (std::strcmp(r->rt_name, item->rt_name) == 0) {
            mixerr = MX_DUPLICATE;
            return -1;
        }
        tail = r;
    }
    item->next = nullptr;
    if (tail)
        tail->next = item;
    else
        Sonovar::rt_list = item;
    return 0;
}

// Turns the call's result into a double: a number as it is, a string as its intern id, a handle as
// 0 (storing an instrument's pointer through inst), and -1 for any failure.
double dispatch(const char *name, double *pp, int nargs, void **inst) {
    // Arguments are clamped to 0..kMaxLegacyArgs, so a count of 40 passes only the first
    // kMaxLegacyArgs values.
    if (nargs < 0) nargs = 0;
    if (nargs > kMaxLegacyArgs) nargs = kMaxLegacyArgs;
    // At least one element is allocated even when there are no arguments.
    Arg *args = new Arg[nargs > 0 ? nargs : 1];
    for (int i = 0; i < nargs; ++i) args[i] = pp[i];
    Arg result;
    double value = 0;
    const int called = Sonovar::checkfunc(name, args, nargs, &result);
    bool ok = called == 0;
    // The same fallback to instruments as Sonovar::dispatch, but a failure becomes the value -1.
    if (called == Sonovar::kNoSuchFunction) {
        mixerr = MX_NOERR;
        Sonovar::checkInsts(name, args, nargs, &result);
        if (mixerr == MX_FNAME)
            sonovar_advise(nullptr, "Note: \"%s\" is an undefined function or instrument.", name);
        ok = mixerr == MX_NOERR;
        if (!ok) value = -1;
    } else if (!ok) {
        value = -1;
    }
    if (ok) {
        switch (result.type()) {
        case Arg::HandleKind: {
            Handle h = result;
            if (inst && h && h->type == InstrumentPtrType) *inst = h->ptr;
            // Nothing here keeps the handle: give it a place and let it go.
            refHandle(h);
            unrefHandle(h);
            value = 0;
            break;
        }
        case Arg::String:
            value = string_to_id(static_cast<const char *>(result), name);
            break;
        case Arg::Number:
            value = static_cast<double>(result);
            break;
        default:
            rterror("dispatch", "unhandled Arg return type!");
            value = 0;
            break;
        }
    }
    // The argument array is freed on every path, as no return comes before this line.
    delete[] args;
    return value;
}

}  // extern "C"
